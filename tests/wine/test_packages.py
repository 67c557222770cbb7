"""The Windows packages CPack made: the ZIP's layout, stripped programs, the
installer's version information, and the NSIS installer under wine: installed
silently, its program run against the simulator, installed again elsewhere and
over an earlier install's registry entry, uninstalled silently (also while its
programs run), leaving nothing of its own behind."""

import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from test_panel import TITLE, lamps_follow, toggle_period
from winesession import (LIBRARY, START_TIMEOUT, WINEARCH, WineProgram, WineSessionTest, commands,
                         panel_lamps, panel_readouts, panel_trace, read_shortcut, running,
                         wait_for_program_window, windows_path)
from xsession import (BOX_DIR, BUTTON_CENTRE, SIM_DIR, START_CALLS, held_at_a_tick, signature,
                      split_run, traced_calls, wait_for_ticks, wait_until)

PACKAGES = os.environ.get("LEDBLINKER_PACKAGES", "")
OBJDUMP = os.environ.get("LEDBLINKER_OBJDUMP", "objdump")
WINDRES = os.environ.get("LEDBLINKER_WINDRES", "windres")
SYSTEM = "win64" if WINEARCH == "win64" else "win32"
BITS = "64-bit" if SYSTEM == "win64" else "32-bit"
VERSION = "0.1.0"
VENDOR = "The ledblinker authors"
NAME = f"ledblinker-{VERSION}-{SYSTEM}"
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
# The installed programs' entry, and the vendor's key that holds the folder.
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ledblinker"
PRODUCT_KEY = f"HKLM\\Software\\{VENDOR}\\ledblinker"
# The registry's views as reg.exe takes them: the install's own (the 64-bit
# view for the 64-bit install), and on 64-bit Windows the 32-bit one, where
# 32-bit programs' keys go.
OWN_VIEW = "/reg:64" if SYSTEM == "win64" else "/reg:32"
VIEWS = ["/reg:64", "/reg:32"] if SYSTEM == "win64" else ["/reg:32"]
# Where wine keeps what is to be removed at the next start of the system.
PENDING = re.compile(r'^"PendingFileRenameOperations"=str\(7\):"(.*)"$', re.M)


def without_time_stamp(program):
    """The PE file with its COFF header's time stamp zeroed, and the optional
    header's checksum, which covers the time stamp."""
    header = int.from_bytes(program[0x3c:0x40], "little") + 4
    checksum = header + 20 + 64
    program = program[:header + 4] + bytes(4) + program[header + 8:]
    return program[:checksum] + bytes(4) + program[checksum + 4:]


def files_under(folder):
    """Every file under folder, by its path from there with forward slashes."""
    return {os.path.relpath(os.path.join(d, f), folder).replace(os.sep, "/")
            for d, _, files in os.walk(folder) for f in files}


def windows_command(line):
    """A command line as Windows splits it, for the quoted programs and plain
    options of an uninstaller's command."""
    return [word.strip('"') for word in shlex.split(line, posix=False)]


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


class InstallerFileTest(unittest.TestCase):
    def test_carries_version_information(self):
        """What the file's Properties show, read back from its resources."""
        resources = subprocess.run([WINDRES, "-i", os.path.join(PACKAGES, NAME + ".exe"),
                                    "-O", "rc"], check=True, capture_output=True,
                                   text=True).stdout
        numbers = dict(re.findall(r"^ (FILEVERSION|PRODUCTVERSION) (.*)$", resources, re.M))
        self.assertEqual(numbers, {"FILEVERSION": "0, 1, 0, 0", "PRODUCTVERSION": "0, 1, 0, 0"})
        strings = dict(re.findall(r'VALUE "(\w+)", "([^"]*)"', resources))
        self.assertEqual(strings, {
            "CompanyName": VENDOR,
            "FileDescription": f"ledblinker {VERSION} installer ({BITS})",
            "FileVersion": VERSION,
            "LegalCopyright": f"Copyright (c) 2026 {VENDOR}",
            "OriginalFilename": NAME + ".exe",
            "ProductName": "ledblinker",
            "ProductVersion": VERSION})


