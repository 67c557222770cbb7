"""ledblinker in Xvfb with LD_LIBRARY_PATH forms that make the loader search
the current directory, where a copy of the simulator is planted: it would
announce itself in the trace and in the program's memory map. The program
refuses the search and says why; an absolute path works as before."""

import os
import shutil
import tempfile
import unittest

from xsession import BUTTON_CENTRE, SIM_DIR, XSessionTest, split_run, wait_until

# (LD_LIBRARY_PATH, the entries the error names); "SIM" is the simulator's
# folder, an absolute entry.
REFUSED = [
    ("SIM:", ['""']),
    (":", ['"", ""']),
    (":SIM", ['""']),
    ("/opt/x::SIM", ['""']),
    ("SIM;", ['""']),
    (".", ['"."']),
    ("lib", ['"lib"']),
    ("/opt/x:./lib", ['"./lib"']),
]


class LibrarySearchTest(XSessionTest):
    def setUp(self):
        # The planted copies: in the current directory and in lib under it.
        self.cwd = tempfile.mkdtemp(prefix="ledblinker-cwd-")
        self.addCleanup(shutil.rmtree, self.cwd, True)
        os.mkdir(os.path.join(self.cwd, "lib"))
        for place in (self.cwd, os.path.join(self.cwd, "lib")):
            shutil.copy(os.path.join(SIM_DIR, "librakjov.so"), place)

    def start(self, library_path):
        return self.start_program(library_dir=library_path.replace("SIM", SIM_DIR), cwd=self.cwd)

    def test_a_search_path_with_a_relative_entry_is_refused(self):
        for library_path, entries in REFUSED:
            with self.subTest(library_path):
                program, window = self.start(library_path)
                self.xserver.click(window, *BUTTON_CENTRE)
                box = self.xserver.wait_for_window("ledblinker", program.process.pid)
                self.assertEqual(program.loaded_libraries(), [])
                errors = program.errors()
                self.assertIn("ledblinker: run-time error: cannot load device library "
                              "librakjov.so: not searched, since LD_LIBRARY_PATH holds", errors)
                for entry in entries:
                    self.assertIn(entry, errors)
                self.xserver.key(box, "Return")
                self.assertEqual(program.wait(), 1)
                self.assertEqual(program.calls(), [], "the planted copy announced itself")

    def test_an_absolute_search_path_loads_the_library_there(self):
        program, window = self.start("/opt/x:SIM")
        self.xserver.click(window, *BUTTON_CENTRE)
        wait_until(lambda: any(c["call"] == "SetDataBit" for c in program.calls()),
                   what="the first tick")
        self.assertEqual(program.loaded_libraries(), [os.path.join(SIM_DIR, "librakjov.so")])
        self.xserver.close_window(window)
        self.assertEqual(program.wait(), 0, program.errors())
        self.assertEqual([kind for kind, _ in split_run(program.calls())][-1], "close")


if __name__ == "__main__":
    unittest.main()
