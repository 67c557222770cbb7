"""ledblinker in the session's window system when the device library is
missing or incomplete, or no device is attached."""

import os
import shutil
import tempfile
import unittest

from grid import LATE_NS, PERIOD_NS
from session import LIBRARY, LIBRARY_NOT_FOUND, SessionTest
from xsession import (BUTTON_CENTRE, SIM_DIR, SIM_WITHOUT_SETDATABIT_DIR, START_CALLS, blinking,
                      signature, split_run, wait_for_ticks, wait_until)

ERROR_LINE = "ledblinker: run-time error: "


class FailureTest(SessionTest):
    def assert_one_report(self, program, naming):
        """One run-time error line on standard error, naming what failed and
        why, and one box that says the same, where the session can read it."""
        wait_until(lambda: ERROR_LINE in program.errors(), what="the error line")
        errors = program.errors()
        self.assertEqual(errors.count(ERROR_LINE), 1, errors)
        line = errors[errors.index(ERROR_LINE):].splitlines()[0]
        self.assertIn(naming, line)
        self.assertGreater(len(line), line.index(naming) + len(naming) + 2, "no reason given")
        boxes = program.message_boxes()
        if boxes is not None:
            self.assertEqual(len(boxes), 1, boxes)
            self.assertIn("Run-time error:", boxes[0])
            self.assertIn(naming, boxes[0])

    def test_no_library_reports_at_the_press_and_ends_with_status_1(self):
        # A copy in the current folder must not be loaded (it would also
        # write the trace).
        planted = tempfile.mkdtemp(prefix="ledblinker-planted-")
        self.addCleanup(shutil.rmtree, planted, True)
        shutil.copy(os.path.join(SIM_DIR, LIBRARY), planted)
        program, window = self.start_program(library_dir="", cwd=planted)

        self.xserver.click(window, *BUTTON_CENTRE)
        box = self.wait_for_box(program, window)
        self.assertIsNone(program.process.poll(), "the program waits for the report")
        self.assertEqual(program.loaded_libraries(), [])
        self.assert_one_report(program, f"cannot load device library {LIBRARY}: ")
        self.assertIn(LIBRARY_NOT_FOUND, program.errors())

        self.xserver.key(box, "Return")
        self.assertEqual(program.wait(), 1)
        self.assertEqual(program.calls(), [])

    def test_missing_entry_point_reports_at_the_first_tick(self):
        program, window = self.start_program(library_dir=SIM_WITHOUT_SETDATABIT_DIR)
        self.xserver.click(window, *BUTTON_CENTRE)
        box = self.wait_for_box(program, window)
        self.assert_one_report(program, "entry point SetDataBit not found")
        self.assertEqual([signature(c) for c in program.calls()], START_CALLS)

        # Three grid points pass with the report up, and as long as a tick
        # may come late: no further tick, no second report.
        armed = blinking(program.calls())[0]
        wait_until(lambda: program.clock_ns() > armed + 3 * PERIOD_NS + LATE_NS,
                   what="three grid points")
        self.assert_one_report(program, "entry point SetDataBit not found")
        self.xserver.key(box, "Escape")
        self.assertEqual(program.wait(), 1)
        self.assertEqual([signature(c) for c in program.calls()], START_CALLS)

    def test_no_device_blinks_on_and_closes_with_status_0(self):
        program, window = self.start_program(extra_env={"RAKJOV_SIM_DEVICES": "0"})
        self.xserver.click(window, *BUTTON_CENTRE)
        wait_for_ticks(program, 3)
        self.xserver.close_window(window)
        self.assertEqual(program.wait(), 0, program.errors())
        calls = program.calls()
        kinds = [kind for kind, _ in split_run(calls)]
        self.assertEqual(kinds, ["start"] + ["tick"] * (len(kinds) - 2) + ["close"])
        self.assertEqual(calls[1]["result"], 2)  # no device
        self.assertTrue(all(c["result"] == 3 for c in calls[2:]))  # not open


if __name__ == "__main__":
    unittest.main()
