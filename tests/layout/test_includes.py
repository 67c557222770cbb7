#!/usr/bin/env python3
"""The program's folders depend one way, as docs/layout.md draws them.

Every #include of the program's sources is read and held to one table of
allowed directions: a quoted include names a project folder that the
including folder may use, and a toolkit header (Qt's) stands only in a
front end's folder. A new folder, or an include across a line the table
does not draw, fails here before it can rot into the tree.
"""

import pathlib
import re
import shutil
import tempfile
import unittest

# Who may include whom. A file belongs to the deepest folder listed that
# holds it; a folder always uses itself.
ALLOWED = {
    "device": set(),
    "blinker": {"device"},
    "clock": set(),
    "startup": set(),
    "trace": {"device"},
    "sim": {"trace", "device"},
    "ui": {"clock", "trace", "blinker", "device"},
    "ui/qt": {"ui", "startup", "clock", "trace", "blinker", "device"},
    "win32": set(),
    "ui/win32": {"ui", "win32", "startup", "clock", "trace", "blinker", "device"},
    "panel": {"win32", "clock", "trace", "blinker", "device"},
    "panel/qt": {"panel", "startup", "clock", "trace", "blinker", "device"},
    "panel/win32": {"panel", "win32", "startup", "clock", "trace", "blinker", "device"},
    "launcher/win32": {"startup"},
}
# The front ends: the only folders that may include a toolkit header.
TOOLKIT_FOLDERS = {"ui/qt", "panel/qt"}

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
TOOLKIT_HEADER = re.compile(r"^(Q[A-Za-z0-9]*|Qt[A-Za-z0-9]*/.*)$")


def folder_of(relative):
    """The deepest folder of the table that holds relative, or None."""
    parts = pathlib.PurePosixPath(relative).parts
    for depth in range(len(parts) - 1, 0, -1):
        candidate = "/".join(parts[:depth])
        if candidate in ALLOWED:
            return candidate
    return None


def violations(root):
    """Each include that crosses a line the table does not draw."""
    root = pathlib.Path(root)
    found = []
    for top in sorted({f.split("/")[0] for f in ALLOWED}):
        for path in sorted((root / top).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root).as_posix()
            folder = folder_of(relative)
            text = path.read_text(encoding="utf-8", errors="replace")
            for kind, name in INCLUDE.findall(text):
                closing = '"' if kind == '"' else ">"
                where = f"{relative}: #include {kind}{name}{closing}"
                if kind == "<":
                    if TOOLKIT_HEADER.match(name) and folder not in TOOLKIT_FOLDERS:
                        found.append(f"{where}: a toolkit header outside a front end")
                    continue
                used = folder_of(name)
                if used is None:
                    found.append(f"{where}: not a folder of the program's layout")
                elif used != folder and used not in ALLOWED[folder]:
                    found.append(f"{where}: {folder}/ may not use {used}/")
    return found


SOURCE_ROOT = pathlib.Path(__file__).resolve().parents[2]


class IncludeRuleTest(unittest.TestCase):
    def test_every_include_follows_the_layout(self):
        self.assertEqual(violations(SOURCE_ROOT), [])

    def test_the_program_folders_are_all_read(self):
        # A rule that reads nothing would pass anything.
        for top in ("startup", "device", "blinker", "clock", "trace", "sim", "ui", "panel",
                    "launcher", "win32"):
            self.assertTrue((SOURCE_ROOT / top).is_dir(), top)

    def test_a_crossing_include_is_caught(self):
        cases = [
            ("panel", '#include "ui/Form1Core.h"\n', "panel/ may not use ui/"),
            ("sim", '#include "ui/qt/Form1.h"\n', "sim/ may not use ui/qt/"),
            ("win32", '#include "panel/win32/PanelWindow.h"\n',
             "win32/ may not use panel/win32/"),
            ("panel/qt", '#include "win32/Dpi.h"\n', "panel/qt/ may not use win32/"),
            ("device", '#include "blinker/LedBlinker.h"\n', "device/ may not use blinker/"),
            ("blinker", "#include <QObject>\n", "a toolkit header outside a front end"),
            ("ui", "#include <QtWidgets/QWidget>\n", "a toolkit header outside a front end"),
            ("trace", '#include "nowhere/Thing.h"\n', "not a folder of the program's layout"),
        ]
        for folder, include, complaint in cases:
            with self.subTest(folder=folder, include=include.strip()), \
                    tempfile.TemporaryDirectory() as scratch:
                for top in {f.split("/")[0] for f in ALLOWED}:
                    if (SOURCE_ROOT / top).is_dir():
                        shutil.copytree(SOURCE_ROOT / top, pathlib.Path(scratch) / top)
                planted = pathlib.Path(scratch) / folder / "Planted.cpp"
                planted.parent.mkdir(parents=True, exist_ok=True)
                planted.write_text(include)
                found = violations(scratch)
                self.assertEqual(len(found), 1, found)
                self.assertIn(complaint, found[0])


if __name__ == "__main__":
    unittest.main(verbosity=2)
