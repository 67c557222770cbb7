"""ledblinker's start on Linux: without a display it says so plainly and ends
with status 2; started with standard streams closed, it gives them /dev/null
and its report still comes."""

import glob
import os
import subprocess
import unittest

from xsession import BUTTON_CENTRE, PROGRAM, XSessionTest


def has_wayland_plugin():
    plugins = subprocess.run(["qtpaths6", "--query", "QT_INSTALL_PLUGINS"], check=True,
                             capture_output=True, text=True).stdout.strip()
    return bool(glob.glob(os.path.join(plugins, "platforms", "libqwayland*")))


NO_PLUGIN = 'ledblinker: Qt has no platform plugin '
NO_DISPLAY_SET = "ledblinker: no display: neither DISPLAY nor WAYLAND_DISPLAY is set"
# (DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM, how the line that ends standard
# error begins; after a missing plugin come the plugins that Qt has)
NO_DISPLAY = [
    (None, None, None, NO_DISPLAY_SET),
    ("", "", None, NO_DISPLAY_SET),
    (None, None, "xcb", NO_DISPLAY_SET),
    (":9999", None, None, "ledblinker: cannot open the display :9999"),
    (":9999", None, "nothing;xcb", "ledblinker: cannot open the display :9999"),
    (None, "wayland-nowhere", None,
     "ledblinker: cannot open the display wayland-nowhere" if has_wayland_plugin() else
     NO_PLUGIN + '"wayland" (for WAYLAND_DISPLAY=wayland-nowhere); it has '),
    (None, None, "nothing", NO_PLUGIN + '"nothing" (for QT_QPA_PLATFORM=nothing); it has '),
    (":9999", "wayland-0", "nothing:opt;nor-this",
     NO_PLUGIN + '"nothing" or "nor-this" (for QT_QPA_PLATFORM=nothing:opt;nor-this); it has '),
]

# The standard streams closed at the start, by the shell that starts it, as
# "ledblinker 2>&-" does.
CLOSED_STREAMS = [(0,), (1,), (2,), (0, 1, 2)]
REDIRECTIONS = {0: "<&-", 1: ">&-", 2: "2>&-"}


class StartUpTest(XSessionTest):
    def test_no_display_is_said_plainly_with_status_2(self):
        for x11, wayland, platform, said in NO_DISPLAY:
            with self.subTest(DISPLAY=x11, WAYLAND_DISPLAY=wayland, QT_QPA_PLATFORM=platform):
                env = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
                for name, value in (("DISPLAY", x11), ("WAYLAND_DISPLAY", wayland),
                                    ("QT_QPA_PLATFORM", platform)):
                    if value is not None:
                        env[name] = value
                result = subprocess.run([PROGRAM], env=env, capture_output=True, text=True,
                                        timeout=60)
                self.assertEqual(result.returncode, 2, result.stderr)
                last = result.stderr.splitlines()[-1]
                if said.endswith("it has "):
                    self.assertEqual(last[:len(said)], said)
                    self.assertRegex(last[len(said):], r"^[\w-]+(, [\w-]+)*$", last)
                else:
                    self.assertEqual(last, said)

    def test_closed_standard_streams_get_null_and_the_report_still_comes(self):
        for closed in CLOSED_STREAMS:
            with self.subTest(closed=closed):
                # Without the library, the press ends in the report: its line
                # and its box.
                shell = 'exec "$0" ' + " ".join(REDIRECTIONS[fd] for fd in closed)
                program, window = self.start_program(library_dir="",
                                                     command=("sh", "-c", shell, PROGRAM))
                pid = program.process.pid
                for fd in closed:
                    self.assertEqual(os.readlink(f"/proc/{pid}/fd/{fd}"), "/dev/null")
                self.xserver.click(window, *BUTTON_CENTRE)
                box = self.wait_for_box(program, window)
                said = program.errors()
                if 2 in closed:
                    self.assertEqual(said, "", "standard error was closed")
                else:
                    self.assertIn("ledblinker: run-time error: cannot load device library", said)
                self.xserver.key(box, "Return")
                self.assertEqual(program.wait(), 1)


if __name__ == "__main__":
    unittest.main()
