"""device-panel's command line, with no display: help, version, usage errors
and a plain word when there is no display to open."""

import os
import re
import subprocess
import unittest

PANEL = os.environ.get("DEVICE_PANEL", "device-panel")
USAGE = "usage: device-panel [--help | --version] [--at X,Y] [--beside PID] TRACE-FILE\n"
VERSION = re.compile(r"device-panel \d+\.\d+\.\d+\n"
                     r"Copyright \(c\) 2026 The ledblinker authors\n"
                     r"License MIT: see the LICENSE file "
                     r"\(/usr/share/doc/ledblinker/copyright when installed\)\.\n\Z")


def run(*args, **env):
    clean = {k: v for k, v in os.environ.items()
             if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    clean.update(env)
    return subprocess.run([PANEL, *args], env=clean, capture_output=True, text=True, timeout=20)


class CommandLineTest(unittest.TestCase):
    def test_help_and_version_go_to_standard_output(self):
        for args, expected in ((["--help"], USAGE), (["-h"], USAGE),
                               (["--version"], VERSION), (["-v"], VERSION),
                               (["--help", "trace"], USAGE), (["trace", "--version"], VERSION)):
            with self.subTest(args=args):
                done = run(*args)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                if isinstance(expected, str):
                    self.assertTrue(done.stdout.startswith(expected), done.stdout)
                    self.assertIn("--version", done.stdout)
                    self.assertIn("--at X,Y", done.stdout)
                    self.assertIn("--beside PID", done.stdout)
                else:
                    self.assertRegex(done.stdout, expected)

    def test_a_wrong_command_line_is_named_with_the_usage_and_status_2(self):
        for args, named in (([], "no trace file given"),
                            (["a", "b"], "one trace file only; also given: b"),
                            (["--bogus", "a"], "unknown option --bogus"),
                            (["-x"], "unknown option -x"),
                            (["--help=yes"], "unknown option --help=yes"),
                            ([""], "the trace file's name is empty"),
                            (["--", ""], "the trace file's name is empty"),
                            (["--at"], "--at needs a place, X,Y"),
                            *((["--at", place, "a"], "--at takes a place X,Y in whole pixels; "
                                                     f"given: {place}")
                              for place in ("", "1", "1,", ",2", "1,2,3", "x,2", "1.5,2",
                                            "+1,2", "1, 2", "99999999999,0")),
                            (["--at=1;2", "a"], "--at takes a place X,Y in whole pixels; "
                                                "given: 1;2"),
                            (["--beside"], "--beside needs a process id"),
                            *((["--beside", pid, "a"], f"--beside takes a process id; given: {pid}")
                              for pid in ("", "0", "-5", "+5", "5x", "1.5", " 5",
                                          "99999999999999999999")),
                            (["--beside=x", "a"], "--beside takes a process id; given: x")):
            with self.subTest(args=args):
                done = run(*args)
                self.assertEqual((done.returncode, done.stdout), (2, ""))
                self.assertEqual(done.stderr, f"device-panel: {named}\n{USAGE}")

    def test_without_a_display_it_says_so_and_ends_with_status_2(self):
        no_display = "device-panel: no display: neither DISPLAY nor WAYLAND_DISPLAY is set\n"
        for args, env, said in (
                (["trace"], {}, no_display),
                (["--", "--help"], {}, no_display),  # a file of that name
                (["--at", "336,0", "trace"], {}, no_display),
                (["--at=-1920,-8", "trace"], {}, no_display),
                (["--beside", "4711", "trace"], {}, no_display),
                (["trace"], {"QT_QPA_PLATFORM": "xcb"}, no_display),
                (["trace"], {"DISPLAY": ":4711"}, "device-panel: cannot open the display :4711\n"),
        ):
            with self.subTest(args=args, env=env):
                done = run(*args, **env)
                self.assertEqual((done.returncode, done.stdout), (2, ""))
                self.assertTrue(done.stderr.endswith(said), done.stderr)
                self.assertNotIn("Aborted", done.stderr)


if __name__ == "__main__":
    unittest.main()
