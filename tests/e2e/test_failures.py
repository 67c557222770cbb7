"""ledblinker in Xvfb when the device library is missing or incomplete, or no
device is attached."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from xsession import (BUTTON_CENTRE, PROGRAM, SIM_DIR, SIM_WITHOUT_SETDATABIT_DIR, START_CALLS,
                      XSessionTest, signature, split_run, wait_until)


# (DISPLAY, WAYLAND_DISPLAY, the line that ends standard error)
NO_DISPLAY = [
    (None, None, "ledblinker: no display: neither DISPLAY nor WAYLAND_DISPLAY is set"),
    ("", "", "ledblinker: no display: neither DISPLAY nor WAYLAND_DISPLAY is set"),
    (":9999", None, "ledblinker: cannot open the display :9999"),
    (None, "wayland-nowhere", "ledblinker: cannot open the display wayland-nowhere"),
]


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
        for x11, wayland, said in NO_DISPLAY:
            with self.subTest(DISPLAY=x11, WAYLAND_DISPLAY=wayland):
                env = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
                for name, value in (("DISPLAY", x11), ("WAYLAND_DISPLAY", wayland)):
                    if value is not None:
                        env[name] = value
                result = subprocess.run([PROGRAM], env=env, capture_output=True, text=True,
                                        timeout=20)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr.splitlines()[-1], said)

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
        time.sleep(0.7)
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