class InstallerTest(WineSessionTest):
    # Room for Form1 and the panel beside it.
    screen = "1280x800"

    def registry_values(self, key, view=OWN_VIEW):
        """A key's values in a view of the registry, {name: value} with a
        DWORD as a number; None when there is no such key."""
        result = subprocess.run(self.prefix.command("reg", "query", key, view),
                                env=self.prefix.env(), capture_output=True, text=True)
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.splitlines():
            if line.startswith("    "):
                name, kind, *value = line.strip().split("    ")
                value = value[0] if value else ""
                values[name] = int(value, 16) if kind == "REG_DWORD" else value
        return values

    def entries(self):
        """The installed programs' entries of ours, by the view each is in."""
        return {view: values for view in VIEWS
                if (values := self.registry_values(UNINSTALL_KEY, view)) is not None}

    def menu_folder(self):
        return os.path.join(self.prefix.path, "drive_c", "ProgramData", "Microsoft", "Windows",
                            "Start Menu", "Programs", "ledblinker")

    def folder(self, windows_path):
        return os.path.join(self.prefix.path, "drive_c", *windows_path.split("\\")[1:])

    def install(self, windows_target, others=None):
        """A silent install into windows_target, checked as a user finds it;
        others: the entries expected in other views, of other installs."""
        # /D comes last and unquoted, as NSIS wants it.
        self.prefix.run(os.path.join(PACKAGES, NAME + ".exe"), "/S", "/D=" + windows_target,
                        timeout=180)
        self.prefix.wait_for_server()
        target = self.folder(windows_target)
        installed = files_under(target)
        self.assertEqual(installed, ZIP_CONTENTS | {"Uninstall.exe"})
        self.assertEqual(set(os.listdir(self.menu_folder())), set(MENU_LINKS))
        for link, program in MENU_LINKS.items():
            with open(os.path.join(self.menu_folder(), link), "rb") as f:
                self.assertIn(f"{windows_target}\\{program}".encode(), f.read(), link)
        # One entry, in the view of the install's bitness.
        entries = self.entries()
        entry = entries.pop(OWN_VIEW)
        self.assertEqual(entries, others or {})
        estimated_size = entry.pop("EstimatedSize", None)
        uninstaller = f"{windows_target}\\Uninstall.exe"
        self.assertEqual(entry, {
            "DisplayName": f"ledblinker {VERSION} ({BITS})",
            "DisplayVersion": VERSION,
            "Publisher": VENDOR,
            "DisplayIcon": f"{windows_target}\\ledblinker.exe",
            "InstallLocation": windows_target,
            "UninstallString": f'"{uninstaller}"',
            "QuietUninstallString": f'"{uninstaller}" /S',
            "NoModify": 1,
            "NoRepair": 1})
        size = sum(os.path.getsize(os.path.join(target, f)) for f in installed)
        # In KiB, as the installer's count of what it wrote rounds it.
        self.assertIsNotNone(estimated_size, "EstimatedSize")
        self.assertAlmostEqual(estimated_size, size / 1024, delta=len(installed))
        self.assertEqual(self.registry_values(PRODUCT_KEY),
                         {"(Default)": windows_target, "Start Menu Folder": "ledblinker"})
        return target

    def uninstall(self):
        """The quiet uninstall the entry gives, run as the system runs it, to
        its end: the uninstaller copies itself away, starts the copy and
        returns."""
        entry = self.entries()[OWN_VIEW]
        self.prefix.run(*windows_command(entry["QuietUninstallString"]))
        wait_until(lambda: not [c for _, c in commands(self.prefix) if "\\~nsu" in c[0]],
                   START_TIMEOUT, what="the uninstaller's end")
        self.assertEqual(self.entries(), {}, "still in the installed programs")
        self.assertIsNone(self.registry_values(PRODUCT_KEY))
        self.assertFalse(os.path.exists(self.menu_folder()), "the Start menu's folder")

    def pending_removals(self):
        """What is to be removed at the next start of the system, as the
        registry held it when the server ended: Windows paths."""
        with open(os.path.join(self.prefix.path, "system.reg"), errors="replace") as f:
            pending = PENDING.findall(f.read())
        # Each a source and a target, empty for a removal; nulls between.
        text = re.sub(r"\\(.)", lambda m: "\0" if m[1] == "0" else m[1], "".join(pending))
        return [name.removeprefix("\\??\\") for name in text.split("\0") if name]

    def assert_nothing_left(self):
        drive = os.path.join(self.prefix.path, "drive_c")
        left = [os.path.relpath(os.path.join(d, n), drive) for d, dirs, files in os.walk(drive)
                for n in dirs + files if "ledblinker" in n.lower()]
        self.assertEqual(left, [])
        # The registry as the server wrote it when it ended.
        for hive in ("system.reg", "user.reg"):
            with open(os.path.join(self.prefix.path, hive), errors="replace") as f:
                self.assertEqual([line for line in f if "ledblinker" in line.lower()], [], hive)

    def start_the_simulated_device_entry(self, windows_target, extra_env=None):
        """The simulated device's Start-menu entry, started as the shell starts
        it: its target with its arguments in its working folder, once a press
        blinks the panel's lamps with the ticks. The launcher, and Form1."""
        target, arguments, working_folder = read_shortcut(
            os.path.join(self.menu_folder(), SIMULATED_ENTRY))
        simulator = f"{windows_target}\\simulator"
        self.assertEqual(target, f"{simulator}\\ledblinker-sim.exe")
        launcher = subprocess.Popen(self.prefix.command(target, *shlex.split(arguments)),
                                    env=self.prefix.env(dict(os.environ, **(extra_env or {}))),
                                    cwd=self.folder(working_folder),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: launcher.poll() is None and launcher.kill())

        form1 = wait_for_program_window(self.xserver, self.prefix, f"{simulator}\\ledblinker.exe",
                                        "Form1")
        panel = wait_for_program_window(self.xserver, self.prefix,
                                        f"{simulator}\\device-panel.exe", TITLE)
        self.xserver.wait_until_drawn(form1)
        self.xserver.wait_until_drawn(panel)
        self.xserver.click(form1, *BUTTON_CENTRE)
        pid = running(self.prefix, f"{simulator}\\ledblinker.exe")[0]
        panel_pid = running(self.prefix, f"{simulator}\\device-panel.exe")[0]
        trace = panel_trace(self.prefix, panel_pid)
        lamps_follow(pid, lambda: traced_calls(trace),
                     lambda expected, what: wait_until(
                         lambda: {name: on for name, (on, _, _) in
                                  panel_lamps(self.prefix).items()} == expected,
                         step=0.05, what=what))
        # In step with the trace's ticks: held at one, the panel comes to
        # rest on its toggle period.
        with held_at_a_tick(pid, lambda: traced_calls(trace), 0) as calls:
            wait_until(lambda: panel_readouts(self.prefix)["Toggle period"] ==
                       toggle_period(calls), what="the trace's toggle period")
        self.assertEqual(panel_readouts(self.prefix)["Device"], "open")
        return launcher, form1

    def assert_none_of_ours_runs(self, windows_target):
        simulator = f"{windows_target}\\simulator"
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
        wait_for_ticks(program, 3)
        self.xserver.close_window(window)
        self.assertEqual(program.wait(), 0, program.errors())
        kinds = [kind for kind, _ in split_run(program.calls())]
        self.assertEqual(kinds, ["start"] + ["tick"] * (len(kinds) - 2) + ["close"])
        self.prefix.wait_for_server()

        launcher, form1 = self.start_the_simulated_device_entry(TARGET)
        self.xserver.close_window(form1)
        self.assertEqual(launcher.wait(timeout=30), 0)
        self.assert_none_of_ours_runs(TARGET)
        self.prefix.wait_for_server()

        # Installed again elsewhere, the first install is gone whole.
        self.install(MOVED_TARGET)
        left = sorted(os.listdir(target)) if os.path.exists(target) else None
        self.assertIsNone(left, "left of the first install")

        self.uninstall()
        self.prefix.wait_for_server()
        self.assert_nothing_left()

    def test_uninstall_while_the_simulated_device_runs(self):
        """The launcher, the program and the panel, asked to close as a user
        closes them, end before the uninstaller removes what it installed; a
        rakjov.dll the user put beside ledblinker.exe is theirs and stays."""
        target = self.install(TARGET)
        shutil.copy(os.path.join(SIM_DIR, LIBRARY), target)
        trace = os.path.join(tempfile.mkdtemp(prefix="ledblinker-wine-trace-"), "calls.trace")
        self.addCleanup(shutil.rmtree, os.path.dirname(trace))
        launcher, _ = self.start_the_simulated_device_entry(
            TARGET, {"RAKJOV_SIM_TRACE": windows_path(trace)})

        self.uninstall()
        wait_until(lambda: launcher.poll() is not None, START_TIMEOUT, what="the launcher's end")
        self.assertEqual(launcher.returncode, 0)
        self.assert_none_of_ours_runs(TARGET)
        # The program closed as on a user's close: the device too.
        with open(trace) as f:
            self.assertIn('"call":"CloseJovDevice"', f.readlines()[-1])
        self.prefix.wait_for_server()
        self.assertEqual(files_under(target), {LIBRARY})
        # Removed at once, none left for the next start of the system.
        ours = {f"{TARGET}\\{f}".replace("/", "\\").lower()
                for f in ZIP_CONTENTS | {"Uninstall.exe"}}
        self.assertEqual(ours & {p.lower() for p in self.pending_removals()}, set())
        shutil.rmtree(target)
        self.assert_nothing_left()

    def test_uninstall_while_a_library_box_is_up(self):
        """The installed program waiting on its library's box closes only once
        the box is dismissed: the uninstaller waits a few seconds, removes
        what it can and marks the rest for removal at the next start of the
        system. The user's library beside the program stays."""
        target = self.install(TARGET)
        # The user's library: a box in its first call, the simulator behind it.
        shutil.copy(os.path.join(BOX_DIR, LIBRARY), target)
        os.mkdir(os.path.join(target, "real"))
        shutil.copy(os.path.join(BOX_DIR, "real", LIBRARY), os.path.join(target, "real"))
        users = {LIBRARY, f"real/{LIBRARY}"}
        program = WineProgram(self.xserver, self.prefix, in_place=True,
                              program=os.path.join(target, "ledblinker.exe"),
                              extra_env={"RAKJOV_BOX_AT": "InitJovLibraries"})
        self.addCleanup(program.cleanup)
        window = self.xserver.wait_for_window("Form1", program.process.pid, START_TIMEOUT)
        self.xserver.wait_until_drawn(window)
        self.xserver.click(window, *BUTTON_CENTRE)
        box = self.wait_for_box(program, window)
        self.xserver.wait_until_drawn(box)

        self.uninstall()
        self.assertEqual(files_under(target), users | {"ledblinker.exe"})
        self.xserver.key(box, "Return")
        self.assertEqual(program.wait(), 0, program.errors())
        self.assertEqual([signature(c) for c in program.calls()],
                         START_CALLS + ["CloseJovDevice()"])
        self.prefix.wait_for_server()
        pending = [p.lower() for p in self.pending_removals()]
        self.assertIn(f"{TARGET}\\ledblinker.exe".lower(), pending)
        self.assertNotIn(f"{TARGET}\\{LIBRARY}".lower(), pending)

        self.prefix.run("wineboot", "--restart")
        self.prefix.wait_for_server()
        self.assertEqual(files_under(target), users)
        self.assertEqual(self.pending_removals(), [])
        shutil.rmtree(target)
        self.assert_nothing_left()

    @unittest.skipUnless(SYSTEM == "win64", "one view of the registry on 32-bit Windows")
    def test_installs_over_an_earlier_64_bit_install_in_the_32_bit_view(self):
        """64-bit installs before this one wrote their keys in the 32-bit view:
        the next install finds and replaces them, and leaves a 32-bit copy's
        alone."""
        old = self.install(TARGET)
        for key in (UNINSTALL_KEY, PRODUCT_KEY):
            self.move_to_the_32_bit_view(key)
        self.assertEqual(list(self.entries()), ["/reg:32"])
        self.install(MOVED_TARGET)
        self.assertFalse(os.path.exists(old), "left of the earlier install")
        self.assertIsNone(self.registry_values(PRODUCT_KEY, "/reg:32"))

        # A 32-bit copy, as far as the installer can tell: its program is one.
        copy = "C:\\Apps32\\ledblinker"
        os.makedirs(self.folder(copy))
        wow64 = os.path.join(self.prefix.path, "drive_c", "windows", "syswow64")
        for name in ("ledblinker.exe", "Uninstall.exe"):
            shutil.copy(os.path.join(wow64, "hostname.exe"), os.path.join(self.folder(copy), name))
        self.prefix.run("reg", "add", PRODUCT_KEY, "/ve", "/d", copy, "/f", "/reg:32")
        others = {"/reg:32": {"UninstallString": f'"{copy}\\Uninstall.exe"'}}
        self.prefix.run("reg", "add", UNINSTALL_KEY, "/v", "UninstallString", "/d",
                        others["/reg:32"]["UninstallString"], "/f", "/reg:32")
        self.install(MOVED_TARGET, others)
        self.assertEqual(files_under(self.folder(copy)), {"ledblinker.exe", "Uninstall.exe"})
        self.assertEqual(self.registry_values(PRODUCT_KEY, "/reg:32"), {"(Default)": copy})
        self.prefix.run("reg", "delete", UNINSTALL_KEY, "/f", "/reg:32")
        self.prefix.run("reg", "delete", f"HKLM\\Software\\{VENDOR}", "/f", "/reg:32")
        shutil.rmtree(self.folder("C:\\Apps32"))

        self.uninstall()
        self.prefix.wait_for_server()
        self.assert_nothing_left()

    def move_to_the_32_bit_view(self, key):
        """The key's values moved to the 32-bit view, where they were written
        before installs took the view of their bitness."""
        for name, value in self.registry_values(key, "/reg:64").items():
            kind, text = ("REG_DWORD", str(value)) if isinstance(value, int) else ("REG_SZ", value)
            name_option = ["/ve"] if name == "(Default)" else ["/v", name]
            self.prefix.run("reg", "add", key, *name_option, "/t", kind, "/d", text, "/f",
                            "/reg:32")
        self.prefix.run("reg", "delete", key, "/f", "/reg:64")


if __name__ == "__main__":
    unittest.main()
