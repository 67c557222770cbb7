#!/usr/bin/python3
"""Saves the window of ledblinker.exe under wine, in openbox's frame, with its
button focused and the pointer away: the picture in docs/windows.md.

Usage: tests/wine/window_screenshot.py [BUILD_DIR [PNG]]
       (default build/windows-x86 and docs/ledblinker-window-wine.png)"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                        os.path.join(HERE, "..", "..", "build", "windows-x86"))
PNG = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else
                      os.path.join(HERE, "..", "..", "docs", "ledblinker-window-wine.png"))
os.environ.setdefault("LEDBLINKER_EXE", os.path.join(BUILD, "ledblinker.exe"))
os.environ.setdefault("LEDBLINKER_SIM_DIR", os.path.join(BUILD, "sim"))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "e2e")]

from winesession import START_TIMEOUT, WineDisplay, WinePrefix, WineProgram  # noqa: E402

xserver = WineDisplay()
prefix = WinePrefix(xserver.display)
program = WineProgram(xserver, prefix)
try:
    window = xserver.wait_for_window("Form1", program.process.pid, START_TIMEOUT)
    xserver.activate(window)
    xserver.move_pointer_away()
    xserver.wait_until_drawn(window)
    xserver.screenshot_with_frame(window, PNG)
    xserver.close_window(window)
    program.wait()
finally:
    program.cleanup()
    prefix.stop()
    xserver.stop()
print(PNG)
