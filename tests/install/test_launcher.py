"""The installed launcher, ledblinker-sim, from a staged install: its command
line, no display, the signals that end it (its children never outlive it),
the trace it makes for itself, and the library search path it passes on."""

import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "e2e"), os.path.join(HERE, "..", "panel")]

from panelsession import WindowManager  # noqa: E402
from procfs import loaded_libraries, waiting_wakeups  # noqa: E402
from test_install import BUILD_DIR, SOURCE_DIR, VERSION, children  # noqa: E402
from xsession import (BUTTON_CENTRE, XServer, placement_faults, traced_calls,  # noqa: E402
                      wait_until)

USAGE = "usage: ledblinker-sim [--help | --version]\n"
VERSION_TEXT = (f"ledblinker-sim {VERSION}\n"
                "Copyright (c) 2026 The ledblinker authors\n"
                "License MIT: see the LICENSE file (/usr/share/doc/ledblinker/copyright when "
                "installed).\n")
NO_DISPLAY = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"

# (arguments, exit status, standard output begins, standard error holds)
COMMAND_LINES = [
    (["--help"], 0, USAGE, ""),
    (["-h"], 0, USAGE, ""),
    (["--version"], 0, VERSION_TEXT, ""),
    (["-v"], 0, VERSION_TEXT, ""),
    (["--bogus"], 2, "", "ledblinker-sim: unknown option --bogus\n" + USAGE),
    (["-x"], 2, "", "ledblinker-sim: unknown option -x\n" + USAGE),
    (["trace"], 2, "", "ledblinker-sim: no arguments are taken; given: trace\n" + USAGE),
    (["--help", "more"], 2, "", "ledblinker-sim: no arguments are taken; given: more\n" + USAGE),
]

# (signal, sent to the launcher's whole process group as a terminal does)
ENDING_SIGNALS = [
    (signal.SIGHUP, False),
    (signal.SIGINT, False),
    (signal.SIGQUIT, False),
    (signal.SIGTERM, False),
    (signal.SIGHUP, True),
    (signal.SIGINT, True),
    (signal.SIGQUIT, True),
    (signal.SIGKILL, False),
]


def without_display(env):
    return {k: v for k, v in env.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}


