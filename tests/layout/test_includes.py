#!/usr/bin/env python3
"""The folders depend one way, as docs/layout.md draws them.

Every C and C++ file of the tree is read, tests and benchmarks too, and each
of its #include lines, in quotes or angle brackets, is held to one table of
allowed directions: a project header names a folder that the including
folder may use; Qt's headers stand only in the folders of the Qt windows and
their tests; in the program's folders, a header of one system's own API
stands only in a file or folder named for that system. A new folder, or an
include across a line the table does not draw, fails here.
"""

import pathlib
import re
import shutil
import tempfile
import unittest

# Who may include whom: a file belongs to the deepest folder listed that holds
# it, a folder always uses itself, and every Windows file (see WINDOWS) may
# also use win32/. The table holds exactly the directions the code uses, so
# that an allowed line nobody needs is not left open.
PROGRAM = {
    "device": set(),
    "blinker": {"device"},
    "clock": set(),
    "startup": set(),
    "trace": {"device"},
    "sim": {"trace", "device"},
    "win32": set(),
    "ui": {"blinker", "device"},
    "ui/qt": {"ui", "startup", "clock"},
    "ui/win32": {"ui", "startup", "clock"},
    "panel": {"trace"},
    "panel/qt": {"panel", "startup", "trace"},
    "panel/win32": {"panel", "startup", "trace"},
    "launcher/win32": set(),
}
TESTS = {
    "bench": {"clock", "win32"},
    "bench/panel": {"panel", "panel/qt", "win32"},
    "tests/support": {"device"},
    "tests/blinker": {"blinker", "tests/support"},
    "tests/boxlib": {"device"},
    "tests/clock": {"clock"},
    "tests/device": {"device", "blinker", "tests/support"},
    "tests/fuzz": {"device", "trace", "tests/support"},
    "tests/panel": {"panel", "panel/qt", "panel/win32", "win32", "trace", "blinker", "device",
                    "tests/support"},
    "tests/sim": {"device", "tests/support"},
    "tests/trace": {"trace"},
    "tests/ui": {"ui/qt", "tests/support"},
    "tests/win32": {"ui", "ui/win32", "startup", "tests/support"},
    "tests/wine": set(),
}
ALLOWED = {**PROGRAM, **TESTS}

# The folders whose files may include Qt's headers: the Qt windows, and the
# tests and benchmarks that drive them.
TOOLKIT_FOLDERS = {"ui/qt", "panel/qt", "tests/ui", "tests/panel", "tests/boxlib", "bench",
                   "bench/panel"}

# Each system's folders, and the suffixes of a file's name that say that it
# is that system's (FileWatchLinux.cpp, DynamicLibraryPosix.cpp,
# TraceFileWindows.cpp, ProgramWindowX11.cpp: the X Window System's client
# libraries are a system of their own). A POSIX header may stand in a Linux
# file too.
SYSTEM_FOLDERS = {"win32": "Windows", "ui/win32": "Windows", "panel/win32": "Windows",
                  "launcher/win32": "Windows", "tests/win32": "Windows", "tests/wine": "Windows"}
SYSTEM_NAMES = {"Windows": ("Windows",), "Linux": ("Linux",), "Posix": ("Posix", "Linux"),
                "X11": ("X11",)}

WINDOWS_HEADERS = {
    "windows.h", "windowsx.h", "winsock2.h", "ws2tcpip.h", "commctrl.h", "commdlg.h",
    "shellapi.h", "shlobj.h", "shlwapi.h", "shobjidl.h", "knownfolders.h", "objbase.h",
    "ole2.h", "oleacc.h", "oleauto.h", "dwmapi.h", "uxtheme.h", "tlhelp32.h", "psapi.h",
    "versionhelpers.h", "io.h", "process.h", "direct.h", "conio.h", "crtdbg.h", "tchar.h",
}
WINDOWS_PATTERN = re.compile(r"^win[a-z0-9]*\.h$")
LINUX_HEADERS = {
    "sys/inotify.h", "sys/timerfd.h", "sys/eventfd.h", "sys/epoll.h", "sys/signalfd.h",
    "sys/fsuid.h", "sys/mount.h", "sys/vfs.h", "sys/statfs.h", "sys/prctl.h",
    "sys/sysmacros.h", "sys/sendfile.h", "elf.h", "link.h", "mntent.h", "features.h",
}
LINUX_PREFIXES = ("linux/", "asm/")
X11_PREFIXES = ("X11/", "xcb/")
# The C runtime's <fcntl.h>, <sys/stat.h> and <sys/types.h> are Windows' too,
# and <signal.h> is standard C: none of them is one system's.
POSIX_HEADERS = {
    "unistd.h", "dlfcn.h", "poll.h", "pthread.h", "spawn.h", "termios.h", "dirent.h",
    "sched.h", "semaphore.h", "netdb.h", "pwd.h", "grp.h", "glob.h", "syslog.h",
}
POSIX_PREFIXES = ("sys/", "arpa/", "netinet/", "net/")
POSIX_ALSO_WINDOWS = {"sys/stat.h", "sys/types.h", "sys/timeb.h", "sys/utime.h"}

