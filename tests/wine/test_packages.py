"""The Windows packages CPack made: the ZIP's layout, stripped programs, and the
NSIS installer installed silently under wine, its program run against the
simulator, installed again elsewhere, then uninstalled silently, leaving
nothing behind."""

import os
import shlex
import subprocess
import tempfile
import unittest
import zipfile

from test_panel import TITLE, all_six
from winesession import (START_TIMEOUT, WINEARCH, WineProgram, WineSessionTest, panel_lamps,
                         panel_readouts, read_shortcut, running)
from xsession import BUTTON_CENTRE, split_run, wait_until

PACKAGES = os.environ.get("LEDBLINKER_PACKAGES", "")
OBJDUMP = os.environ.get("LEDBLINKER_OBJDUMP", "objdump")
SYSTEM = "win64" if WINEARCH == "win64" else "win32"
NAME = f"ledblinker-0.1.0-{SYSTEM}"
# The README's pages and pictures, as the source holds them.
DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs")
ZIP_CONTENTS = {"ledblinker.exe", "README.md", "LICENSE.txt", "simulator/ledblinker.exe",
                "simulator/rakjov.dll", "simulator/README.txt", "simulator/ledblinker-sim.exe",
                "simulator/device-panel.exe", "simulator/nlohmann-json.txt",
                *("docs/" + name for name in os.listdir(DOCS))}
TARGET = "C:\\Apps\\ledblinker"
# Where it is installed again, over the first install.
MOVED_TARGET = "C:\\Moved\\ledblinker"
# Each Start-menu shortcut, and what it starts.
MENU_LINKS = {"ledblinker.lnk": "ledblinker.exe",
              "ledblinker (simulated device).lnk": "simulator\\ledblinker-sim.exe",
              "Uninstall.lnk": "Uninstall.exe"}
SIMULATED_ENTRY = "ledblinker (simulated device).lnk"
# What the simulated device's entry starts, by the launcher: none outlives
# Form1.
OURS = ("ledblinker-sim.exe", "ledblinker.exe", "device-panel.exe")
# The 32-bit installer writes the 32-bit view of the registry.
UNINSTALL_KEY = ("HKLM\\Software\\" + ("Wow6432Node\\" if SYSTEM == "win64" else "") +
                 "Microsoft\\Windows\\CurrentVersion\\Uninstall\\ledblinker")


def without_time_stamp(program):
    """The PE file with its COFF header's time stamp zeroed, and the optional
    header's checksum, which covers the time stamp."""
    header = int.from_bytes(program[0x3c:0x40], "little") + 4
    checksum = header + 20 + 64
    program = program[:header + 4] + bytes(4) + program[header + 8:]
    return program[:checksum] + bytes(4) + program[checksum + 4:]


class ZipTest(unittest.TestCase):
    def setUp(self):
        self.zip = zipfile.ZipFile(os.path.join(PACKAGES, NAME + ".zip"))
        self.addCleanup(self.zip.close)

    def test_layout(self):
        files = {n for n in self.zip.namelist() if not n.endswith("/")}
        self.assertEqual(files, {f"{NAME}/{f}" for f in ZIP_CONTENTS})
        # The simulator's folder holds a copy of the very same program, but
        # for the time stamp (and so the checksum) that stripping each copy
        # writes.
        self.assertEqual(without_time_stamp(self.zip.read(f"{NAME}/ledblinker.exe")),
                         without_time_stamp(self.zip.read(f"{NAME}/simulator/ledblinker.exe")))
        text = self.zip.read(f"{NAME}/simulator/README.txt").decode()
        self.assertIn("RAKJOV_SIM_TRACE", text)
        self.assertNotIn("\n", text.replace("\r\n", ""), "Notepad's line ends")

    def test_programs_are_stripped(self):
        folder = tempfile.TemporaryDirectory(prefix="ledblinker-zip-")
        self.addCleanup(folder.cleanup)
        self.zip.extractall(folder.name)
        for name in ("ledblinker.exe", "simulator/rakjov.dll", "simulator/ledblinker-sim.exe",
                     "simulator/device-panel.exe"):
            path = os.path.join(folder.name, NAME, name)
            symbols = subprocess.run([OBJDUMP, "-t", path], check=True, capture_output=True,
                                     text=True).stdout
            self.assertIn("no symbols", symbols, name)


