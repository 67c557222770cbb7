"""ledblinker.exe under wine when the device library is missing or incomplete,
or no device is attached."""

import os
import shutil
import struct
import tempfile
import time
import unittest

from winesession import (LIBRARY, SIM_DIR, SIM_WITHOUT_SETDATABIT_DIR, WINEARCH,
                         WineSessionTest, windows_path)
from xsession import BUTTON_CENTRE, START_CALLS, signature, split_run, wait_until

ERROR_LINE = "ledblinker: run-time error: "



def simulator_for(machine):
    """The simulator with the machine field of its PE header changed: what the
    loader reads before it refuses a DLL of another architecture."""
    with open(os.path.join(SIM_DIR, LIBRARY), "rb") as f:
        content = bytearray(f.read())
    pe_header, = struct.unpack_from("<I", content, 0x3c)
    assert content[pe_header:pe_header + 4] == b"PE\0\0"
    struct.pack_into("<H", content, pe_header + 4, machine)
    return bytes(content)


# A rakjov.dll that the loader cannot take, and what the error says it is.
NOT_LOADABLE = [
    ("the other architecture", simulator_for(0x8664), "a 64-bit DLL; this is the 32-bit program")
    if WINEARCH == "win32" else
    ("the other architecture", simulator_for(0x14c), "a 32-bit DLL; this is the 64-bit program"),
    ("an empty file", b"", "empty, not a DLL"),
    ("a text file", b"the maker's library goes here\r\n", "not a DLL (no PE header)"),
]


class FailureTest(WineSessionTest):
    def planted_folder(self):
        """A folder holding a copy of the simulator, where the program must
        not look."""
        folder = tempfile.mkdtemp(prefix="ledblinker-planted-")
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copy(os.path.join(SIM_DIR, LIBRARY), folder)
        return folder

    def assert_one_report(self, program, naming):
        errors = program.errors()
        self.assertEqual(errors.count(ERROR_LINE), 1, errors)
        self.assertIn(ERROR_LINE, errors)
        line = errors[errors.index(ERROR_LINE):].splitlines()[0]
        self.assertIn(naming, line)
        boxes = program.message_boxes()
        self.assertEqual(len(boxes), 1, boxes)
        self.assertIn("Run-time error:", boxes[0])
        self.assertIn(naming, boxes[0])

    def test_no_library_beside_the_program_reports_at_the_press(self):
        # Copies in the current directory and on PATH: neither may be loaded
        # (the planted copy would also write the trace).
        in_cwd = self.planted_folder()
        on_path = self.planted_folder()
        path_env = {"WINEPATH": windows_path(on_path)}
        path = self.prefix.run("cmd", "/c", "echo %PATH%", extra_env=path_env)
        self.assertIn(windows_path(on_path).lower(), path.lower(), "not on PATH")

        program, window = self.start_program(library_dir="", cwd=in_cwd, extra_env=path_env)
        self.xserver.click(window, *BUTTON_CENTRE)
        box = self.wait_for_box(program, window)
        self.assertIsNone(program.process.poll(), "the program waits for the report")
        self.assertEqual(program.loaded_libraries(), [])
        wait_until(lambda: ERROR_LINE in program.errors(), 10, what="the error line")
        self.assert_one_report(program, LIBRARY)
        # What to do: where the program looked, and where the DLL goes.
        bits = 32 if WINEARCH == "win32" else 64
        self.assert_one_report(program, f"; searched, in order: {windows_path(program.program_dir)}"
                                        " (beside ledblinker.exe), ")
        self.assert_one_report(program, f"; put the maker's {bits}-bit {LIBRARY} beside "
                                        "ledblinker.exe or in ")

        self.xserver.key(box, "Return")
        self.assertEqual(program.wait(), 1)
        self.assertEqual(program.calls(), [])

    def test_a_library_the_loader_cannot_take_is_named_with_what_it_is(self):
        for name, content, what in NOT_LOADABLE:
            with self.subTest(name):
                folder = tempfile.mkdtemp(prefix="ledblinker-foreign-")
                self.addCleanup(shutil.rmtree, folder, True)
                with open(os.path.join(folder, LIBRARY), "wb") as f:
                    f.write(content)
                program, window = self.start_program(library_dir=folder)
                self.xserver.click(window, *BUTTON_CENTRE)
                box = self.wait_for_box(program, window)
                wait_until(lambda: ERROR_LINE in program.errors(), 10, what="the error line")
                self.assert_one_report(program, what)
                # Wine's trace of the box doubles each backslash.
                box_text = program.message_boxes()[0].replace("\\\\", "\\")
                found = windows_path(os.path.join(program.program_dir, LIBRARY))
                for text in (program.errors(), box_text):
                    self.assertIn(f"; found {found}, {what}", text)
                    self.assertIn("(error 193)", text)
                    self.assertNotIn("%", text, "an insert left unfilled")
                self.xserver.key(box, "Return")
                self.assertEqual(program.wait(), 1)
                self.assertEqual(program.calls(), [])

    def test_missing_entry_point_reports_at_the_first_tick(self):
        program, window = self.start_program(library_dir=SIM_WITHOUT_SETDATABIT_DIR)
        self.xserver.click(window, *BUTTON_CENTRE)
        box = self.wait_for_box(program, window)
        wait_until(lambda: ERROR_LINE in program.errors(), 10, what="the error line")
        self.assert_one_report(program, "SetDataBit")
        self.assertEqual([signature(c) for c in program.calls()], START_CALLS)

        # Three periods with the box up: no further tick, no second report.
        time.sleep(0.6)
        self.assertEqual([signature(c) for c in program.calls()], START_CALLS)
        self.assert_one_report(program, "SetDataBit")
        self.xserver.key(box, "Return")
        self.assertEqual(program.wait(), 1)
        self.assertEqual([signature(c) for c in program.calls()], START_CALLS)

    def test_no_device_blinks_on_and_closes_with_status_0(self):
        program, window = self.start_program(extra_env={"RAKJOV_SIM_DEVICES": "0"})
        self.xserver.click(window, *BUTTON_CENTRE)
        wait_until(lambda: [k for k, _ in split_run(program.calls(), live=True)].count("tick") >= 3,
                   20, what="three ticks")
        self.xserver.close_window(window)
        self.assertEqual(program.wait(), 0, program.errors())
        calls = program.calls()
        kinds = [kind for kind, _ in split_run(calls)]
        self.assertEqual(kinds, ["start"] + ["tick"] * (len(kinds) - 2) + ["close"])
        self.assertEqual(calls[1]["result"], 2)  # no device
        self.assertTrue(all(c["result"] == 3 for c in calls[2:]))  # not open


if __name__ == "__main__":
    unittest.main()
