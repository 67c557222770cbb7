"""ledblinker.exe under wine where wine draws the frame (X11 Driver Managed =
N), as Windows does: moving the window by its title bar, sizing it by its
corner and opening its window menu each run the system's modal loop, in which
the program's own loop waits. The blinking goes on in each, on its grid."""

import unittest

from grid import assert_on_the_grid
from winesession import WineSessionTest
from xsession import BUTTON_CENTRE, blinking, wait_for_ticks, wait_until

# Form1's client area at 96 DPI, inside the frame that wine draws.
CLIENT_SIZE = (312, 213)
# How a hand drags: a step every 50 ms, twenty steps at the most.
HAND_S = 0.05
STEPS = 20
# The ticks that must come while a loop runs.
TICKS_WITHIN = 2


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
        wait_for_ticks(self.program, 2)

    def ticks(self):
        run = blinking(self.program.calls(), live=True)
        return run[1] if run else []

    def xdotool(self, *args):
        self.xserver.xdotool(*args)

    def hold(self, running, step=None):
        """Once running() shows the loop under way, holds it (moving the
        pointer by step as a hand does, if given) until TICKS_WITHIN ticks
        have come since; the trace's clock then, and at the end of holding."""
        moves = 0

        def under_way():
            nonlocal moves
            if step and moves < STEPS:
                self.xdotool("mousemove_relative", "--", *map(str, step))
                moves += 1
            return running()
        wait_until(under_way, step=HAND_S, what="the loop under way")
        begun = self.program.clock_ns()

        def held():
            under_way()
            return len([t for t in self.ticks() if t > begun]) >= TICKS_WITHIN
        wait_until(held, step=HAND_S, what=f"{TICKS_WITHIN} ticks while the loop runs")
        return begun, self.program.clock_ns()

    def drag_by_the_title_bar(self):
        before = self.xserver.position(self.window)
        self.xdotool("mousemove", "--window", str(self.window), str(CLIENT_SIZE[0] // 2),
                     str(self.top // 2), "mousedown", "1")
        held = self.hold(lambda: self.xserver.position(self.window) != before, (3, 2))
        self.xdotool("mouseup", "1")
        return held

    def size_by_the_corner(self):
        before = self.xserver.size(self.window)
        width, height = before
        self.xdotool("mousemove", "--window", str(self.window), str(width - 2), str(height - 2),
                     "mousedown", "1")
        held = self.hold(lambda: self.xserver.size(self.window) != before, (2, 2))
        self.xdotool("mouseup", "1")
        return held

    def open_the_window_menu(self):
        # Its icon at the caption's left opens the window menu (Alt+Space's).
        pid = self.program.process.pid
        known = self.xserver.all_windows(pid)
        self.xdotool("mousemove", "--window", str(self.window), str(self.border + 8),
                     str(self.top // 2), "click", "1")
        held = self.hold(lambda: self.xserver.all_windows(pid) - known)
        self.xdotool("key", "Escape")
        wait_until(lambda: not self.xserver.all_windows(pid) - known,
                   what="the window menu closed")
        return held

    def assert_ticks_go_on_in(self, loop):
        """Ticks come while the loop runs and after it, all on the grid."""
        begun, ended = loop()
        wait_until(lambda: any(t > ended for t in self.ticks()), what="a tick after the loop")
        self.xserver.close_window(self.window)
        self.assertEqual(self.program.wait(), 0, self.program.errors())
        ticks = assert_on_the_grid(self.program.calls(), self.program.cpu_wait)
        self.assertGreaterEqual(len([t for _, t, _ in ticks if begun < t < ended]), TICKS_WITHIN)

    def test_moving_the_window(self):
        self.assert_ticks_go_on_in(self.drag_by_the_title_bar)

    def test_sizing_the_window(self):
        self.assert_ticks_go_on_in(self.size_by_the_corner)

    def test_the_window_menu(self):
        self.assert_ticks_go_on_in(self.open_the_window_menu)


if __name__ == "__main__":
    unittest.main()
