"""The installed program: cmake --install into a temporary prefix, then
ledblinker-sim run from there in Xvfb, pressed, blinking and closed."""

import fnmatch
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from xml.etree import ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from xsession import BUTTON_CENTRE, XServer, split_run, traced_calls, wait_until  # noqa: E402

BUILD_DIR = os.environ["LEDBLINKER_BUILD_DIR"]
SOURCE_DIR = os.environ["LEDBLINKER_SOURCE_DIR"]
VERSION = os.environ["LEDBLINKER_VERSION"]


def desktop_entry(path):
    """The keys of a desktop entry's main group."""
    keys = {}
    with open(path) as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                keys.setdefault(key, value)
    return keys


def read_doc(name):
    with open(os.path.join(SOURCE_DIR, name)) as f:
        return f.read()


def install_list():
    """The paths of docs/installing.md's list of what an install installs:
    the indented block after the line "installs", one path (or glob) a line."""
    block = read_doc("docs/installing.md").split("\ninstalls\n\n", 1)[1]
    paths = []
    for line in block.splitlines():
        if not line.startswith("    "):
            break
        paths.append(line.split()[0])
    return paths


def shown_pages():
    """The README, then the pages under docs/ in the order it first links
    them, but docs/windows.md."""
    linked = re.findall(r"\]\((docs/[^)#]+\.md)", read_doc("README.md"))
    return ["README.md"] + [p for i, p in enumerate(linked)
                            if p not in linked[:i] and p != "docs/windows.md"]


