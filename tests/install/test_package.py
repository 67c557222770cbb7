"""The Debian package CPack makes: Debian's own checker, lintian, finds
nothing wrong with it, and it carries what a Debian package must."""

import gzip
import os
import shutil
import subprocess
import tempfile
import unittest

BUILD_DIR = os.environ["LEDBLINKER_BUILD_DIR"]
VERSION = os.environ["LEDBLINKER_VERSION"]
PAGES = ("ledblinker", "ledblinker-sim", "device-panel")


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A folder of its own, so that the build's own packages are left alone.
        cls.folder = tempfile.mkdtemp(prefix="ledblinker-package-")
        subprocess.run(["cpack", "-G", "DEB", "--config",
                        os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-B", cls.folder],
                       check=True, capture_output=True)
        debs = [name for name in os.listdir(cls.folder) if name.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(cls.folder, debs[0])
        cls.tree = os.path.join(cls.folder, "tree")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.tree], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def file(self, path):
        return os.path.join(self.tree, path)

    def test_lintian_reports_no_error_and_no_warning(self):
        result = subprocess.run(["lintian", "--fail-on", "error,warning", self.deb],
                                capture_output=True, text=True)
        # lintian says this much when run as root, as the tests may be.
        err = result.stderr.replace("running with root privileges is not recommended!\n", "")
        self.assertEqual((result.returncode, result.stdout, err), (0, "", ""))

    def test_its_programs_are_hardened_as_debian_builds_its_own(self):
        # lintian checks the fortified functions, the read-only relocations,
        # their binding at start and position-independent executables.
        result = subprocess.run(["lintian", "--pedantic", "-I", self.deb],
                                capture_output=True, text=True)
        tags = [line for line in result.stdout.splitlines() if ": hardening-" in line]
        self.assertEqual((result.returncode, tags), (0, []))
        # The stack protector it does not check: every file of code calls its
        # check.
        files = [os.path.join(root, name) for root, _, names in os.walk(self.tree)
                 for name in names if self.is_elf(os.path.join(root, name))]
        self.assertEqual(len(files), 3, files)
        for path in files:
            with self.subTest(file=os.path.relpath(path, self.tree)):
                symbols = subprocess.run(["readelf", "--dyn-syms", "-W", path], check=True,
                                         capture_output=True, text=True).stdout
                self.assertIn(" __stack_chk_fail", symbols)

    @staticmethod
    def is_elf(path):
        if os.path.islink(path):
            return False
        with open(path, "rb") as f:
            return f.read(4) == b"\x7fELF"

    def test_the_copyright_file_is_machine_readable_and_carries_the_licence(self):
        with open(self.file("usr/share/doc/ledblinker/copyright")) as f:
            copyright = f.read()
        with open(os.path.join(os.environ["LEDBLINKER_SOURCE_DIR"], "LICENSE")) as f:
            licence = f.read()
        paragraphs = [p.splitlines() for p in copyright.split("\n\n")]
        self.assertTrue(paragraphs[0][0].startswith("Format: https://www.debian.org/doc/"
                                                    "packaging-manuals/copyright-format/1.0/"))

        def fields(paragraph):
            return dict(line.split(": ", 1) for line in paragraph if not line.startswith(" "))

        files = fields(paragraphs[1])
        self.assertEqual(files["Files"], "*")
        self.assertEqual(files["Copyright"], "2026 The ledblinker authors")
        self.assertIn("Copyright (c) 2026 The ledblinker authors\n", licence)
        self.assertEqual(files["License"], "Expat")
        # The panel carries nlohmann/json's code, and with it its authors'.
        panel = next(p for p in paragraphs if fields(p).get("Files") == "usr/bin/device-panel")
        self.assertEqual(fields(panel)["License"], "Expat")
        self.assertIn(" 2013-2022 Niels Lohmann", panel)
        # The licence's text, word for word, as the indented block of its own
        # paragraph.
        text = next(p for p in paragraphs if p[0] == "License: Expat")
        block = "\n".join(line[1:] for line in text[1:])
        words = licence.split("Copyright (c) 2026 The ledblinker authors", 1)[1].split()
        self.assertEqual([w for w in block.split() if w != "."], words)

    def test_the_changelog_is_debian_style_and_names_this_version(self):
        path = self.file("usr/share/doc/ledblinker/changelog.gz")
        result = subprocess.run(["dpkg-parsechangelog", "-l", "-", "-S", "Version"],
                                input=gzip.open(path).read(), capture_output=True, check=True)
        self.assertEqual(result.stdout.decode().strip(), VERSION)

    def test_each_program_has_its_manual_page_compressed_as_debian_wants(self):
        for page in PAGES:
            with self.subTest(page=page):
                path = self.file(f"usr/share/man/man1/{page}.1.gz")
                self.assertTrue(os.path.exists(self.file(f"usr/bin/{page}")))
                with open(path, "rb") as f:
                    header = f.read(10)
                # gzip -9n: no time stamp (bytes 4..7) and the best compression (XFL 2).
                self.assertEqual((header[:2], header[4:8], header[8]), (b"\x1f\x8b", bytes(4), 2))
                result = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", path],
                                        capture_output=True, text=True,
                                        env=dict(os.environ, MANWIDTH="80"))
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                text = result.stdout
                for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "ENVIRONMENT", "EXIT STATUS",
                                "EXAMPLES"):
                    self.assertIn(f"\n{section}\n", text)
                self.assertIn(f"ledblinker {VERSION}", text)
                if page != "ledblinker":
                    self.assertIn("--help", text)
                    self.assertIn("--version", text)
                    self.assertIn("RAKJOV_SIM_TRACE", text)


if __name__ == "__main__":
    unittest.main()