class InstallerTest(WineSessionTest):
    # Room for Form1 and the panel beside it.
    screen = "1280x800"

    def reg_query(self):
        return subprocess.run(self.prefix.command("reg", "query", UNINSTALL_KEY),
                              env=self.prefix.env(), capture_output=True, text=True)

    def menu_folder(self):
        return os.path.join(self.prefix.path, "drive_c", "ProgramData", "Microsoft", "Windows",
                            "Start Menu", "Programs", "ledblinker")

    def folder(self, windows_path):
        return os.path.join(self.prefix.path, "drive_c", *windows_path.split("\\")[1:])

    def install(self, windows_target):
        """A silent install into windows_target, checked as a user finds it."""
        # /D comes last and unquoted, as NSIS wants it.
        self.prefix.run(os.path.join(PACKAGES, NAME + ".exe"), "/S", "/D=" + windows_target,
                        timeout=180)
        self.prefix.wait_for_server()
        target = self.folder(windows_target)
        installed = {os.path.relpath(os.path.join(d, f), target).replace(os.sep, "/")
                     for d, _, files in os.walk(target) for f in files}
        self.assertEqual(installed, ZIP_CONTENTS | {"Uninstall.exe"})
        self.assertEqual(set(os.listdir(self.menu_folder())), set(MENU_LINKS))
        for link, program in MENU_LINKS.items():
            with open(os.path.join(self.menu_folder(), link), "rb") as f:
                self.assertIn(f"{windows_target}\\{program}".encode(), f.read(), link)
        entry = self.reg_query()
        self.assertEqual(entry.returncode, 0, entry.stderr)
        self.assertIn("ledblinker 0.1.0", entry.stdout)
        self.assertIn(f"{windows_target}\\Uninstall.exe", entry.stdout)
        return target

    def start_the_simulated_device_entry(self, windows_target):
        """The simulated device's Start-menu entry, started as the shell starts
        it: its target with its arguments in its working folder. A press
        blinks the panel's lamps with the ticks; closing Form1 ends all."""
        target, arguments, working_folder = read_shortcut(
            os.path.join(self.menu_folder(), SIMULATED_ENTRY))
        simulator = f"{windows_target}\\simulator"
        self.assertEqual(target, f"{simulator}\\ledblinker-sim.exe")
        launcher = subprocess.Popen(self.prefix.command(target, *shlex.split(arguments)),
                                    env=self.prefix.env(), cwd=self.folder(working_folder),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: launcher.poll() is None and launcher.kill())

        def window(program, title):
            return wait_until(lambda: [w for pid in running(self.prefix, program)
                                       for w in self.xserver.find_windows(title, pid)],
                              START_TIMEOUT, what=title)[0]
        form1 = window(f"{simulator}\\ledblinker.exe", "Form1")
        panel = window(f"{simulator}\\device-panel.exe", TITLE)
        self.xserver.wait_until_drawn(form1)
        self.xserver.wait_until_drawn(panel)
        self.xserver.click(form1, *BUTTON_CENTRE)
        for lit, what in [(True, "the six lit"), (False, "the six dark"),
                          (True, "the six lit again")]:
            wait_until(lambda: {name: on for name, (on, _, _) in
                                panel_lamps(self.prefix).items()} == all_six(lit),
                       20, step=0.05, what=what)
        readouts = panel_readouts(self.prefix)
        self.assertEqual(readouts["Device"], "open")
        # In step with the trace's ticks, every 200 ms.
        self.assertAlmostEqual(float(readouts["Toggle period"].split()[0]), 200, delta=50)
        self.xserver.close_window(form1)
        self.assertEqual(launcher.wait(timeout=30), 0)
        left = {name: running(self.prefix, f"{simulator}\\{name}") for name in OURS}
        self.assertEqual(left, {name: [] for name in OURS})

    def test_install_run_install_elsewhere_and_uninstall(self):
        target = self.install(TARGET)

        program = WineProgram(self.xserver, self.prefix, in_place=True,
                              program=os.path.join(target, "simulator", "ledblinker.exe"))
        self.addCleanup(program.cleanup)
        window = self.xserver.wait_for_window("Form1", program.process.pid, 60)
        self.xserver.wait_until_drawn(window)
        self.xserver.click(window, *BUTTON_CENTRE)
        wait_until(lambda: [k for k, _ in split_run(program.calls(), live=True)].count("tick") >= 3,
                   20, what="three ticks")
        self.xserver.close_window(window)
        self.assertEqual(program.wait(), 0, program.errors())
        kinds = [kind for kind, _ in split_run(program.calls())]
        self.assertEqual(kinds, ["start"] + ["tick"] * (len(kinds) - 2) + ["close"])
        self.prefix.wait_for_server()

        self.start_the_simulated_device_entry(TARGET)
        self.prefix.wait_for_server()

        # Installed again elsewhere, the first install is gone whole.
        self.install(MOVED_TARGET)
        left = sorted(os.listdir(target)) if os.path.exists(target) else None
        self.assertIsNone(left, "left of the first install")

        # The uninstaller copies itself away, starts the copy and returns:
        # its end is the end of the prefix's last process.
        self.prefix.run(MOVED_TARGET + "\\Uninstall.exe", "/S")
        self.prefix.wait_for_server()
        self.assertNotEqual(self.reg_query().returncode, 0, "still in the installed programs")
        self.prefix.wait_for_server()
        drive = os.path.join(self.prefix.path, "drive_c")
        left = [os.path.relpath(os.path.join(d, n), drive) for d, dirs, files in os.walk(drive)
                for n in dirs + files if "ledblinker" in n.lower()]
        self.assertEqual(left, [])
        # The registry as the server wrote it when it ended.
        for hive in ("system.reg", "user.reg"):
            with open(os.path.join(self.prefix.path, hive), errors="replace") as f:
                self.assertEqual([line for line in f if "ledblinker" in line.lower()], [], hive)

if __name__ == "__main__":
    unittest.main()
