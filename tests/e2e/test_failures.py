"""ledblinker in Xvfb when the device library is missing or incomplete, or no
device is attached."""

import glob
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from xsession import (BUTTON_CENTRE, PROGRAM, SIM_DIR, SIM_WITHOUT_SETDATABIT_DIR, START_CALLS,
                      XSessionTest, signature, split_run, wait_until)


def has_wayland_plugin():
    plugins = subprocess.run(["qtpaths6", "--query", "QT_INSTALL_PLUGINS"], check=True,
                             capture_output=True, text=True).stdout.strip()
    return bool(glob.glob(os.path.join(plugins, "platforms", "libqwayland*")))


NO_PLUGIN = 'ledblinker: Qt has no platform plugin '
NO_DISPLAY_SET = "ledblinker: no display: neither DISPLAY nor WAYLAND_DISPLAY is set"
# (DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM, how the line that ends standard
# error begins; after a missing plugin come the plugins that Qt has)
NO_DISPLAY = [
    (None, None, None, NO_DISPLAY_SET),
    ("", "", None, NO_DISPLAY_SET),
    (None, None, "xcb", NO_DISPLAY_SET),
    (":9999", None, None, "ledblinker: cannot open the display :9999"),
    (":9999", None, "nothing;xcb", "ledblinker: cannot open the display :9999"),
    (None, "wayland-nowhere", None,
     "ledblinker: cannot open the display wayland-nowhere" if has_wayland_plugin() else
     NO_PLUGIN + '"wayland" (for WAYLAND_DISPLAY=wayland-nowhere); it has '),
    (None, None, "nothing", NO_PLUGIN + '"nothing" (for QT_QPA_PLATFORM=nothing); it has '),
    (":9999", "wayland-0", "nothing:opt;nor-this",
     NO_PLUGIN + '"nothing" or "nor-this" (for QT_QPA_PLATFORM=nothing:opt;nor-this); it has '),
]

# The standard streams closed at the start, by the shell that starts it, as
# "ledblinker 2>&-" does.
CLOSED_STREAMS = [(0,), (1,), (2,), (0, 1, 2)]
REDIRECTIONS = {0: "<&-", 1: ">&-", 2: "2>&-"}


class FailureTest(XSessionTest):
    def start(self, **kwargs):
        self.program, self.window = self.start_program(**kwargs)

    def wait_for_report(self):
        return self.xserver.wait_for_window("ledblinker", self.program.process.pid)

    def test_no_library_reports_at_the_press_and_ends_with_status_1(self):
        # A copy in the current directory must not be picked up.
        planted = tempfile.mkdtemp(prefix="ledblinker-planted-")
        self.addCleanup(shutil.rmtree, planted, True)
        shutil.copy(os.path.join(SIM_DIR, "librakjov.so"), planted)
        self.start(library_dir="", cwd=planted)

        self.xserver.click(self.window, *BUTTON_CENTRE)
        box = self.wait_for_report()
        self.assertIsNone(self.program.process.poll(), "the program waits for the report")
        self.assertEqual(self.program.loaded_libraries(), [])
        errors = self.program.errors()
        self.assertIn("ledblinker: run-time error: cannot load device library librakjov.so", errors)
        self.assertIn("cannot open shared object file", errors)

        self.xserver.key(box, "Return")
        self.assertEqual(self.program.wait(), 1)
        self.assertEqual(self.program.calls(), [])

    def test_no_display_is_said_plainly_with_status_2(self):
        for x11, wayland, platform, said in NO_DISPLAY:
            with self.subTest(DISPLAY=x11, WAYLAND_DISPLAY=wayland, QT_QPA_PLATFORM=platform):
                env = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
                for name, value in (("DISPLAY", x11), ("WAYLAND_DISPLAY", wayland),
                                    ("QT_QPA_PLATFORM", platform)):
                    if value is not None:
                        env[name] = value
                result = subprocess.run([PROGRAM], env=env, capture_output=True, text=True,
                                        timeout=20)
                self.assertEqual(result.returncode, 2, result.stderr)
                last = result.stderr.splitlines()[-1]
                if said.endswith("it has "):
                    self.assertEqual(last[:len(said)], said)
                    self.assertRegex(last[len(said):], r"^[\w-]+(, [\w-]+)*$", last)
                else:
                    self.assertEqual(last, said)

    def test_closed_standard_streams_get_null_and_the_report_still_comes(self):
        for closed in CLOSED_STREAMS:
            with self.subTest(closed=closed):
                # Without the library, the press ends in the report: its line
                # and its box.
                shell = 'exec "$0" ' + " ".join(REDIRECTIONS[fd] for fd in closed)
                self.start(library_dir="", command=("sh", "-c", shell, PROGRAM))
                pid = self.program.process.pid
                for fd in closed:
                    self.assertEqual(os.readlink(f"/proc/{pid}/fd/{fd}"), "/dev/null")
                self.xserver.click(self.window, *BUTTON_CENTRE)
                box = self.wait_for_report()
                said = self.program.errors()
                if 2 in closed:
                    self.assertEqual(said, "", "standard error was closed")
                else:
                    self.assertIn("ledblinker: run-time error: cannot load device library", said)
                self.xserver.key(box, "Return")
                self.assertEqual(self.program.wait(), 1)

    def test_missing_entry_point_reports_at_the_first_tick(self):
        self.start(library_dir=SIM_WITHOUT_SETDATABIT_DIR)
        self.xserver.click(self.window, *BUTTON_CENTRE)
        box = self.wait_for_report()
        errors = self.program.errors()
        self.assertIn("ledblinker: run-time error: entry point SetDataBit not found", errors)
        self.assertEqual(errors.count("run-time error"), 1, errors)
        self.assertEqual([signature(c) for c in self.program.calls()], START_CALLS)

        time.sleep(0.5)  # no further tick while the report is up
        self.assertEqual(self.program.errors().count("run-time error"), 1)
        self.xserver.key(box, "Escape")
        self.assertEqual(self.program.wait(), 1)
        self.assertEqual([signature(c) for c in self.program.calls()], START_CALLS)

    def test_no_device_blinks_on_and_closes_with_status_0(self):
        self.start(extra_env={"RAKJOV_SIM_DEVICES": "0"})
        self.xserver.click(self.window, *BUTTON_CENTRE)
        wait_until(lambda: [k for k, _ in split_run(self.program.calls(), live=True)].count("tick")
                   >= 3, what="three ticks")
        self.xserver.close_window(self.window)
        self.assertEqual(self.program.wait(), 0, self.program.errors())
        calls = self.program.calls()
        pieces = split_run(calls)
        kinds = [kind for kind, _ in pieces]
        self.assertEqual(kinds[0], "start")
        self.assertGreaterEqual(kinds.count("tick"), 3)
        self.assertEqual(kinds[-1], "close")
        self.assertEqual(calls[1]["result"], 2)  # no device
        self.assertTrue(all(c["result"] == 3 for c in calls[2:]))  # not open


if __name__ == "__main__":
    unittest.main()
