#!/usr/bin/python3
"""Saves Form1 and the device panel beside it under wine, as the launcher
(ledblinker-sim.exe) starts them, in openbox's frames, with Form1 focused, the
pointer away and the LEDs lit after a press, and the panel alone from the same
picture: docs/windows.md's pictures of both and of the panel.

Usage: tests/wine/launcher_screenshot.py [BUILD_DIR [PNG [PANEL_PNG]]]
       (default build/windows-x86, docs/ledblinker-and-panel-wine.png and
       docs/device-panel-wine.png)"""

import glob
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                        os.path.join(HERE, "..", "..", "build", "windows-x86"))
PNG = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else
                      os.path.join(HERE, "..", "..", "docs", "ledblinker-and-panel-wine.png"))
PANEL_PNG = os.path.abspath(sys.argv[3] if len(sys.argv) > 3 else
                            os.path.join(HERE, "..", "..", "docs", "device-panel-wine.png"))
for name, path in [("LEDBLINKER_EXE", "ledblinker.exe"), ("LEDBLINKER_SIM_DIR", "sim"),
                   ("LEDBLINKER_SIM_LAUNCHER_EXE", "launcher/ledblinker-sim.exe"),
                   ("LEDBLINKER_PANEL_EXE", "device-panel.exe"),
                   ("LEDBLINKER_PANEL_PROBE", "tests/wine/panel_probe.exe")]:
    os.environ.setdefault(name, os.path.join(BUILD, path))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "e2e")]

from test_launcher import Launch  # noqa: E402
from test_panel import LIT, TITLE, all_six  # noqa: E402
from winesession import (PANEL_EXE, START_TIMEOUT, WineDisplay, WinePrefix,  # noqa: E402
                         panel_lamps)
from xsession import (BUTTON_CENTRE, LED_LINES, START_CALLS, held_at_a_tick,  # noqa: E402
                      traced_calls, wait_until)


def saved_lit(lamps, left, top):
    """The saved picture shows every lamp that is lit lit, at its middle."""
    for lit, _, (x, y, w, h) in lamps.values():
        if not lit:
            continue
        pixel = subprocess.run(["convert", PNG, "-crop", f"1x1+{x + w // 2 - left}+"
                                f"{y + h // 2 - top}", "-depth", "8", "txt:-"],
                               check=True, capture_output=True, text=True).stdout
        if "#%02X%02X%02X" % LIT not in pixel:
            return False
    return True


xserver = WineDisplay("1280x800")
prefix = WinePrefix(xserver.display)
launch = Launch(prefix, with_panel=True, panel_exe=PANEL_EXE)
try:
    form1 = launch.wait_for_window(xserver, "ledblinker.exe", "Form1")
    panel = launch.wait_for_window(xserver, "device-panel.exe", TITLE)
    xserver.wait_until_drawn(form1)
    xserver.wait_until_drawn(panel)
    height = xserver.frame(panel)[3]
    xserver.click(form1, *BUTTON_CENTRE)
    xserver.activate(form1)
    xserver.move_pointer_away()
    wait_until(lambda: xserver.frame(panel)[3] > height, START_TIMEOUT,
               what="the panel grown with the program's lines")

    def placed():
        """Both frames, once the panel has stood still beside Form1 again."""
        before = [xserver.frame(w) for w in (form1, panel)]
        time.sleep(0.2)
        return before == [xserver.frame(w) for w in (form1, panel)] and before
    # Both frames, and a margin of the screen round them.
    frames = wait_until(placed, START_TIMEOUT, what="the panel placed again")
    left = max(0, min(x for x, _, _, _ in frames) - 8)
    top = max(0, min(y for _, y, _, _ in frames) - 8)
    right = max(x + w for x, _, w, _ in frames) + 8
    bottom = max(y + h for _, y, _, h in frames) + 8

    def lit_and_saved():
        lamps = panel_lamps(prefix)
        if {name: lit for name, (lit, _, _) in lamps.items()} != all_six(True):
            return False
        subprocess.run(["import", "-window", "root", "-crop",
                        f"{right - left}x{bottom - top}+{left}+{top}", "+repage", PNG],
                       env=dict(os.environ, DISPLAY=xserver.display), check=True)
        return saved_lit(lamps, left, top)

    # The program held at a tick that lit the LEDs, with the trace it makes
    # in the user's temporary folder, until the panel shows it.
    [program] = launch.running("ledblinker.exe")
    trace = wait_until(lambda: glob.glob(os.path.join(prefix.path, "drive_c", "users", "*", "Temp",
                                                      "ledblinker-*.trace")),
                       START_TIMEOUT, what="the launcher's trace")[0]
    # Some ticks first, so that the panel has a toggle period to show.
    wait_until(lambda: len(traced_calls(trace)) >= len(START_CALLS) + 3 * len(LED_LINES),
               START_TIMEOUT, what="three ticks")
    with held_at_a_tick(program, lambda: traced_calls(trace), -1):
        wait_until(lit_and_saved, START_TIMEOUT, what="the LEDs lit in the picture")
    x, y, width, height = frames[1]
    subprocess.run(["convert", PNG, "-crop", f"{width}x{height}+{x - left}+{y - top}", "+repage",
                    PANEL_PNG], check=True)
    xserver.close_window(form1)
    launch.wait()
finally:
    launch.cleanup()
    prefix.stop()
    xserver.stop()
print(PNG)
print(PANEL_PNG)
