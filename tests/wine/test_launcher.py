"""The launcher behind "ledblinker (simulated device)", ledblinker-sim.exe,
under wine in a simulator folder as the packages lay it out: the trace it
makes in the user's temporary folder or the one RAKJOV_SIM_TRACE names, the
device panel started beside Form1 and ended with it, and nothing it started
left running when it is killed."""

import glob
import json
import os
import re
import shutil
import signal
import tempfile
import unittest

from winesession import (LIBRARY, PANEL_EXE, PROGRAM_EXE, START_TIMEOUT, WineProgram,
                         WineSessionTest, panel_lamps, running, wait_for_program_window,
                         windows_path)
from test_panel import TITLE, all_six
from xsession import (BUTTON_CENTRE, SIM_DIR, held_at_a_tick, placement_faults, split_run,
                      wait_for_ticks, wait_until)

LAUNCHER_EXE = os.environ.get("LEDBLINKER_SIM_LAUNCHER_EXE", "ledblinker-sim.exe")
PANEL_STAND_IN_EXE = os.environ.get("LEDBLINKER_PANEL_STAND_IN_EXE", "panel_stand_in.exe")
# Letters beyond ASCII, and beyond a Western ANSI code page, in every folder:
# the programs' paths and the trace's are the system's UTF-16 ones.
FOLDER = "Geräte für Jörg Ωμέγα"
SW_SHOWNOACTIVATE = "4"
# How far apart wine's frames and openbox's may leave two windows that touch.
FRAME_GAP = 8


class Launch(WineProgram):
    """ledblinker-sim.exe started in a simulator folder of its own, beside
    ledblinker.exe (unless without_program) and the simulated rakjov.dll, and
    with_panel panel_exe (the panel's stand-in) as device-panel.exe; trace,
    when given, is RAKJOV_SIM_TRACE; minimised, started as a shortcut set to
    run minimised starts it (start /min)."""

    def __init__(self, prefix, with_panel=False, without_program=False, trace=None, cwd=None,
                 panel_exe=PANEL_STAND_IN_EXE, minimised=False):
        self.prefix = prefix
        self.folder = tempfile.mkdtemp(prefix="ledblinker-wine-launcher-")
        self.program_dir = os.path.join(self.folder, FOLDER)
        os.mkdir(self.program_dir)
        self.program = shutil.copy(LAUNCHER_EXE, self.path("ledblinker-sim.exe"))
        shutil.copy(os.path.join(SIM_DIR, LIBRARY), self.program_dir)
        if not without_program:
            shutil.copy(PROGRAM_EXE, self.path("ledblinker.exe"))
        if with_panel:
            shutil.copy(panel_exe, self.path("device-panel.exe"))
        env = {k: v for k, v in os.environ.items()
               if k not in ("RAKJOV_SIM_TRACE", "RAKJOV_SIM_DEVICES", "RAKJOV_SIM_DELAY_US",
                            "WINEPATH")}
        env = prefix.env(env)
        if trace:
            env["RAKJOV_SIM_TRACE"] = trace
        # Where the simulator writes, once the test knows.
        self.trace_path = None
        self.server = None
        command = (("start", "/min", "/wait", "/unix", self.program) if minimised
                   else (self.program,))
        self.run(prefix.command(*command), env, cwd)

    def path(self, name):
        return os.path.join(self.program_dir, name)

    def running(self, name):
        """The processes that run the folder's program of that name."""
        return running(self.prefix, windows_path(self.path(name)))

    def wait_for_window(self, xserver, name, title, visible=True):
        """The window titled title of the folder's program of that name, as
        wait_for_program_window finds it."""
        return wait_for_program_window(xserver, self.prefix, windows_path(self.path(name)), title,
                                       visible)

    def panel_start(self):
        """The panel stand-in's command line, the show state it was given and
        the program of the process it is to stand beside, once it has
        started."""
        record = self.path("device-panel.started")
        wait_until(lambda: os.path.exists(record), START_TIMEOUT, what="the panel started")
        with open(record, encoding="utf-8") as f:
            command_line, show, beside = f.read().splitlines()
        return command_line, show, beside