def running(pid):
    """Whether pid is a live process, not one that has ended unreaped."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def environment(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        pairs = [item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item]
    return {k.decode(): v.decode() for k, v in pairs}


class LauncherTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="ledblinker-prefix-")
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", cls.prefix], check=True,
                       capture_output=True)
        cls.launcher_path = os.path.join(cls.prefix, "bin", "ledblinker-sim")
        cls.sim_dir = os.path.join(cls.prefix, "lib", "ledblinker", "sim")
        cls.with_panel = os.path.exists(os.path.join(cls.prefix, "bin", "device-panel"))
        cls.xserver = XServer("1280x600")

    @classmethod
    def tearDownClass(cls):
        cls.xserver.stop()
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ledblinker-launcher-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith("RAKJOV_SIM_") and k != "LD_LIBRARY_PATH"}
        self.env.update(DISPLAY=self.xserver.display, XDG_RUNTIME_DIR=self.folder,
                        TMPDIR=self.folder)

    def run_launcher(self, args, env):
        return subprocess.run([self.launcher_path, *args], env=env, cwd=self.folder,
                              capture_output=True, text=True, timeout=20)

    def launch(self, cwd=None, shell_redirections="", xserver=None, **env):
        """The launcher in its own process group, and its children once
        ledblinker's window is up: {"ledblinker": pid, "device-panel": pid}.
        The shell that starts it applies shell_redirections first; xserver,
        when given, is the display instead of the class's."""
        xserver = xserver or self.xserver
        command = ["sh", "-c", f'exec "$0" {shell_redirections}', self.launcher_path]
        launcher = subprocess.Popen(command, env=dict(self.env, DISPLAY=xserver.display, **env),
                                    cwd=cwd or self.folder, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True, start_new_session=True)
        self.addCleanup(self.end, launcher)
        want = {"ledblinker", "device-panel"} if self.with_panel else {"ledblinker"}
        found = wait_until(lambda: (lambda kids: want <= set(kids) and kids)(
            {name: pid for pid, name in children(launcher.pid)}),
            what="ledblinker and the panel started by the launcher")
        window = xserver.wait_for_window("Form1", found["ledblinker"])
        xserver.wait_until_drawn(window)
        return launcher, found, window

    def end(self, launcher):
        """Whatever a failing test leaves: the launcher and its children."""
        pids = [pid for pid, _ in children(launcher.pid)] if launcher.poll() is None else []
        for pid in [launcher.pid, *pids]:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        launcher.communicate()

    def test_the_command_line(self):
        for args, status, out, err in COMMAND_LINES:
            with self.subTest(args):
                # Before the display is looked for: none is needed.
                result = self.run_launcher(args, without_display(self.env))
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertTrue(result.stdout.startswith(out), result.stdout)
                if status == 0:
                    self.assertEqual(result.stderr, "")
                else:
                    self.assertEqual(result.stdout, "")
                    self.assertEqual(result.stderr, err)
        help_text = self.run_launcher(["--help"], self.env).stdout
        for word in ("RAKJOV_SIM_TRACE", "--version", "Exit status"):
            self.assertIn(word, help_text)

    def test_no_display_is_said_plainly(self):
        for platform in (None, "xcb", "wayland"):
            with self.subTest(platform):
                env = without_display(self.env)
                if platform:
                    env["QT_QPA_PLATFORM"] = platform
                result = self.run_launcher([], env)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr, f"ledblinker-sim: {NO_DISPLAY}\n")
                self.assertEqual(os.listdir(self.folder), [], "nothing made, nothing started")

    def test_scripts_run_without_a_display_says_so_before_it_builds(self):
        began = time.monotonic()
        result = subprocess.run([os.path.join(SOURCE_DIR, "scripts", "run")],
                                env=without_display(self.env), capture_output=True, text=True,
                                timeout=60)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr, f"scripts/run: {NO_DISPLAY}\n")
        self.assertEqual(result.stdout, "")
        self.assertLess(time.monotonic() - began, 5, "it built first")

    def test_whatever_ends_the_launcher_ends_its_children(self):
        for sent, to_group in ENDING_SIGNALS:
            with self.subTest(signal=sent.name, to_group=to_group):
                trace = os.path.join(self.folder, f"{sent.name}-{to_group}.trace")
                launcher, kids, _ = self.launch(RAKJOV_SIM_TRACE=trace)
                if to_group:
                    os.killpg(launcher.pid, sent)
                else:
                    launcher.send_signal(sent)
                launcher.communicate(timeout=20)
                for name, pid in kids.items():
                    wait_until(lambda: not running(pid), what=f"{name} gone")
                self.assertEqual(launcher.returncode,
                                 -signal.SIGKILL if sent == signal.SIGKILL else 0)
                # ledblinker took its close path.
                self.assertEqual([c["call"] for c in traced_calls(trace)], ["CloseJovDevice"])

    def test_a_second_signal_ends_a_program_that_hangs_in_the_device(self):
        trace = os.path.join(self.folder, "calls.trace")
        launcher, kids, window = self.launch(RAKJOV_SIM_TRACE=trace,
                                             RAKJOV_SIM_DELAY_US="10000000")
        self.xserver.xdotool("windowmove", "--sync", str(window), "900", "0")
        self.xserver.click(window, *BUTTON_CENTRE)
        # Loaded at the press, just before InitJovLibraries, whose call the
        # event loop then waits for.
        wait_until(lambda: loaded_libraries(kids["ledblinker"]),
                   what="the library loaded at the press")
        os.killpg(launcher.pid, signal.SIGINT)
        wait_until(lambda: waiting_wakeups(kids["ledblinker"]),
                   what="the launcher's SIGTERM taken by ledblinker")
        self.assertIsNone(launcher.poll(), "the first Ctrl-C waits for the call")
        sent = time.monotonic()
        os.killpg(launcher.pid, signal.SIGINT)
        launcher.communicate(timeout=5)
        self.assertLess(time.monotonic() - sent, 2.0)
        self.assertEqual(launcher.returncode, 128 + signal.SIGTERM)
        for name, pid in kids.items():
            wait_until(lambda: not running(pid), what=f"{name} gone")

    def test_closed_standard_streams_get_null_in_the_launcher_and_its_children(self):
        for closed in ((0,), (1,), (2,), (0, 1, 2)):
            with self.subTest(closed=closed):
                redirections = " ".join({0: "<&-", 1: ">&-", 2: "2>&-"}[fd] for fd in closed)
                launcher, kids, window = self.launch(shell_redirections=redirections)
                for pid in (launcher.pid, *kids.values()):
                    for fd in closed:
                        self.assertEqual(os.readlink(f"/proc/{pid}/fd/{fd}"), "/dev/null")
                self.xserver.close_window(window)
                launcher.communicate(timeout=20)
                self.assertEqual(launcher.returncode, 0)

    def test_a_trace_of_its_own_is_removed_and_a_named_one_kept(self):
        # (RAKJOV_SIM_TRACE, how the launcher is ended)
        for named, ending in ((False, "window"), (False, "SIGTERM"), (True, "window")):
            with self.subTest(named=named, ending=ending):
                env = {"RAKJOV_SIM_TRACE": os.path.join(self.folder, "mine.trace")} if named else {}
                launcher, kids, window = self.launch(**env)
                trace = environment(kids["ledblinker"])["RAKJOV_SIM_TRACE"]
                if not named:
                    self.assertTrue(os.path.exists(trace), "made when the launcher starts")
                if ending == "window":
                    self.xserver.close_window(window)
                else:
                    launcher.send_signal(signal.SIGTERM)
                out, err = launcher.communicate(timeout=20)
                self.assertEqual(launcher.returncode, 0, err)
                said = f"ledblinker-sim: the simulated device's calls are traced to {trace}"
                if named:
                    self.assertEqual(out, said + "\n")
                    self.assertEqual(traced_calls(trace)[-1]["call"], "CloseJovDevice")
                    os.remove(trace)
                else:
                    self.assertEqual(os.path.dirname(trace), self.folder, "made in TMPDIR")
                    self.assertEqual(out, said + " (removed when ledblinker-sim ends)\n")
                    self.assertFalse(os.path.exists(trace), "the launcher's own trace is left")

    def test_a_temporary_folder_it_cannot_write_is_said_in_its_own_words(self):
        a_file = os.path.join(self.folder, "a-file")
        open(a_file, "w").close()
        # (TMPDIR, why)
        for folder, why in ((os.path.join(self.folder, "missing"), "no such folder"),
                            (a_file, "no such folder"),
                            ("/proc", "no file can be made there")):
            with self.subTest(folder):
                result = self.run_launcher([], dict(self.env, TMPDIR=folder))
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, "")
                self.assertEqual(result.stderr,
                                 f"ledblinker-sim: cannot make a trace file in {folder} (TMPDIR): "
                                 f"{why}; set TMPDIR to a folder you can write, or "
                                 "RAKJOV_SIM_TRACE to a trace file\n")
        help_text = self.run_launcher(["--help"], self.env).stdout
        self.assertIn("1 without the simulated device library or when no\ntrace file can be made",
                      help_text)

    def test_search_path_entries_under_the_current_directory_are_dropped(self):
        # Copies of the simulator planted where the dropped entries lead, and
        # a link to the current directory.
        cwd = os.path.realpath(os.path.join(self.folder, "cwd"))
        os.makedirs(os.path.join(cwd, "lib"))
        for place in (cwd, os.path.join(cwd, "lib")):
            shutil.copy(os.path.join(self.sim_dir, "librakjov.so"), place)
        os.symlink(".", os.path.join(cwd, "here"))
        trace = os.path.join(self.folder, "calls.trace")
        launcher, kids, window = self.launch(
            cwd=cwd, RAKJOV_SIM_TRACE=trace,
            LD_LIBRARY_PATH=f"/opt/x::lib;.:$ORIGIN/../x:/proc/self/cwd:{cwd}/here/:")
        self.assertEqual(environment(kids["ledblinker"])["LD_LIBRARY_PATH"],
                         f"{self.sim_dir}:/opt/x:$ORIGIN/../x")
        if self.with_panel:
            self.assertEqual(environment(kids["device-panel"])["LD_LIBRARY_PATH"],
                             "/opt/x:$ORIGIN/../x")
        self.xserver.xdotool("windowmove", "--sync", str(window), "900", "0")
        self.xserver.click(window, *BUTTON_CENTRE)
        wait_until(lambda: any(c["call"] == "SetDataBit" for c in traced_calls(trace)),
                   what="the first tick")
        self.assertEqual(loaded_libraries(kids["ledblinker"]),
                         [os.path.join(self.sim_dir, "librakjov.so")])
        self.xserver.close_window(window)
        out, err = launcher.communicate(timeout=20)
        self.assertEqual(launcher.returncode, 0, err)
        self.assertIn('ledblinker-sim: left out of LD_LIBRARY_PATH, as the loader would search '
                      f'them in the current directory: "" "lib" "." "/proc/self/cwd" "{cwd}/here/" '
                      '""\n', err)

    @unittest.skipUnless(WindowManager.program, "openbox is not installed")
    def test_the_panel_stands_beside_ledblinker_on_the_screen_before_and_after_a_press(self):
        # (screen, the side before and after the press: None where there is
        # no room beside Form1, which openbox opens in the middle)
        for screen, before, after in (("1280x800", "right", "right"),
                                      ("1024x600", None, None)):
            with self.subTest(screen=screen), contextlib.ExitStack() as stack:
                if not self.with_panel:
                    self.skipTest("no device panel installed")
                xserver = XServer(screen)
                stack.callback(xserver.stop)
                stack.callback(WindowManager(xserver).stop)
                launcher, kids, window = self.launch(xserver=xserver)
                stack.callback(self.end, launcher)
                panel = xserver.wait_for_window("Simulated device", kids["device-panel"])

                def faults(side):
                    return placement_faults(xserver.frame(window), xserver.frame(panel),
                                            xserver.screen_size(), side)

                def placed(side):
                    # Polled: openbox moves a window after its program asks.
                    try:
                        wait_until(lambda: not faults(side), what="the panel placed")
                    except AssertionError:
                        pass
                    self.assertEqual(faults(side), [])

                placed(before)
                height = xserver.frame(panel)[3]
                xserver.click(window, *BUTTON_CENTRE)
                wait_until(lambda: xserver.frame(panel)[3] > height, what="the panel grown")
                placed(after)
                xserver.close_window(window)
                launcher.communicate(timeout=20)
                self.assertEqual(launcher.returncode, 0)


if __name__ == "__main__":
    unittest.main()