SOURCE_SUFFIXES = {".h", ".hh", ".hpp", ".hxx", ".h++", ".inl", ".ipp", ".tpp", ".c", ".cc",
                   ".cpp", ".cxx", ".c++", ".m", ".mm", ".rc"}
SKIPPED_FOLDERS = {"build", "__pycache__"}
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"\n]*)[>"]', re.MULTILINE)
# Qt's headers in any spelling: <QTimer>, <QtCore/QTimer>, <qtimer.h>.
TOOLKIT_HEADER = re.compile(r"^(Q[A-Z][A-Za-z0-9]*|qt[a-z0-9]*/.*|q[a-z0-9_]+\.h)$",
                            re.IGNORECASE)
NOT_TOOLKIT = {"quadmath.h"}


def sources(root):
    """Every C and C++ file below root, in a stable order."""
    for path in sorted(pathlib.Path(root).rglob("*")):
        relative = path.relative_to(root)
        if any(part.startswith(".") or part in SKIPPED_FOLDERS for part in relative.parts):
            continue
        name = path.name.lower()
        if name.endswith(".in"):
            name = name[:-3]
        if path.is_file() and pathlib.PurePosixPath(name).suffix in SOURCE_SUFFIXES:
            yield relative.as_posix()


def folder_of(relative):
    """The deepest folder of the table that holds relative, or None."""
    parts = pathlib.PurePosixPath(relative).parts
    for depth in range(len(parts) - 1, 0, -1):
        candidate = "/".join(parts[:depth])
        if candidate in ALLOWED:
            return candidate
    return None


def system_of(relative):
    """The system a file is named or placed for, or None."""
    folder = folder_of(relative)
    if folder in SYSTEM_FOLDERS:
        return SYSTEM_FOLDERS[folder]
    stem = pathlib.PurePosixPath(relative).name.split(".")[0]
    for system in SYSTEM_NAMES:
        if stem.endswith(system):
            return system
    return None


def system_header(name):
    """The one system whose header name is, or None for a portable one."""
    lowered = name.lower()
    if lowered in WINDOWS_HEADERS or WINDOWS_PATTERN.match(lowered):
        return "Windows"
    if name in LINUX_HEADERS or name.startswith(LINUX_PREFIXES):
        return "Linux"
    if name.startswith(X11_PREFIXES):
        return "X11"
    if name in POSIX_ALSO_WINDOWS:
        return None
    if name in POSIX_HEADERS or name.startswith(POSIX_PREFIXES):
        return "Posix"
    return None


def project_header(root, relative, name, tops):
    """The tree's file that name stands for, as root-relative text, or None
    when it names no file of the tree and no top folder of it."""
    here = pathlib.PurePosixPath(relative).parent
    bases = [here, pathlib.PurePosixPath(".")]
    if relative.startswith("tests/"):
        bases.append(pathlib.PurePosixPath("tests"))
    for base in bases:
        candidate = pathlib.Path(root) / base / name
        if candidate.is_file():
            resolved = candidate.resolve().relative_to(pathlib.Path(root).resolve())
            return resolved.as_posix()
    first = pathlib.PurePosixPath(name).parts[0] if name else ""
    return name if first in tops else None


def violations(root):
    """Each include, and each file, that the table does not allow."""
    root = pathlib.Path(root)
    tops = {p.name for p in root.iterdir() if p.is_dir() and not p.name.startswith(".")}
    found, used = [], set()
    for relative in sources(root):
        folder = folder_of(relative)
        if folder is None:
            found.append(f"{relative}: in a folder the layout does not know")
            continue
        text = (root / relative).read_text(encoding="utf-8", errors="replace")
        for kind, name in INCLUDE.findall(text):
            where = f"{relative}: #include {kind}{name}{'>' if kind == '<' else chr(34)}"
            if ".." in pathlib.PurePosixPath(name).parts:
                found.append(f"{where}: a path through ..")
            header = project_header(root, relative, name, tops)
            if header is None:
                if kind == '"':
                    found.append(f"{where}: names no file of the project")
                elif TOOLKIT_HEADER.match(name) and name.lower() not in NOT_TOOLKIT:
                    if folder not in TOOLKIT_FOLDERS:
                        found.append(f"{where}: a toolkit header outside a Qt folder")
                elif folder in PROGRAM and (system := system_header(name)):
                    if system_of(relative) not in SYSTEM_NAMES[system]:
                        found.append(f"{where}: a {system} header in a file that is not "
                                     f"named or placed for {system}")
                continue
            if kind == "<":
                found.append(f"{where}: a project header in angle brackets")
            target = folder_of(header)
            if target is None:
                found.append(f"{where}: not a folder of the layout")
            elif target == folder:
                continue
            elif target == "win32" and system_of(relative) == "Windows":
                continue
            elif target not in ALLOWED[folder]:
                found.append(f"{where}: {folder}/ may not use {target}/")
            else:
                used.add((folder, target))
    return found, used


