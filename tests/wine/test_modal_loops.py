"""ledblinker.exe under wine where wine draws the frame (X11 Driver Managed =
N), as Windows does: moving the window by its title bar, sizing it by its
corner and opening its window menu each run the system's modal loop, in which
the program's own loop waits. The blinking goes on in each, on its grid."""

import time
import unittest

from winesession import WineSessionTest, assert_on_the_grid
from xsession import BUTTON_CENTRE, split_run, wait_until

# Form1's client area at 96 DPI, inside the frame that wine draws.
CLIENT_SIZE = (312, 213)
# How long each loop is held: five grid points.
HELD_S = 1.0
STEPS = 20


class ModalLoopTest(WineSessionTest):
    managed = False

    def setUp(self):
        self.program, self.window = self.start_program()
        width, height = self.xserver.size(self.window)
        # The frame's left, right and bottom borders are alike; the caption
        # lies above the client area.
        self.border = (width - CLIENT_SIZE[0]) // 2
        self.top = height - CLIENT_SIZE[1] - self.border
        self.xserver.click(self.window, BUTTON_CENTRE[0] + self.border,
                           BUTTON_CENTRE[1] + self.top)
        self.wait_for_ticks_after(time.monotonic_ns() + 200_000_000, "two ticks")

    def ticks(self):
        return [call["t_ns"] for kind, call in split_run(self.program.calls(), live=True)
                if kind == "tick"]

    def wait_for_ticks_after(self, t_ns, what):
        wait_until(lambda: any(t > t_ns for t in self.ticks()), 20, what=what)

    def xdotool(self, *args):
        self.xserver.xdotool(*args)

    def hold_drag(self, x, y, step):
        """Pressed at (x, y) in the window, moved by step STEPS times over
        HELD_S, then released; the time of the press and of the release."""
        self.xdotool("mousemove", "--window", str(self.window), str(x), str(y), "mousedown", "1")
        pressed = time.monotonic_ns()
        for _ in range(STEPS):
            self.xdotool("mousemove_relative", "--", *map(str, step))
            time.sleep(HELD_S / STEPS)
        released = time.monotonic_ns()
        self.xdotool("mouseup", "1")
        return pressed, released

    def drag_by_the_title_bar(self):
        before = self.xserver.position(self.window)
        pressed, released = self.hold_drag(CLIENT_SIZE[0] // 2, self.top // 2, (3, 2))
        wait_until(lambda: self.xserver.position(self.window) != before, 10,
                   what="the window moved")
        return pressed, released

    def size_by_the_corner(self):
        before = self.xserver.size(self.window)
        width, height = before
        pressed, released = self.hold_drag(width - 2, height - 2, (2, 2))
        wait_until(lambda: self.xserver.size(self.window) != before, 10, what="the window sized")
        return pressed, released

    def open_the_window_menu(self):
        # Its icon at the caption's left opens the window menu (Alt+Space's).
        pid = self.program.process.pid
        known = self.xserver.all_windows(pid)
        self.xdotool("mousemove", "--window", str(self.window), str(self.border + 8),
                     str(self.top // 2), "click", "1")
        opened = time.monotonic_ns()
        wait_until(lambda: self.xserver.all_windows(pid) - known, 10, what="the window menu")
        time.sleep(HELD_S)
        closed = time.monotonic_ns()
        self.xdotool("key", "Escape")
        wait_until(lambda: not self.xserver.all_windows(pid) - known, 10,
                   what="the window menu closed")
        return opened, closed

    def assert_ticks_go_on_in(self, loop):
        """Every grid point has its tick, also those while the loop ran, and
        the loop held long enough to have some."""
        begun, ended = loop()
        self.wait_for_ticks_after(ended, "a tick after the loop")
        within = [t for t in self.ticks() if begun < t < ended]
        self.xserver.close_window(self.window)
        self.assertEqual(self.program.wait(), 0, self.program.errors())
        self.assertGreaterEqual(len(within), 2, "no ticks while the loop ran")
        assert_on_the_grid(self.program.calls())

    def test_moving_the_window(self):
        self.assert_ticks_go_on_in(self.drag_by_the_title_bar)

    def test_sizing_the_window(self):
        self.assert_ticks_go_on_in(self.size_by_the_corner)

    def test_the_window_menu(self):
        self.assert_ticks_go_on_in(self.open_the_window_menu)

if __name__ == "__main__":
    unittest.main()
