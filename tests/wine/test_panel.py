"""device-panel.exe under wine: the lamps of a trace that ledblinker.exe
writes, read as a screen reader reads them (from another process) and from
the window's pixels; a rewrite and a new trace; a long trace; the command
line."""

import os
import subprocess
import tempfile
import shutil
import time
import unittest

from winesession import (PANEL_EXE, START_TIMEOUT, WinePanel, WineSessionTest,
                         windows_path)
from xsession import BUTTON_CENTRE, held_at_a_tick, wait_until

# Holds a folder open with no sharing (FolderHolder.cpp).
FOLDER_HOLDER = os.environ.get("LEDBLINKER_FOLDER_HOLDER", "folder_holder.exe")

TITLE = "Simulated device"
LIT = (0x4c, 0xf0, 0x6c)
DARK = (0x2c, 0x3b, 0x30)
CLOSED = (0x37, 0x47, 0x4f)
# The six LEDs that ledblinker drives, by their data lines; a sink line of
# one of them, 6.5, has no data bit set, and is shown dark.
LEDS = {f"LED {p}.{b}" for p, b in [(0, 5), (0, 4), (0, 7), (0, 6), (1, 1), (1, 3)]}


def all_six(lit):
    return {**{name: lit for name in LEDS}, "LED 6.5": False}


def toggle_period(calls):
    """The Toggle period row for a trace: the time between the last call's
    toggle of its line and the one before, in tenths of a ms, halves up."""
    last = calls[-1]
    line = [c for c in calls if c["call"] == "SetDataBit" and
            (c["port"], c["bit"]) == (last["port"], last["bit"])]
    tenths = (line[-1]["t_ns"] - line[-2]["t_ns"] + 50_000) // 100_000
    return f"{tenths // 10}.{tenths % 10} ms"


def lamps_follow(pid, calls, lamps_shown):
    """The lamps light and darken all six together with the ticks: held at
    a tick that lit them, then at one that darkened them, then again, the
    panel comes to rest on each; lamps_shown(expected, what) waits for it."""
    for value, what in [(-1, "the six lit"), (0, "the six dark"), (-1, "the six lit again")]:
        with held_at_a_tick(pid, calls, value):
            lamps_shown(all_six(value != 0), what)


def call(t, name, args="", result=0):
    """A trace line as the simulator writes it."""
    line = f'{{"t_ns":{t},"call":"{name}"'
    if name != "InitJovLibraries":
        line += ',"ref":"0x7ffc5a10","ref_zero":false'
    return f'{line}{args},"result":{result}}}\n'


def data(t, port, bit, value):
    return call(t, "SetDataBit", f',"port":{port},"bit":{bit},"value":{value}')


def sink(t, port, bit, level):
    return call(t, "SetISink", f',"port":{port},"bit":{bit},"level":{level}')


