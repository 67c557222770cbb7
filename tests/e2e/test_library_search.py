"""ledblinker in Xvfb with LD_LIBRARY_PATH forms that make the loader search
the current directory, where a copy of the simulator is planted: it would
announce itself in the trace and in the program's memory map. The program
refuses the search and says why; an absolute path works as before."""

import os
import shutil
import sys
import tempfile
import unittest

from xsession import BUTTON_CENTRE, PROGRAM, SIM_DIR, XSessionTest, split_run, wait_until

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

# Absolute entries that are the current directory under another name: "CWD"
# is the current directory, which holds a link "here" to itself.
UNDER_ANOTHER_NAME = [
    ("/proc/self/cwd", ['"/proc/self/cwd"']),
    ("SIM:CWD/here", ['"CWD/here"']),
    ("/proc/self/cwd/lib/..:CWD/here/", ['"/proc/self/cwd/lib/..", "CWD/here/"']),
]


# Starts the program given with this environment and LD_LIBRARY_PATH once for
# each value given after it, by a real execve: the environment is then as a
# crafted envp leaves it, with the name more than once, which no shell or
# Python mapping makes. The process stays the same, so its pid is the program's.
EXECVE_WITH_SETTINGS = r"""
import ctypes, os, sys
program, settings = sys.argv[1].encode(), sys.argv[2:]
env = [f"{k}={v}".encode() for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"]
env += [f"LD_LIBRARY_PATH={value}".encode() for value in settings]
libc = ctypes.CDLL(None, use_errno=True)
libc.execve(program, (ctypes.c_char_p * 2)(program, None),
            (ctypes.c_char_p * (len(env) + 1))(*env, None))
sys.exit("execve: " + os.strerror(ctypes.get_errno()))
"""

# Two settings in one environment: glibc's loader reads the last, getenv the
# first; either order with a relative entry is refused.
TWO_SETTINGS_REFUSED = [("SIM", ":"), (":", "SIM"), ("SIM", "/opt/x:lib")]
SEVERAL_SETTINGS = "the environment holds LD_LIBRARY_PATH 2 times"


class LibrarySearchTest(XSessionTest):
    def setUp(self):
        # The planted copies: in the current directory and in lib under it.
        self.cwd = os.path.realpath(tempfile.mkdtemp(prefix="ledblinker-cwd-"))
        self.addCleanup(shutil.rmtree, self.cwd, True)
        os.mkdir(os.path.join(self.cwd, "lib"))
        for place in (self.cwd, os.path.join(self.cwd, "lib")):
            shutil.copy(os.path.join(SIM_DIR, "librakjov.so"), place)
        os.symlink(".", os.path.join(self.cwd, "here"))

    def start(self, library_path):
        return self.start_program(library_dir=library_path.replace("SIM", SIM_DIR), cwd=self.cwd)

    def start_with_settings(self, *settings):
        settings = [value.replace("SIM", SIM_DIR) for value in settings]
        command = (sys.executable, "-c", EXECVE_WITH_SETTINGS, PROGRAM, *settings)
        program, window = self.start_program(library_dir="", cwd=self.cwd, command=command)
        with open(f"/proc/{program.process.pid}/environ", "rb") as environ:
            held = [entry.decode() for entry in environ.read().split(b"\0")
                    if entry.startswith(b"LD_LIBRARY_PATH=")]
        self.assertEqual(held, [f"LD_LIBRARY_PATH={value}" for value in settings])
        return program, window

    def assert_refused(self, program, window, *naming):
        """The press brings the run-time error of a refused search, naming
        these, and the planted copies announce nothing."""
        self.xserver.click(window, *BUTTON_CENTRE)
        wait_until(lambda: self.xserver.find_windows("ledblinker", program.process.pid)
                   or program.calls(), what="the error box or a call")
        self.assertEqual(program.calls(), [], "the planted copy announced itself")
        self.assertEqual(program.loaded_libraries(), [])
        box = self.xserver.wait_for_window("ledblinker", program.process.pid)
        errors = program.errors()
        self.assertIn("ledblinker: run-time error: cannot load device library "
                      "librakjov.so: not searched, since LD_LIBRARY_PATH holds", errors)
        for text in naming:
            self.assertIn(text, errors)
        self.xserver.key(box, "Return")
        self.assertEqual(program.wait(), 1)
        self.assertEqual(program.calls(), [], "the planted copy announced itself")

    def assert_loads_the_simulator(self, program, window):
        self.xserver.click(window, *BUTTON_CENTRE)
        wait_until(lambda: any(c["call"] == "SetDataBit" for c in program.calls()),
                   what="the first tick")
        self.assertEqual(program.loaded_libraries(), [os.path.join(SIM_DIR, "librakjov.so")])
        self.xserver.close_window(window)
        self.assertEqual(program.wait(), 0, program.errors())
        self.assertEqual([kind for kind, _ in split_run(program.calls())][-1], "close")

    def test_a_search_path_with_a_relative_entry_is_refused(self):
        for library_path, entries in REFUSED:
            with self.subTest(library_path):
                self.assert_refused(*self.start(library_path), *entries)

    def test_a_search_path_entry_that_is_the_current_directory_under_another_name_is_refused(
            self):
        for library_path, entries in UNDER_ANOTHER_NAME:
            with self.subTest(library_path):
                program, window = self.start(library_path.replace("CWD", self.cwd))
                self.assert_refused(program, window, "under another name",
                                    f"the current directory ({self.cwd})",
                                    *[entry.replace("CWD", self.cwd) for entry in entries])

    def test_an_absolute_search_path_loads_the_library_there(self):
        self.assert_loads_the_simulator(*self.start("/opt/x:SIM"))

    def test_two_settings_with_a_relative_entry_in_either_are_refused(self):
        for settings in TWO_SETTINGS_REFUSED:
            with self.subTest(settings):
                self.assert_refused(*self.start_with_settings(*settings), SEVERAL_SETTINGS)

    def test_two_absolute_settings_load_the_library_where_the_loader_looks(self):
        self.assert_loads_the_simulator(*self.start_with_settings("/opt/x", "SIM"))

        # The loader reads the last: the error says that there were two.
        program, window = self.start_with_settings("SIM", "/opt/x")
        self.xserver.click(window, *BUTTON_CENTRE)
        box = self.xserver.wait_for_window("ledblinker", program.process.pid)
        self.assertIn("cannot open shared object file", program.errors())
        self.assertIn(SEVERAL_SETTINGS, program.errors())
        self.xserver.key(box, "Return")
        self.assertEqual(program.wait(), 1)

if __name__ == "__main__":
    unittest.main()
