"""The device panel in a real X server, following the trace that the real
LedBlinker writes through the simulated library: driven call by call through
panel_blink_driver, and beside the ledblinker program itself.

After a start and a tick the six written LEDs are lit and 6.5 dark; one tick
later the screenshots differ, above the status rows, in exactly those six LEDs.
After the close the panel shows the device closed, and a window manager's
close ends it cleanly. The pictures of docs/ are made by screenshots.py.
"""

import os
import tempfile
import time
import unittest

from panelsession import (TIMEOUT, BindMount, BlinkDriver, Panel, WindowManager, XServer,
                          wait_until)
from xsession import BUTTON_CENTRE, Program, held_at_a_tick, placement_faults, split_run

# As the panel paints them: Lamp's colours and DevicePanel's
# device state badges.
LIT = (0x4C, 0xF0, 0x6C)
DARK = (0x2C, 0x3B, 0x30)
OPEN = (0x2E, 0x7D, 0x32)
CLOSED = (0x37, 0x47, 0x4F)
LED_BOX = 36  # a Lamp's size

# The LED rows (lit, dark) by port: 0.4 to 0.7, 1.1 and 1.3, 6.5.
STARTED = ([], [3, 2, 1])  # six sink levels set, 0.5 not yet written
LIT_ROWS = ([4, 2], [1])  # 6.5 is never written
DARK_ROWS = ([], [4, 2, 1])


class Image:
    def __init__(self, ppm):
        magic, width, height, maxval, data = ppm.split(maxsplit=4)
        if magic != b"P6" or maxval != b"255":
            raise ValueError("expected an 8-bit PPM")
        self.width, self.height, self.data = int(width), int(height), data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i : i + 3])

    def blobs(self, colour, min_area=30):
        """Bounding boxes of the 4-connected areas of exactly this colour."""
        needle = bytes(colour)
        pixels = set()
        at = self.data.find(needle)
        while at >= 0:
            if at % 3 == 0:
                pixels.add(at // 3)
            at = self.data.find(needle, at + 1)
        found = []
        while pixels:
            stack, xs, ys = [pixels.pop()], [], []
            while stack:
                p = stack.pop()
                x, y = p % self.width, p // self.width
                xs.append(x)
                ys.append(y)
                beside = [p - self.width, p + self.width]
                beside += [p - 1] if x > 0 else []
                beside += [p + 1] if x < self.width - 1 else []
                for q in beside:
                    if q in pixels:
                        pixels.remove(q)
                        stack.append(q)
            if len(xs) >= min_area:
                found.append((min(xs), min(ys), max(xs), max(ys)))
        return found


def centre(box):
    return ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)


def lamps(image):
    """The lamps' middles: lit and dark, each sorted top to bottom, left to right."""

    def middles(colour):
        # A lamp's flat middle is a small disc; anything else of that colour is not one.
        return sorted(
            (centre(b)[1], centre(b)[0])
            for b in image.blobs(colour)
            if 6 <= b[2] - b[0] <= 14 and 6 <= b[3] - b[1] <= 14
        )

    return [(x, y) for y, x in middles(LIT)], [(x, y) for y, x in middles(DARK)]


def rows(points):
    """How many lamps stand in each row, top to bottom."""
    counts = []
    last_y = None
    for _, y in sorted(points, key=lambda p: p[1]):
        if last_y is None or y - last_y > LED_BOX // 2:
            counts.append(0)
        counts[-1] += 1
        last_y = y
    return counts


def lamp_rows(image):
    lit, dark = lamps(image)
    return rows(lit), rows(dark)


def window_rect(xserver, window):
    """left, top, right, bottom"""
    shell = xserver.xdotool("getwindowgeometry", "--shell", str(window))
    values = dict(line.split("=") for line in shell.split())
    x, y = int(values["X"]), int(values["Y"])
    return x, y, x + int(values["WIDTH"]), y + int(values["HEIGHT"])


def is_state(image, colour):
    """The device state badge shows this colour, and no other state's."""
    shown = [c for c in (OPEN, CLOSED) if image.blobs(c, min_area=200)]
    return shown == [colour]


