"""ledblinker.exe under wine and where it looks for rakjov.dll: beside itself
and in the system's folders, never on PATH; a rakjov.dll there that the
loader cannot take is named with what it is."""

import os
import shutil
import struct
import tempfile
import unittest

from winesession import LIBRARY, WINEARCH, WineSessionTest, windows_path
from xsession import BUTTON_CENTRE, SIM_DIR, wait_until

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


class LibrarySearchTest(WineSessionTest):
    def folder(self):
        folder = tempfile.mkdtemp(prefix="ledblinker-planted-")
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def report(self, program, window):
        """The run-time error's box and its one line on standard error."""
        box = self.wait_for_box(program, window)
        wait_until(lambda: ERROR_LINE in program.errors(), what="the error line")
        errors = program.errors()
        self.assertEqual(errors.count(ERROR_LINE), 1, errors)
        boxes = program.message_boxes()
        self.assertEqual(len(boxes), 1, boxes)
        return box, errors[errors.index(ERROR_LINE):].splitlines()[0], boxes[0]

    def test_a_copy_on_path_is_not_loaded_and_the_report_says_where_the_dll_goes(self):
        on_path = self.folder()
        shutil.copy(os.path.join(SIM_DIR, LIBRARY), on_path)
        path_env = {"WINEPATH": windows_path(on_path)}
        path = self.prefix.run("cmd", "/c", "echo %PATH%", extra_env=path_env)
        self.assertIn(windows_path(on_path).lower(), path.lower(), "not on PATH")

        program, window = self.start_program(library_dir="", extra_env=path_env)
        self.xserver.click(window, *BUTTON_CENTRE)
        box, line, box_text = self.report(program, window)
        self.assertEqual(program.loaded_libraries(), [])
        # What to do: where the program looked, and where the DLL goes.
        bits = 32 if WINEARCH == "win32" else 64
        for text in (line, box_text.replace("\\\\", "\\")):
            self.assertIn(f"cannot load device library {LIBRARY}", text)
            self.assertIn(f"; searched, in order: {windows_path(program.program_dir)}"
                          " (beside ledblinker.exe), ", text)
            self.assertIn(f"; put the maker's {bits}-bit {LIBRARY} beside ledblinker.exe or in ",
                          text)
        self.xserver.key(box, "Return")
        self.assertEqual(program.wait(), 1)
        self.assertEqual(program.calls(), [])

    def test_a_library_the_loader_cannot_take_is_named_with_what_it_is(self):
        for name, content, what in NOT_LOADABLE:
            with self.subTest(name):
                folder = self.folder()
                with open(os.path.join(folder, LIBRARY), "wb") as f:
                    f.write(content)
                program, window = self.start_program(library_dir=folder)
                self.xserver.click(window, *BUTTON_CENTRE)
                box, line, box_text = self.report(program, window)
                # Wine's trace of the box doubles each backslash.
                box_text = box_text.replace("\\\\", "\\")
                found = windows_path(os.path.join(program.program_dir, LIBRARY))
                for text in (line, box_text):
                    self.assertIn(f"; found {found}, {what}", text)
                    self.assertIn("(error 193)", text)
                    self.assertNotIn("%", text, "an insert left unfilled")
                self.xserver.key(box, "Return")
                self.assertEqual(program.wait(), 1)
                self.assertEqual(program.calls(), [])


if __name__ == "__main__":
    unittest.main()