def children(pid):
    """The processes whose parent is pid, as (pid, name)."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                with open(f"/proc/{entry}/comm") as f:
                    name = f.read().strip()
            except OSError:
                continue
            if int(fields[1]) == pid:
                found.append((int(entry), name))
    return found


def arguments(program, trace):
    """What each program is started with: the panel takes the trace's name,
    ledblinker no argument."""
    return [trace] if program == "device-panel" else []


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="ledblinker-prefix-")
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", cls.prefix], check=True,
                       capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def installed(self, path):
        return os.path.join(self.prefix, path)

    def test_the_usual_layout(self):
        for path in ("bin/ledblinker", "bin/ledblinker-sim", "lib/ledblinker/sim/librakjov.so",
                     "share/applications/ledblinker.desktop",
                     "share/icons/hicolor/scalable/apps/ledblinker.svg",
                     "share/doc/ledblinker/README.md"):
            self.assertTrue(os.path.exists(self.installed(path)), path)
        self.assertTrue(os.access(self.installed("bin/ledblinker-sim"), os.X_OK))

    def test_no_path_into_the_build_or_source_tree_is_left(self):
        for root, _, files in os.walk(self.prefix):
            for name in files:
                path = os.path.join(root, name)
                with open(path, "rb") as f:
                    content = f.read()
                for tree in (BUILD_DIR, SOURCE_DIR):
                    self.assertFalse(os.fsencode(tree) in content, f"{path} names {tree}")

    def test_the_program_carries_no_run_path(self):
        dynamic = subprocess.run(["readelf", "-d", self.installed("bin/ledblinker")], check=True,
                                 capture_output=True, text=True).stdout
        self.assertNotIn("RPATH", dynamic)
        self.assertNotIn("RUNPATH", dynamic)

    def test_the_desktop_entries_are_valid_and_start_their_programs(self):
        for name, title, program in (("ledblinker", "LED Blinker", "ledblinker"),
                                     ("ledblinker-sim", "LED blinker (simulated device)",
                                      "ledblinker-sim")):
            with self.subTest(entry=name):
                entry = self.installed(f"share/applications/{name}.desktop")
                result = subprocess.run(["desktop-file-validate", entry], capture_output=True,
                                        text=True)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual(result.stdout + result.stderr, "")
                keys = desktop_entry(entry)
                self.assertEqual((keys["Name"], keys["Exec"], keys["Icon"]),
                                 (title, program, "ledblinker"))
                self.assertTrue(os.access(self.installed(f"bin/{program}"), os.X_OK))

    def test_the_metainfo_is_valid_and_shows_the_docs_screenshots(self):
        folder = self.installed("share/metainfo")
        [name] = os.listdir(folder)
        result = subprocess.run(["appstreamcli", "validate", "--no-net", "--no-color",
                                 os.path.join(folder, name)], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotRegex(result.stdout, r"(?m)^[EW]: ", result.stdout)
        component = ElementTree.parse(os.path.join(folder, name)).getroot()
        self.assertEqual(name, component.findtext("id") + ".metainfo.xml")
        self.assertEqual([e.text for e in component.iter("launchable")],
                         ["ledblinker.desktop", "ledblinker-sim.desktop"])
        for launchable in component.iter("launchable"):
            self.assertTrue(os.path.exists(self.installed("share/applications/" + launchable.text)))
        self.assertEqual(component.find("releases/release").get("version"), VERSION)
        # The same images, in the same order, as the README and then the
        # pages it links show of the programs this package installs: not
        # docs/windows.md's, which show the Windows program. Each is installed.
        shown = []
        for page in shown_pages():
            for image in re.findall(r"!\[[^]]*\]\(([^)]+\.png)\)", read_doc(page)):
                shown.append(os.path.normpath(os.path.join(os.path.dirname(page), image)))
        images = [e.text for e in component.iter("image")]
        self.assertEqual([image.split("/", 3)[3] for image in images], shown)
        for image in shown:
            self.assertTrue(os.path.exists(self.installed("share/doc/ledblinker/" + image)))

    def test_the_manual_pages_give_the_options_the_programs_take(self):
        for program in ("device-panel", "ledblinker-sim"):
            with self.subTest(program=program):
                usage = subprocess.run([self.installed(f"bin/{program}"), "--help"], check=True,
                                       capture_output=True, text=True).stdout
                options = set(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", usage))
                self.assertGreaterEqual(options, {"-h", "--help", "-v", "--version"})
                page = subprocess.run(["man", "-l", self.installed(f"share/man/man1/{program}.1.gz")],
                                      check=True, capture_output=True, text=True,
                                      env=dict(os.environ, MANWIDTH="80")).stdout
                described = page.split("\nOPTIONS\n", 1)[1].split("\nENVIRONMENT\n", 1)[0]
                for option in options:
                    self.assertRegex(described, rf"(?m)^       (.*, )?{re.escape(option)}\b")

    def test_the_docs_install_list_is_what_is_installed(self):
        listed = install_list()
        installed = set()
        for root, _, files in os.walk(self.prefix):
            installed.update(os.path.relpath(os.path.join(root, n), self.prefix) for n in files)
        unlisted = {p for p in installed if not any(fnmatch.fnmatchcase(p, e) for e in listed)}
        missing = [e for e in listed if not any(fnmatch.fnmatchcase(p, e) for p in installed)]
        self.assertEqual((sorted(unlisted), missing), ([], []))

    def programs(self):
        return ["ledblinker"] + (["device-panel"]
                                 if os.path.exists(self.installed("bin/device-panel")) else [])

    def test_the_programs_name_a_missing_platform_plugin_with_status_2(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["QT_QPA_PLATFORM"] = "nothing"
        for program in self.programs():
            with self.subTest(program):
                result = subprocess.run([self.installed(f"bin/{program}"),
                                         *arguments(program, "calls.trace")],
                                        env=env, capture_output=True, text=True, timeout=20)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertRegex(result.stderr.splitlines()[-1],
                                 f'^{program}: Qt has no platform plugin "nothing" '
                                 r"\(for QT_QPA_PLATFORM=nothing\); it has .*\bxcb\b")

    def test_the_programs_open_null_on_closed_standard_streams(self):
        xserver = XServer()
        self.addCleanup(xserver.stop)
        folder = tempfile.mkdtemp(prefix="ledblinker-install-")
        self.addCleanup(shutil.rmtree, folder, True)
        env = dict(os.environ, DISPLAY=xserver.display, XDG_RUNTIME_DIR=folder)
        titles = {"ledblinker": "Form1", "device-panel": "Simulated device"}
        for program in self.programs():
            with self.subTest(program):
                process = subprocess.Popen(
                    ["sh", "-c", 'exec "$0" "$@" <&- >&- 2>&-', self.installed(f"bin/{program}"),
                     *arguments(program, os.path.join(folder, "calls.trace"))], env=env)
                self.addCleanup(lambda p=process: p.poll() is None and p.kill())
                xserver.wait_for_window(titles[program], process.pid)
                for fd in (0, 1, 2):
                    self.assertEqual(os.readlink(f"/proc/{process.pid}/fd/{fd}"), "/dev/null")
                process.kill()
                process.wait()

    def test_ledblinker_sim_blinks_the_simulated_device_and_ends_with_the_window(self):
        xserver = XServer("1280x600")
        self.addCleanup(xserver.stop)
        folder = tempfile.mkdtemp(prefix="ledblinker-install-")
        self.addCleanup(shutil.rmtree, folder, True)
        trace = os.path.join(folder, "calls.trace")
        env = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
        env.update(DISPLAY=xserver.display, RAKJOV_SIM_TRACE=trace, XDG_RUNTIME_DIR=folder)
        launcher = subprocess.Popen([self.installed("bin/ledblinker-sim")], env=env, cwd=folder,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: launcher.poll() is None and launcher.kill())

        program = wait_until(lambda: [p for p, n in children(launcher.pid) if n == "ledblinker"],
                             what="ledblinker started by the launcher")[0]
        window = xserver.wait_for_window("Form1", program)
        # Without a window manager the panel may open on top of the program.
        xserver.xdotool("windowmove", "--sync", str(window), "900", "0")
        xserver.click(window, *BUTTON_CENTRE)
        with_panel = os.path.exists(self.installed("bin/device-panel"))
        wait_until(lambda: (not with_panel or "device-panel" in {n for _, n in
                                                                 children(launcher.pid)}) and
                   [k for k, _ in split_run(traced_calls(trace), live=True)].count("tick") >= 4,
                   what="the panel started, and four ticks")
        xserver.close_window(window)
        out, err = launcher.communicate(timeout=20)

        self.assertEqual(launcher.returncode, 0, err)
        self.assertIn(trace, out, "the launcher says where the trace goes")
        calls = traced_calls(trace)
        kinds = [kind for kind, _ in split_run(calls)]
        self.assertEqual(kinds[0], "start")
        self.assertGreaterEqual(kinds.count("tick"), 4)
        self.assertEqual(kinds[-1], "close")
        self.assertTrue(all(c["result"] == 0 for c in calls))
        self.assertEqual(children(launcher.pid), [], "nothing is left running")


if __name__ == "__main__":
    unittest.main()