class LauncherTest(WineSessionTest):
    # Room for Form1 and the panel beside it.
    screen = "1280x800"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.temporary = tempfile.mkdtemp(prefix="ledblinker-wine-temp-")
        cls.temporary_dir = os.path.join(cls.temporary, FOLDER)
        os.mkdir(cls.temporary_dir)
        try:
            for name in ("TEMP", "TMP"):
                cls.prefix.set_user_variable(name, windows_path(cls.temporary_dir))
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.temporary, ignore_errors=True)
        super().tearDownClass()

    def setUp(self):
        # What a killed launcher left.
        for trace in self.own_traces():
            os.remove(trace)

    def own_traces(self):
        return glob.glob(os.path.join(glob.escape(self.temporary_dir), "ledblinker-*.trace"))

    def start(self, **kwargs):
        """The launcher (Launch's arguments), ended with the test, and Form1
        once drawn."""
        launch = Launch(self.prefix, **kwargs)
        self.addCleanup(launch.cleanup)
        window = launch.wait_for_window(self.xserver, "ledblinker.exe", "Form1")
        self.xserver.wait_until_drawn(window)
        return launch, window

    def blink(self, launch, window):
        self.xserver.click(window, *BUTTON_CENTRE)
        wait_for_ticks(launch, 3)

    def close(self, launch, window):
        """Form1 closed by its user: the launcher ends with ledblinker, whose
        run is whole in the trace. It is read through a handle opened before,
        since a trace of the launcher's own is gone at its end."""
        with open(launch.trace_path) as trace:
            self.xserver.close_window(window)
            self.assertEqual(launch.wait(), 0, launch.errors())
            calls = [call for call in map(json.loads, trace) if "call" in call]
        self.assertEqual(launch.running("ledblinker.exe"), [])
        kinds = [kind for kind, _ in split_run(calls)]
        self.assertEqual(kinds, ["start"] + ["tick"] * (len(kinds) - 2) + ["close"])

    def test_its_own_trace_is_made_in_the_temporary_folder_and_removed_at_the_end(self):
        launch, window = self.start()
        traces = self.own_traces()
        self.assertEqual(len(traces), 1, traces)
        launch.trace_path = traces[0]
        self.blink(launch, window)
        self.close(launch, window)
        self.assertEqual(self.own_traces(), [])

    def test_a_named_trace_is_kept_and_a_relative_name_is_taken_against_the_start_folder(self):
        start = tempfile.mkdtemp(prefix="ledblinker-wine-start-")
        self.addCleanup(shutil.rmtree, start, ignore_errors=True)
        start_dir = os.path.join(start, FOLDER)
        os.makedirs(os.path.join(start_dir, "traces"))
        elsewhere = os.path.join(start, "elsewhere.trace")
        for name, path in [("leds.trace", os.path.join(start_dir, "leds.trace")),
                           ("traces\\leds.trace", os.path.join(start_dir, "traces", "leds.trace")),
                           (windows_path(elsewhere), elsewhere)]:
            with self.subTest(name=name):
                launch, window = self.start(trace=name, cwd=start_dir, with_panel=True)
                launch.trace_path = path
                # The panel is given the full path, and says it.
                command_line = launch.panel_start()[0]
                self.assertTrue(command_line.endswith(f' -- "{windows_path(path)}"'), command_line)
                self.blink(launch, window)
                self.close(launch, window)
                self.assertTrue(os.path.isfile(path), "the trace is kept")
                self.assertEqual(self.own_traces(), [])

    def test_the_panel_is_told_ledblinker_and_starts_without_the_focus_and_ends_with_it(self):
        launch, window = self.start(with_panel=True)
        command_line, show, beside = launch.panel_start()
        trace = self.own_traces()[0]
        self.assertRegex(command_line,
                         rf'^"{re.escape(windows_path(launch.path("device-panel.exe")))}" '
                         rf'--beside \d+ -- "{re.escape(windows_path(trace))}"$')
        self.assertEqual(beside, windows_path(launch.path("ledblinker.exe")))
        self.assertEqual(show, SW_SHOWNOACTIVATE)
        launch.trace_path = trace
        self.blink(launch, window)
        self.close(launch, window)
        self.assertEqual(launch.running("device-panel.exe"), [])
        self.assertEqual(self.own_traces(), [])

    def panel_window(self, launch, visible=True):
        """The real panel's window, once made (and drawn, if visible)."""
        panel = launch.wait_for_window(self.xserver, "device-panel.exe", TITLE, visible)
        if visible:
            self.xserver.wait_until_drawn(panel)
        return panel

    def start_with_panel(self):
        """The launcher with the real panel beside it: Form1 and the panel's
        window, once drawn."""
        launch, window = self.start(with_panel=True, panel_exe=PANEL_EXE)
        return launch, window, self.panel_window(launch)

    def assert_beside(self, window, panel, side):
        """Wine gives a window the frame of Windows' own metrics, a little
        larger than openbox's around it: the panel stands that much further
        off. Polled: openbox moves a window after its program asks."""
        def faults():
            return placement_faults(self.xserver.frame(window), self.xserver.frame(panel),
                                    self.xserver.screen_size(), side, gap=FRAME_GAP)
        try:
            wait_until(lambda: not faults(), what="the panel placed")
        except AssertionError:
            pass
        self.assertEqual(faults(), [])

    def test_the_real_panel_stands_beside_form1_follows_it_and_ends_with_it(self):
        launch, window, panel = self.start_with_panel()
        self.assert_beside(window, panel, "right")
        launch.trace_path = self.own_traces()[0]
        height = self.xserver.frame(panel)[3]
        self.blink(launch, window)
        # Held at a tick that lit them, the panel comes to rest on it.
        with held_at_a_tick(launch.running("ledblinker.exe")[0], launch.calls, -1):
            wait_until(lambda: {name: lit for name, (lit, _, _) in
                                panel_lamps(self.prefix).items()} == all_six(True),
                       step=0.05, what="the six lit")
        # Grown with the program's lines, and still beside it.
        self.assertGreater(self.xserver.frame(panel)[3], height)
        self.assert_beside(window, panel, "right")
        self.close(launch, window)
        self.assertEqual(launch.running("device-panel.exe"), [])
        self.assertEqual(self.own_traces(), [])

    def test_started_minimised_the_real_panel_starts_minimised_and_comes_back_beside_form1(self):
        launch = Launch(self.prefix, with_panel=True, panel_exe=PANEL_EXE, minimised=True)
        self.addCleanup(launch.cleanup)
        window = launch.wait_for_window(self.xserver, "ledblinker.exe", "Form1", visible=False)
        panel = self.panel_window(launch, visible=False)
        for shown in (window, panel):
            wait_until(lambda: self.xserver.is_minimised(shown), START_TIMEOUT, what="minimised")
        # Restored, as their user restores them: the panel stands beside Form1.
        for shown in (window, panel):
            self.xserver.activate(shown)
            wait_until(lambda: not self.xserver.is_minimised(shown), what="restored")
        self.xserver.wait_until_drawn(panel)
        self.assert_beside(window, panel, None)
        launch.trace_path = self.own_traces()[0]
        self.blink(launch, window)
        self.assert_beside(window, panel, None)
        self.close(launch, window)

    def offered_the_focus(self, panel):
        """Once the window manager has offered the newly mapped panel the
        focus and the panel has taken it or not: openbox offers it in the
        step that maps the window, before the window shows drawn, and the
        panel answers a screen reader in its message loop, after the offer."""
        self.xserver.wait_until_drawn(panel)
        panel_lamps(self.prefix)

    def title_bar(self, window):
        """The middle of the window's title bar, from the window's origin."""
        x, y, width, _ = self.xserver.frame(window)
        origin_x, origin_y = self.xserver.position(window)
        return x + width // 2 - origin_x, y + 5 - origin_y

    def test_the_real_panel_leaves_the_focus_with_form1(self):
        _, window, panel = self.start_with_panel()
        self.offered_the_focus(panel)
        active = self.xserver.active_window()
        self.assertNotEqual(active, panel, "the panel took the focus")
        self.assertEqual(active, window)

    def test_the_real_panel_takes_the_focus_when_clicked(self):
        _, window, panel = self.start_with_panel()
        self.offered_the_focus(panel)
        # It accepts the focus once the pointer has been over it, which wine
        # tells by putting it back on the taskbar: it keeps a window that
        # refuses the focus off it.
        self.xserver.xdotool("mousemove", "--window", str(panel), "20", "20")
        wait_until(lambda: "_NET_WM_STATE_SKIP_TASKBAR" not in self.xserver.states(panel),
                   what="the panel on the taskbar")
        for where, (x, y) in [("inside", (20, 20)), ("title bar", self.title_bar(panel))]:
            with self.subTest(where=where):
                self.xserver.click(window, *self.title_bar(window))
                wait_until(lambda: self.xserver.active_window() == window, what="Form1 active")
                self.xserver.click(panel, x, y)
                wait_until(lambda: self.xserver.active_window() == panel,
                           what="the panel active")

    def test_killing_the_launcher_ends_ledblinker_and_the_panel(self):
        kills = {"SIGKILL": lambda launch: launch.process.send_signal(signal.SIGKILL),
                 "TerminateProcess": lambda launch: self.prefix.run(
                     "taskkill", "/f", "/im", "ledblinker-sim.exe")}
        for how, kill in kills.items():
            with self.subTest(how=how):
                launch, _ = self.start(with_panel=True)
                launch.panel_start()
                kill(launch)
                launch.wait()
                wait_until(lambda: not launch.running("ledblinker.exe") and
                           not launch.running("device-panel.exe"),
                           what="ledblinker and the panel ended")

    def wait_for_report(self, launch, naming):
        """The launcher's message box, which names the program it could not
        start and why."""
        box = wait_until(lambda: self.xserver.other_windows(launch.process.pid, []),
                         START_TIMEOUT, what="a message box")[0]
        texts = launch.message_boxes()
        self.assertEqual(len(texts), 1, texts)
        start = f"Cannot start {windows_path(launch.path(naming))}: "
        self.assertTrue(texts[0].startswith(start), texts[0])
        self.assertGreater(len(texts[0]), len(start), "no reason given")
        return box

    def test_without_ledblinker_a_message_box_names_it(self):
        launch = Launch(self.prefix, without_program=True)
        self.addCleanup(launch.cleanup)
        box = self.wait_for_report(launch, "ledblinker.exe")
        self.xserver.key(box, "Return")
        self.assertEqual(launch.wait(), 1, launch.errors())
        self.assertEqual(self.own_traces(), [])

    def test_a_panel_that_cannot_start_is_reported_and_ledblinker_runs_on(self):
        launch, window = self.start(with_panel=True, panel_exe=os.path.join(SIM_DIR, LIBRARY))
        box = self.wait_for_report(launch, "device-panel.exe")
        self.xserver.key(box, "Return")
        # Form1 active before the press, as the user makes it: the focus that
        # the window manager hands on as the box goes, coming between the
        # press and the release, would take the press from the button.
        wait_until(lambda: not self.xserver.other_windows(launch.process.pid, []),
                   what="the report dismissed")
        self.xserver.activate(window)
        launch.trace_path = self.own_traces()[0]
        self.blink(launch, window)
        self.close(launch, window)


if __name__ == "__main__":
    unittest.main()