SOURCE_ROOT = pathlib.Path(__file__).resolve().parents[2]


def copy_of_tree(scratch):
    """The tree's sources and folders, without builds, into scratch."""
    ignored = shutil.ignore_patterns(".git", *SKIPPED_FOLDERS)
    for top in SOURCE_ROOT.iterdir():
        if top.is_dir() and not top.name.startswith(".") and top.name not in SKIPPED_FOLDERS:
            shutil.copytree(top, pathlib.Path(scratch) / top.name, ignore=ignored,
                            symlinks=True)


class IncludeRuleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.found, cls.used = violations(SOURCE_ROOT)

    def test_every_include_follows_the_layout(self):
        self.assertEqual(self.found, [])

    def test_the_table_allows_only_what_the_code_uses(self):
        unused = sorted((folder, target) for folder, targets in ALLOWED.items()
                        for target in targets if (folder, target) not in self.used)
        self.assertEqual(unused, [])

    def test_every_folder_with_sources_is_read(self):
        # A rule that reads nothing would pass anything.
        read = {folder_of(relative) for relative in sources(SOURCE_ROOT)}
        self.assertEqual(read - {None}, set(ALLOWED))

    def test_each_hole_planted_in_a_copy_is_caught_as_that_plant(self):
        cases = [
            ("panel/Planted.cpp", '#include "ui/Form1Core.h"\n', "panel/ may not use ui/"),
            ("panel/Planted.cpp", "#include <ui/Form1Geometry.h>\n",
             "a project header in angle brackets"),
            ("panel/Planted.cpp", '#include "panel/../ui/Form1Core.h"\n', "a path through .."),
            ("panel/Planted.cpp", '#include "panel/../ui/Form1Core.h"\n',
             "panel/ may not use ui/"),
            ("blinker/Planted.cpp", "#include <qtimer.h>\n", "a toolkit header outside"),
            ("blinker/Planted.cpp", "#include <QObject>\n", "a toolkit header outside"),
            ("ui/Planted.cpp", "#include <QtWidgets/QWidget>\n", "a toolkit header outside"),
            ("device/Planted.hh", '#include "blinker/LedBlinker.h"\n',
             "device/ may not use blinker/"),
            ("sim/Planted.cxx", '#include "ui/qt/Form1.h"\n', "sim/ may not use ui/qt/"),
            ("gadgets/Planted.cpp", "#include <QWidget>\n", "a folder the layout does not know"),
            ("ui/Form1Core.cpp", "#include <windows.h>\n", "a Windows header in a file"),
            ("clock/BlinkClockState.cpp", "#include <unistd.h>\n", "a Posix header in a file"),
            ("trace/TraceFilePosix.cpp", "#include <sys/inotify.h>\n",
             "a Linux header in a file"),
            ("panel/qt/PanelPlacer.cpp", "#include <xcb/xcb.h>\n", "a X11 header in a file"),
            ("panel/Planted.cpp", '#include "blinker/LedBlinker.h"\n',
             "panel/ may not use blinker/"),
            ("panel/Planted.cpp", '#include "clock/KernelTimer.h"\n', "panel/ may not use clock/"),
            ("panel/qt/Planted.cpp", '#include "win32/Dpi.h"\n', "panel/qt/ may not use win32/"),
            ("win32/Planted.cpp", '#include "panel/win32/PanelWindow.h"\n',
             "win32/ may not use panel/win32/"),
            ("trace/Planted.cpp", '#include "nowhere/Thing.h"\n', "names no file of the project"),
            ("tests/sim/Planted.cpp", '#include "ui/qt/Form1.h"\n',
             "tests/sim/ may not use ui/qt/"),
            ("bench/Planted.cpp", '#include "ui/qt/Form1.h"\n', "bench/ may not use ui/qt/"),
        ]
        with tempfile.TemporaryDirectory() as scratch:
            copy_of_tree(scratch)
            self.assertEqual(violations(scratch)[0], [], "the copy itself")
            for planted, include, complaint in cases:
                with self.subTest(planted=planted, include=include.strip()):
                    path = pathlib.Path(scratch) / planted
                    before = path.read_text() if path.exists() else None
                    path.parent.mkdir(parents=True, exist_ok=True)
                    path.write_text(include + (before or ""))
                    try:
                        found = violations(scratch)[0]
                    finally:
                        if before is None:
                            path.unlink()
                        else:
                            path.write_text(before)
                    self.assertTrue(found, "the plant is not caught")
                    self.assertTrue(all(f.startswith(planted + ":") for f in found), found)
                    self.assertTrue(any(complaint in f for f in found), found)


if __name__ == "__main__":
    unittest.main(verbosity=2)