class PanelEndToEndTest(unittest.TestCase):
    def setUp(self):
        self.xserver = XServer("1024x600")
        self.addCleanup(self.xserver.stop)
        work = tempfile.TemporaryDirectory(prefix="device-panel-e2e-")
        self.addCleanup(work.cleanup)
        self.work = work.name

    def show_panel(self, trace, **kwargs):
        panel = Panel(self.xserver, trace, **kwargs)
        self.addCleanup(panel.stop)
        return panel

    def wait_for(self, panel, what, test):
        """The first screenshot that passes test, and another once the window has settled."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            image = Image(panel.grab())
            if test(image):
                time.sleep(0.2)
                image = Image(panel.grab())
                self.assertTrue(test(image), f"{what}: the window changed again")
                return image
            if time.monotonic() > deadline:
                self.fail(f"timed out waiting for {what}")
            time.sleep(0.05)

    def assert_differ_in_the_six_leds(self, lit_image, dark_image):
        lit, unlit = lamps(lit_image)
        dark = lamps(dark_image)[1]
        self.assertEqual(dark, lit + unlit, "the LEDs moved")
        self.assertEqual((lit_image.width, lit_image.height), (dark_image.width, dark_image.height))
        # Above the lowest LED's bottom edge (all ports' rows), only the six
        # lamps differ. A lamp's middle is found to within a pixel: the box is
        # one wider each way.
        half = LED_BOX // 2 + 1
        boxes = [(x - half, y - half, x + half, y + half) for x, y in lit]
        inside = [0] * len(boxes)
        for y in range(max(y for _, y in dark) + half):
            for x in range(lit_image.width):
                if lit_image.pixel(x, y) == dark_image.pixel(x, y):
                    continue
                hits = [n for n, b in enumerate(boxes) if b[0] <= x < b[2] and b[1] <= y < b[3]]
                self.assertTrue(hits, f"pixel ({x},{y}) outside the six LEDs changed with the tick")
                inside[hits[0]] += 1
        self.assertTrue(all(n > 100 for n in inside), f"changed pixels per LED: {inside}")

    def assert_closed_and_ends(self, panel):
        self.wait_for(panel, "the device closed", lambda i: is_state(i, CLOSED))
        self.assertEqual(panel.close(), 0, "the panel did not end cleanly")

    def test_follows_the_blink_driver(self):
        # The trace's folder does not exist yet: the panel waits for it.
        trace = os.path.join(self.work, "trace", "calls.jsonl")
        panel = self.show_panel(trace)
        os.makedirs(os.path.dirname(trace))
        driver = BlinkDriver(trace)
        self.addCleanup(driver.stop)

        driver.call("start")
        started = self.wait_for(panel, "the device open and six dark LEDs",
                                lambda i: lamp_rows(i) == STARTED and is_state(i, OPEN))
        driver.call("tick")
        lit_image = self.wait_for(panel, "the LEDs of ports 0 and 1 lit",
                                  lambda i: lamp_rows(i) == LIT_ROWS)
        self.assertEqual(lamps(lit_image)[1], lamps(started)[1][-1:], "6.5 moved")
        driver.call("tick")
        dark_image = self.wait_for(panel, "all seven LEDs dark",
                                   lambda i: lamp_rows(i) == DARK_ROWS)
        self.assert_differ_in_the_six_leds(lit_image, dark_image)

        driver.call("stop")
        self.assertEqual(driver.end(), 0)
        self.assert_closed_and_ends(panel)

    def test_follows_a_trace_on_a_file_system_that_tells_nothing_of_it(self):
        # A FUSE mount, written through the folder beneath it: only the
        # panel's own looks at the file find the calls.
        mount = BindMount(self.work)
        if mount.why_not:
            self.skipTest(f"FUSE cannot be mounted here: {mount.why_not}")
        self.addCleanup(mount.unmount)
        panel = self.show_panel(os.path.join(mount.mount, "calls.jsonl"))
        driver = BlinkDriver(os.path.join(mount.beneath, "calls.jsonl"))
        self.addCleanup(driver.stop)
        driver.call("start")
        driver.call("tick")
        self.wait_for(panel, "the LEDs of ports 0 and 1 lit", lambda i: lamp_rows(i) == LIT_ROWS)
        driver.call("tick")
        self.wait_for(panel, "all seven LEDs dark", lambda i: lamp_rows(i) == DARK_ROWS)
        driver.call("stop")
        self.assertEqual(driver.end(), 0)
        self.assert_closed_and_ends(panel)

    def test_follows_a_trace_whose_name_is_not_text(self):
        # The name's bytes are the file's, whatever the locale makes of them.
        for locale in ("C", "C.UTF-8"):
            with self.subTest(locale=locale):
                trace = os.path.join(os.fsencode(self.work), locale.encode() + b"-\xff\xfe.trace")
                panel = self.show_panel(trace, LC_ALL=locale)
                driver = BlinkDriver(os.fsdecode(trace))
                self.addCleanup(driver.stop)
                driver.call("start")
                driver.call("tick")
                self.wait_for(panel, "the LEDs of ports 0 and 1 lit",
                              lambda i: lamp_rows(i) == LIT_ROWS)
                driver.call("stop")
                self.assertEqual(driver.end(), 0)
                self.assert_closed_and_ends(panel)

    def test_opens_where_it_is_told(self):
        # With no window manager, exactly there.
        for place in ("400,120", "0,0"):
            with self.subTest(place=place):
                panel = self.show_panel(os.path.join(self.work, "trace"), options=("--at", place))
                self.xserver.wait_until_drawn(panel.window)
                x, y = map(int, place.split(","))
                self.assertEqual(window_rect(self.xserver, panel.window)[:2], (x, y))
                self.assertEqual(panel.close(), 0)

    @unittest.skipUnless(os.environ.get("LEDBLINKER"), "ledblinker is not built")
    def test_beside_ledblinker(self):
        program = Program(self.xserver)
        self.addCleanup(program.cleanup)
        window = self.xserver.wait_for_window("Form1", program.process.pid)
        panel = self.show_panel(program.trace_path,
                                options=("--beside", str(program.process.pid)))
        # The panel opens beside the program's window (BesideTheProgramTest):
        # a window that covers part of another would spoil the grabs here.
        self.wait_for(panel, "no LED before the press", lambda i: lamp_rows(i) == ([], []))

        self.xserver.click(window, *BUTTON_CENTRE)
        lit_image, dark_image = self.one_tick_apart(panel, program)
        self.assert_differ_in_the_six_leds(lit_image, dark_image)

        self.xserver.close_window(window)
        self.assertEqual(program.wait(), 0, program.errors())
        self.assertEqual(split_run(program.calls())[-1][0], "close")
        self.assert_closed_and_ends(panel)

    def one_tick_apart(self, panel, program):
        """Screenshots of the panel at a tick that lit the six and at the next
        one that darkened them, each taken with the program held at its tick,
        once the panel has come to rest on it."""
        shots = []
        for value, rows in ((-1, LIT_ROWS), (0, DARK_ROWS)):
            with held_at_a_tick(program.process.pid, program.calls, value):
                shots.append(self.wait_for(panel, f"the tick of {value} drawn",
                                           lambda image: lamp_rows(image) == rows))
        return shots


@unittest.skipUnless(os.environ.get("LEDBLINKER"), "ledblinker is not built")
class BesideTheProgramTest(unittest.TestCase):
    """The program and then the panel, told the program's process as
    ledblinker-sim tells it: the panel stands wholly on the screen, its frame
    too, beside the program's window (right, else left, else below) and not
    over it, or where it covers it least when there is no room, before the
    press and once it has grown with the program's seven lines; and it leaves
    the program the focus. With no window manager the program's window opens
    at 0,0; openbox centres it."""

    # (name, screen, window manager, Form1 moved to x, y or maximised first,
    # the side before and after the press: None where there is no room)
    CASES = [
        ("no window manager", "1920x1080", False, None, "right", "right"),
        ("room to the right", "1280x800", True, None, "right", "right"),
        ("Form1 at the right edge", "1280x800", True, (900, 100), "left", "left"),
        ("a tall narrow screen", "900x1300", True, None, "below", "below"),
        ("room below until it grows", "1024x700", True, None, "below", None),
        ("Form1 maximised", "1280x800", True, "maximised", None, None),
    ]

    def active(self):
        return int(self.xserver.xdotool("getactivewindow"))

    def start(self, screen, window_manager):
        """The X server, the window manager if asked, and the program's
        window, drawn."""
        self.xserver = XServer(screen)
        self.addCleanup(self.xserver.stop)
        if window_manager:
            wm = WindowManager(self.xserver)
            self.addCleanup(wm.stop)
        program = Program(self.xserver)
        self.addCleanup(program.cleanup)
        form = self.xserver.wait_for_window("Form1", program.process.pid)
        self.xserver.wait_until_drawn(form)
        if window_manager:
            wait_until(lambda: self.active() == form, TIMEOUT, what="Form1 active")
        return program, form

    def open_panel(self, program):
        panel = Panel(self.xserver, program.trace_path,
                      options=("--beside", str(program.process.pid)))
        self.addCleanup(panel.stop)
        self.xserver.wait_until_drawn(panel.window)
        return panel

    def faults(self, form, panel, side):
        return placement_faults(self.xserver.frame(form), self.xserver.frame(panel.window),
                                self.xserver.screen_size(), side)

    def assert_beside(self, form, panel, side):
        """Polled: the window manager moves a window after its program asks,
        and draws one that is minimised or restored on its way."""
        try:
            wait_until(lambda: not self.faults(form, panel, side), TIMEOUT, what="placed")
        except AssertionError:
            pass
        self.assertEqual(self.faults(form, panel, side), [])

    def press_and_grow(self, form, panel):
        """The press reaches the button (no window lies over it), and the
        panel grows to the program's seven lines. The panel may lie under a
        maximised Form1: its frame tells it has grown."""
        height = self.xserver.frame(panel.window)[3]
        self.xserver.click(form, *BUTTON_CENTRE)
        wait_until(lambda: self.xserver.frame(panel.window)[3] > height, TIMEOUT,
                   what="the panel grown with the program's lines")

    def test_beside_the_program_before_and_after_the_press(self):
        for name, screen, window_manager, change, before, after in self.CASES:
            with self.subTest(name):
                program, form = self.start(screen, window_manager)
                if change == "maximised":
                    size = self.xserver.screen_size()
                    self.xserver.maximise(form)
                    wait_until(lambda: self.xserver.frame(form)[2:] == size, TIMEOUT,
                               what="Form1 maximised")
                elif change:
                    self.xserver.xdotool("windowmove", "--sync", str(form), *map(str, change))
                panel = self.open_panel(program)
                if window_manager:
                    time.sleep(0.5)  # for a focus change on its way
                    self.assertEqual(self.active(), form, "the panel took the focus")
                self.assert_beside(form, panel, before)
                self.press_and_grow(form, panel)
                self.assert_beside(form, panel, after)
                self.xserver.close_window(form)
                self.assertEqual(program.wait(), 0, program.errors())
                self.doCleanups()

    @unittest.skipUnless(WindowManager.program, "openbox is not installed")
    def test_beside_a_minimised_program_minimised_itself(self):
        program, form = self.start("1280x800", True)
        self.xserver.xdotool("windowmove", "--sync", str(form), "100", "500")
        self.xserver.xdotool("windowminimize", "--sync", str(form))
        wait_until(lambda: self.xserver.is_minimised(form), TIMEOUT, what="Form1 minimised")
        panel = Panel(self.xserver, program.trace_path,
                      options=("--beside", str(program.process.pid)), visible=False)
        self.addCleanup(panel.stop)
        wait_until(lambda: self.xserver.is_minimised(panel.window), TIMEOUT,
                   what="the panel minimised")
        # Beside Form1's place, to be restored there.
        self.assert_beside(form, panel, "right")
        for window in (form, panel.window):
            self.xserver.xdotool("windowactivate", "--sync", str(window))
            wait_until(lambda: not self.xserver.is_minimised(window), TIMEOUT, what="restored")
        self.assert_beside(form, panel, "right")


if __name__ == "__main__":
    unittest.main()
