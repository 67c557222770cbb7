"""ledblinker's command line, as its siblings': --help and --version on
standard output with exit status 0, anything else named with the usage on
standard error and status 2, all before a display is looked for. --version
names the device library that the search finds, neither loading it nor
calling into it."""

import os
import shutil
import subprocess
import tempfile
import unittest

from commandline import COMMAND_LINES
from xsession import PROGRAM, SIM_DIR

def without_display(env):
    return {k: v for k, v in env.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LD_LIBRARY_PATH")}


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.folder = os.path.realpath(tempfile.mkdtemp(prefix="ledblinker-cli-"))
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.trace = os.path.join(self.folder, "calls.trace")
        self.env = without_display(os.environ)
        self.env["RAKJOV_SIM_TRACE"] = self.trace

    def run_program(self, *args, library_path=None):
        env = dict(self.env)
        if library_path is not None:
            env["LD_LIBRARY_PATH"] = library_path
        return subprocess.run([PROGRAM, *args], env=env, cwd=self.folder, capture_output=True,
                              text=True, timeout=30)

    def test_the_command_line_is_answered_without_a_display(self):
        for args, status, out, err in COMMAND_LINES:
            with self.subTest(args):
                result = self.run_program(*args)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertTrue(result.stdout.startswith(out), result.stdout)
                self.assertEqual(result.stderr, err)
                if status != 0:
                    self.assertEqual(result.stdout, "")
        help_text = self.run_program("--help").stdout
        for word in ("--version", "Exit status", "librakjov.so", "LD_LIBRARY_PATH"):
            self.assertIn(word, help_text)

    def test_the_version_names_the_library_the_search_finds_and_loads_none(self):
        # A copy of another ELF class, which the loader passes over.
        foreign = os.path.join(self.folder, "class")
        os.mkdir(foreign)
        with open(os.path.join(SIM_DIR, "librakjov.so"), "rb") as f:
            content = bytearray(f.read())
        content[4] = 1  # EI_CLASS: ELFCLASS32
        with open(os.path.join(foreign, "librakjov.so"), "wb") as f:
            f.write(content)
        simulator = os.path.join(SIM_DIR, "librakjov.so")
        # (LD_LIBRARY_PATH, what the line says after "Device library: ")
        cases = [
            (SIM_DIR, f"{simulator}, found in a folder of LD_LIBRARY_PATH\n"),
            (f"{foreign}:{SIM_DIR}",
             f"{simulator}, found in a folder of LD_LIBRARY_PATH; the loader passes over "
             f"{foreign}/librakjov.so: wrong ELF class: ELFCLASS32 (this program is "
             "ELFCLASS64)\n"),
            (None, "none found: librakjov.so is neither in the loader's cache nor in a system "
                   "library folder, and LD_LIBRARY_PATH is not set\n"),
            ("/opt/x", "none found: librakjov.so is in no folder of LD_LIBRARY_PATH, nor in the "
                       "loader's cache or a system library folder\n"),
            (f"{SIM_DIR}:", 'none: not searched, since LD_LIBRARY_PATH holds the entry "", '),
            ("/proc/self/cwd", 'none: not searched, since LD_LIBRARY_PATH holds the entry '
                               f'"/proc/self/cwd", which the loader searches as the current '
                               f'directory ({self.folder}) under another name'),
        ]
        for library_path, said in cases:
            with self.subTest(library_path):
                env = dict(self.env, LD_DEBUG="files")
                if library_path is not None:
                    env["LD_LIBRARY_PATH"] = library_path
                result = subprocess.run([PROGRAM, "--version"], env=env, cwd=self.folder,
                                        capture_output=True, text=True, timeout=30)
                self.assertEqual(result.returncode, 0, result.stderr)
                line = result.stdout.splitlines(keepends=True)[-1]
                self.assertTrue(line.startswith("Device library: " + said), line)
                # The loader's own account: it never opened the library.
                self.assertNotIn("librakjov", result.stderr)
                self.assertFalse(os.path.exists(self.trace), "a call was made")


if __name__ == "__main__":
    unittest.main()
