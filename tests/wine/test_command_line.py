"""ledblinker.exe's command line under wine: the answers of the Linux
program on the standard streams it was given, in a message box when it was
started with none and no console (as the shell starts a program of the window
subsystem), with the exit status that start /wait gives. --version names the
rakjov.dll that the program's safe search finds now, none loaded, and where
the maker's goes: beside the program or in the system folder of its bitness,
with an administrator for an installed copy."""

import os
import shutil
import subprocess
import tempfile
import unittest

from commandline import COMMAND_LINES
from test_dll_search import simulator_for
from winesession import (LIBRARY, PROGRAM_EXE, SIM_DIR, START_TIMEOUT,
                         WINEARCH, WineSessionTest, windows_path)

PROGRAM_NAME = "ledblinker.exe"
# The program's bitness, as the build's prefix runs it.
BITS = 32 if WINEARCH == "win32" else 64


class CommandLineTest(WineSessionTest):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ledblinker-wine-cli-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.trace = os.path.join(self.folder, "calls.trace")

    def drive_c(self, *parts):
        return os.path.join(self.prefix.path, "drive_c", *parts)

    def copy_program(self, folder, dll=None):
        """A copy of the program in folder, with dll beside it (its bytes)."""
        os.makedirs(folder, exist_ok=True)
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copy(PROGRAM_EXE, os.path.join(folder, PROGRAM_NAME))
        if dll is not None:
            with open(os.path.join(folder, LIBRARY), "wb") as f:
                f.write(dll)
        return os.path.join(folder, PROGRAM_NAME)

    def device_library_line(self, program):
        env = self.prefix.env()
        env["RAKJOV_SIM_TRACE"] = windows_path(self.trace)
        result = subprocess.run(self.prefix.command(program, "--version"), env=env,
                                capture_output=True, text=True, timeout=START_TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertFalse(os.path.exists(self.trace), "a call was made")
        return result.stdout.splitlines()[-1]

    def where_it_goes(self, system, system_name):
        on_64 = " on 64-bit Windows" if system_name == "SysWOW64" else ""
        return (f"put the maker's {BITS}-bit {LIBRARY} beside {PROGRAM_NAME} or in "
                f"{system_name}, the system folder of {BITS}-bit programs{on_64} ({system}); "
                f"copying into {system_name} needs an administrator")

    def test_the_command_line_on_the_standard_streams(self):
        for args, status, out, err in COMMAND_LINES:
            with self.subTest(args):
                result = subprocess.run(self.prefix.command(PROGRAM_EXE, *args),
                                        env=self.prefix.env(), capture_output=True, text=True,
                                        timeout=START_TIMEOUT)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertTrue(result.stdout.startswith(out), result.stdout)
                self.assertEqual(result.stderr, err)
        help_text = self.prefix.run(PROGRAM_EXE, "--help")
        for word in ("--version", "Exit status", LIBRARY, PROGRAM_NAME):
            self.assertIn(word, help_text)

    def test_without_a_console_the_answer_is_a_box_and_start_wait_gets_the_status(self):
        for args, status, said in ((["--help"], 0, "usage: ledblinker [--help | --version]"),
                                   (["--bogus"], 2, "ledblinker: unknown option --bogus"),
                                   (["--version"], 0, "ledblinker ")):
            with self.subTest(args):
                process, window, text = self.answer_in_a_box("ledblinker", PROGRAM_EXE, *args)
                self.assertTrue(text.startswith(said), text)
                self.xserver.key(window, "Return")
                self.assertEqual(process.wait(timeout=START_TIMEOUT), status)

    def test_the_version_names_the_dll_the_search_finds_and_where_the_makers_goes(self):
        with open(os.path.join(SIM_DIR, LIBRARY), "rb") as f:
            simulator = f.read()
        other = simulator_for(0x8664 if BITS == 32 else 0x14c)
        system = self.prefix.run("cmd", "/c", "echo %SystemRoot%").strip() + "\\system32"
        where = self.where_it_goes(system, "System32")
        installed = self.drive_c("Program Files", "ledblinker")
        # (the folder of the copy, the DLL beside it, what the line says)
        beside = os.path.join(self.folder, "beside")
        none = os.path.join(self.folder, "none")
        foreign = os.path.join(self.folder, "foreign")
        cases = [
            (beside, simulator,
             f"{windows_path(beside)}\\{LIBRARY}, beside {PROGRAM_NAME}"),
            (none, None,
             f"none found: {LIBRARY} is neither beside {PROGRAM_NAME} ({windows_path(none)}) "
             f"nor in the system folder ({system}); {where}"),
            (foreign, other,
             f"{windows_path(foreign)}\\{LIBRARY}, beside {PROGRAM_NAME}, which the loader "
             f"cannot take: a {96 - BITS}-bit DLL; this is the {BITS}-bit program; none other "
             f"found; {where}"),
            (installed, None,
             f"none found: {LIBRARY} is neither beside {PROGRAM_NAME} "
             f"(C:\\Program Files\\ledblinker) nor in the system folder ({system}); {where}, "
             "and so does copying into C:\\Program Files\\ledblinker, the folder of this copy "
             "installed under C:\\Program Files"),
        ]
        for folder, dll, said in cases:
            with self.subTest(folder):
                line = self.device_library_line(self.copy_program(folder, dll))
                self.assertEqual(line, "Device library: " + said)


@unittest.skipUnless(WINEARCH == "win32", "the 32-bit program alone runs on 64-bit Windows")
class Wow64CommandLineTest(CommandLineTest):
    """The 32-bit program on 64-bit Windows, where its system folder is
    SysWOW64 and an installed copy is under Program Files (x86)."""

    arch = "win64"

    def test_the_version_names_the_dll_the_search_finds_and_where_the_makers_goes(self):
        root = self.prefix.run("cmd", "/c", "echo %SystemRoot%").strip()
        where = self.where_it_goes(root + "\\syswow64", "SysWOW64")
        installed = self.drive_c("Program Files (x86)", "ledblinker")
        line = self.device_library_line(self.copy_program(installed))
        self.assertEqual(
            line, f"Device library: none found: {LIBRARY} is neither beside {PROGRAM_NAME} "
                  f"(C:\\Program Files (x86)\\ledblinker) nor in the system folder "
                  f"({root}\\system32); {where}, and so does copying into "
                  "C:\\Program Files (x86)\\ledblinker, the folder of this copy installed under "
                  "C:\\Program Files (x86)")


if __name__ == "__main__":
    unittest.main()