class PanelSessionTest(WineSessionTest):
    """A screen that holds the panel beside Form1, and a folder for traces."""
    screen = "1280x800"

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ledblinker-panel-trace-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def show_panel(self, trace, options=()):
        panel = WinePanel(self.prefix, trace, options)
        self.addCleanup(panel.cleanup)
        window = self.xserver.wait_for_window(TITLE, panel.process.pid, START_TIMEOUT)
        self.xserver.wait_until_drawn(window)
        return panel, window

    def pixel(self, window, x, y):
        """The colour at a point of the screen, in the window's image."""
        w = self.xserver.xlib.create_resource_object("window", window)
        origin = w.translate_coords(self.xserver.xlib.screen().root, x, y)
        raw = w.get_image(origin.x, origin.y, 1, 1, 1 << 1, 0xffffffff).data
        return (raw[2], raw[1], raw[0])

    def drawn_as(self, window, lamps, expected):
        """The lamps' middles on the screen show them lit or dark as expected."""
        return all(self.pixel(window, x + w // 2, y + h // 2) == (LIT if expected[name] else DARK)
                   for name, (_, _, (x, y, w, h)) in lamps.items())

    def wait_for_lamps(self, panel, window, expected, what):
        """The lamps shown are these, {name: lit}, to a screen reader, then on
        the screen at each lamp's middle: one read each, ticks apart at
        times."""
        def told():
            lamps = panel.lamps()
            return {name: lit for name, (lit, _, _) in lamps.items()} == expected and lamps
        lamps = wait_until(told, step=0.05, what=what)
        wait_until(lambda: self.drawn_as(window, lamps, expected), step=0.005,
                   what=f"{what}, drawn")

    def write_and_wait(self, panel, window, trace, text, expected, what, mode="a"):
        """The text written to the trace, then the lamps shown as expected."""
        with open(trace, mode) as f:
            f.write(text)
        self.wait_for_lamps(panel, window, expected, what)

    def shows(self, window, colour):
        image = self.xserver.image(window)
        pixel = bytes((colour[2], colour[1], colour[0]))
        return any(image[k:k + 3] == pixel for k in range(0, len(image), 4))



class PanelTest(PanelSessionTest):
    def test_follows_the_program_from_the_press_to_the_close(self):
        program, form1 = self.start_program()
        # Beside Form1, not over it, as ledblinker-sim places it.
        panel, window = self.show_panel(program.trace_path, ("--at", "400,60"))
        self.assertEqual(panel.lamps(), {})
        w = self.xserver.xlib.create_resource_object("window", window)
        at = self.xserver.xlib.screen().root.translate_coords(w, 0, 0)
        self.assertTrue(400 <= at.x <= 420 and 60 <= at.y <= 100, (at.x, at.y))
        self.xserver.click(form1, *BUTTON_CENTRE)
        lamps_follow(program.process.pid, program.calls,
                     lambda expected, what: self.wait_for_lamps(panel, window, expected, what))
        descriptions = {name: description for name, (_, description, _) in panel.lamps().items()}
        self.assertEqual(descriptions["LED 0.5"], "no sink")
        self.assertEqual(descriptions["LED 0.4"], "sink 15")
        self.assertEqual(descriptions["LED 6.5"], "sink 15")
        changes = panel.state_changes(1000)
        self.assertTrue(changes, "no state change told in a second of ticks")
        # Held at a tick, the panel comes to rest on the trace's toggle period.
        with held_at_a_tick(program.process.pid, program.calls, 0) as calls:
            wait_until(lambda: panel.readouts()["Toggle period"] == toggle_period(calls),
                       what="the trace's toggle period")
            readouts = panel.readouts()
        self.assertEqual(readouts["Device"], "open")
        self.assertRegex(readouts["Last call"], r"^SetDataBit [01]\.[0-7] value (-1|0) → 0 ok$")
        self.assertEqual(readouts["Bad lines"], "0")
        self.assertEqual(readouts["Calls not traced"], "0")
        self.assertEqual(readouts["Trace"], windows_path(program.trace_path))
        self.xserver.close_window(form1)
        self.assertEqual(program.wait(), 0, program.errors())
        wait_until(lambda: self.shows(window, CLOSED), what="the device shown closed")
        self.assertEqual(panel.readouts()["Device"], "closed")
        self.assertIsNone(panel.process.poll())

    def test_a_rewrite_and_a_new_trace_start_again(self):
        trace = os.path.join(self.folder, "calls.trace")
        with open(trace, "w") as f:
            f.write(call(1, "InitJovLibraries") + call(2, "OpenFirstJovDevice") +
                    sink(3, 4, 0, 7) + data(4, 0, 0, -1) + data(5, 0, 1, 0))
        panel, window = self.show_panel(trace)
        self.wait_for_lamps(panel, window, {"LED 0.0": True, "LED 0.1": False, "LED 4.0": False},
                            "the first trace")
        self.assertEqual(panel.lamps()["LED 4.0"][1], "sink 7")
        self.assertEqual(panel.readouts()["Last call"], "SetDataBit 0.1 value 0 → 0 ok")
        # Written again in place, as cp does: another trace in the same file.
        self.write_and_wait(panel, window, trace,
                            call(7, "InitJovLibraries") + call(8, "OpenFirstJovDevice") +
                            data(9, 2, 3, -1), {"LED 2.3": True}, "the rewritten trace", "w")
        # Appended to, then replaced by a new file.
        self.write_and_wait(panel, window, trace, data(10, 2, 3, 0), {"LED 2.3": False},
                            "the appended line")
        new = os.path.join(self.folder, "new.trace")
        with open(new, "w") as f:
            f.write(call(1, "InitJovLibraries") + call(2, "OpenFirstJovDevice") +
                    data(3, 5, 6, -1) + data(4, 5, 7, -1))
        os.replace(new, trace)
        self.wait_for_lamps(panel, window, {"LED 5.6": True, "LED 5.7": True}, "the new trace")
        with open(trace, "a") as f:
            f.write("not a call\n")
        wait_until(lambda: panel.readouts()["Bad lines"] == "1, the last: not a call",
                   what="the bad line told")

    def test_describes_the_bad_line_and_the_path_in_plain_text(self):
        # A screen reader is given the whole of what a row may cut, as it is.
        trace = os.path.join(self.folder, "a & b.trace")
        bad = "<p style='x'>not a call &amp; <b>more</b></p>"
        with open(trace, "w") as f:
            f.write(call(1, "InitJovLibraries") + bad + "\n")
        panel, _ = self.show_panel(trace)
        wait_until(lambda: panel.readouts().get("Bad lines") == f"1, the last: {bad}",
                   what="the bad line told")
        self.assertEqual(panel.descriptions(),
                         {"Device": "", "Last call": "", "Toggle period": "", "Bad lines": bad,
                          "Calls not traced": "", "Trace": windows_path(trace)})

    def test_says_why_it_cannot_follow_the_path(self):
        folder = os.path.join(self.folder, "a folder")
        os.mkdir(folder)
        for path, why in [(folder, " (is a directory)"),
                          (os.path.join(self.folder, "none"), " (waiting for the file)")]:
            with self.subTest(why=why):
                panel, _ = self.show_panel(path)
                wait_until(lambda: panel.readouts().get("Trace") == windows_path(path) + why,
                           what=why)
                panel.cleanup()

    def test_waits_for_a_trace_that_is_not_there_yet(self):
        trace = os.path.join(self.folder, "later", "calls.trace")
        panel, window = self.show_panel(trace)
        os.mkdir(os.path.dirname(trace))
        with open(trace, "w") as f:
            f.write(call(1, "InitJovLibraries") + call(2, "OpenFirstJovDevice") +
                    data(3, 7, 7, -1))
        self.wait_for_lamps(panel, window, {"LED 7.7": True}, "the trace once made")

    def test_follows_where_the_folders_changes_cannot_be_had_and_says_it_polls(self):
        # Another program holds the folder with no sharing: the panel cannot
        # have its change notification, as on a network share that gives none.
        trace = os.path.join(self.folder, "calls.trace")
        holder = subprocess.Popen(self.prefix.command(FOLDER_HOLDER, windows_path(self.folder)),
                                  env=self.prefix.env(), stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.wait, timeout=30)
        self.addCleanup(holder.stdin.close)
        self.assertEqual(holder.stdout.readline().strip(), "held")
        panel, window = self.show_panel(trace)
        wait_until(lambda: panel.readouts().get("Trace") ==
                   windows_path(trace) + " (waiting for the file, changes polled)",
                   what="the row saying that it polls")
        self.write_and_wait(panel, window, trace,
                            call(1, "InitJovLibraries") + call(2, "OpenFirstJovDevice") +
                            data(3, 7, 7, -1), {"LED 7.7": True}, "the trace once made", "w")
        self.write_and_wait(panel, window, trace, data(4, 7, 7, 0), {"LED 7.7": False},
                            "the trace appended to")
        self.assertEqual(panel.readouts()["Trace"], windows_path(trace) + " (changes polled)")

    def test_a_long_trace_is_read_in_bounded_memory(self):
        size = 150 * 1024 * 1024
        trace = os.path.join(self.folder, "long.trace")
        tick = "".join(data(1_000_000 + k, k % 2, k % 3, -(k % 2)) for k in range(6))
        block = tick * (1024 * 1024 // len(tick))
        with open(trace, "w") as f:
            f.write(call(1, "InitJovLibraries") + call(2, "OpenFirstJovDevice"))
            for _ in range(size // len(block)):
                f.write(block)
            f.write(data(9_000_000_000, 3, 3, -1))
        # A panel on a trace of a line, then on the long one: the window comes
        # as soon, give or take the reading of a slice or two.
        short = os.path.join(self.folder, "short.trace")
        with open(short, "w") as f:
            f.write(call(1, "InitJovLibraries"))
        started = time.monotonic()
        first, _ = self.show_panel(short)
        baseline = time.monotonic() - started
        first.cleanup()
        started = time.monotonic()
        panel = WinePanel(self.prefix, trace)
        self.addCleanup(panel.cleanup)
        window = self.xserver.wait_for_window(TITLE, panel.process.pid, START_TIMEOUT)
        shown = time.monotonic() - started
        self.assertLess(shown, baseline + 1.5, f"the window after {shown:.2f} s")
        peak = 0

        def caught_up():
            nonlocal peak
            with open(f"/proc/{panel.process.pid}/status") as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        peak = max(peak, int(line.split()[1]) * 1024)
            return panel.lamps().get("LED 3.3", (False,))[0]
        wait_until(caught_up, 120, step=0.2, what="the long trace read")
        self.assertLess(peak, size // 2, f"{peak / 2**20:.0f} MiB resident")

    def test_a_place_off_every_screen_is_brought_onto_the_nearest(self):
        width, height = self.xserver.screen_size()
        for place in ("5000,5000", "-3000,100", "100,-3000"):
            with self.subTest(place=place):
                panel, window = self.show_panel(os.path.join(self.folder, "trace"),
                                                ("--at", place))
                x, y, w, h = self.xserver.frame(window)
                self.assertTrue(x >= 0 and y >= 0 and x + w <= width and y + h <= height,
                                f"the panel at {(x, y, w, h)} on a screen of {width} x {height}")
                panel.cleanup()

    def test_the_command_line(self):
        help_text = self.prefix.run(PANEL_EXE, "--help")
        self.assertTrue(help_text.startswith("usage: device-panel [--help | --version]"),
                        help_text)
        self.assertIn("--at X,Y", help_text)
        self.assertIn("--beside PID", help_text)
        self.assertTrue(self.prefix.run(PANEL_EXE, "--version").startswith("device-panel "))
        for args, said in [((), "no trace file given"), (("--bad", "t"), "unknown option --bad"),
                           (("--at", "1;2", "t"), "--at takes a place X,Y"),
                           (("--beside", "0", "t"), "--beside takes a process id; given: 0"),
                           (("--beside=-5", "t"), "--beside takes a process id; given: -5"),
                           (("--beside",), "--beside needs a process id"),
                           (("a", "b"), "one trace file only")]:
            with self.subTest(args=args):
                result = subprocess.run(self.prefix.command(PANEL_EXE, *args),
                                        env=self.prefix.env(), capture_output=True, text=True,
                                        timeout=120)
                self.assertEqual(result.returncode, 2)
                self.assertIn(said, result.stderr)
                self.assertIn("usage: device-panel", result.stderr)

    def test_the_help_without_a_console_is_a_message_box(self):
        process, window, text = self.answer_in_a_box("device-panel", PANEL_EXE, "--help")
        self.assertTrue(text.startswith("usage: device-panel"), text)
        self.xserver.key(window, "Return")
        self.assertEqual(process.wait(timeout=60), 0)


class PanelLayoutTest(PanelSessionTest):
    """The layout at the prefix's DPI: a port's eight lines with every kind
    of sink text, and a line of another port."""

    def test_the_layout_is_scaled_to_the_dpi(self):
        scale = (self.dpi or 96) / 96
        trace = os.path.join(self.folder, "calls.trace")
        lines = call(1, "InitJovLibraries") + call(2, "OpenFirstJovDevice")
        lines += "".join(sink(3, 0, bit, 15 - bit) for bit in range(7)) + data(4, 0, 7, -1)
        lines += data(5, 7, 0, -1) + "not a call\n"
        with open(trace, "w") as f:
            f.write(lines)
        panel, window = self.show_panel(trace)
        expected = {**{f"LED 0.{bit}": False for bit in range(7)}, "LED 0.7": True,
                    "LED 7.0": True}
        self.wait_for_lamps(panel, window, expected, "the nine lamps")
        lamps = panel.lamps()
        self.assertEqual(lamps["LED 0.0"][1], "sink 15")
        self.assertEqual(lamps["LED 0.7"][1], "no sink")
        size = round(36 * scale)
        places = [lamps[f"LED 0.{bit}"][2] for bit in range(8)]
        for x, y, w, h in places:
            self.assertEqual((w, h), (size, size))
        # One row, each lamp right of the one before with room for its texts.
        self.assertEqual({y for _, y, _, _ in places}, {places[0][1]})
        gaps = [b[0] - (a[0] + a[2]) for a, b in zip(places, places[1:])]
        self.assertGreaterEqual(min(gaps), round(14 * scale))
        lower = lamps["LED 7.0"][2]
        self.assertGreater(lower[1], places[0][1] + size)
        # The window holds them all, and scales with them.
        w = self.xserver.xlib.create_resource_object("window", window)
        at = self.xserver.xlib.screen().root.translate_coords(w, 0, 0)
        width, height = self.xserver.size(window)
        right = max(x + w_ for x, _, w_, _ in places) - at.x
        self.assertLess(right, width - round(16 * scale))
        self.assertLess(lower[1] + size - at.y, height)
        self.assertGreater(width, 560 * scale)


class PanelLayoutAt120DpiTest(PanelLayoutTest):
    dpi = 120


class PanelLayoutAt144DpiTest(PanelLayoutTest):
    dpi = 144


class PanelLayoutAt192DpiTest(PanelLayoutTest):
    dpi = 192
    screen = "1920x1200"


if __name__ == "__main__":
    unittest.main()
