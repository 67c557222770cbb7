#!/usr/bin/python3
"""Saves the Linux pictures of docs/ as a user sees them: the installed
ledblinker-sim under a window manager (openbox), each window in its frame with
its title, the panel where it places itself beside Form1, and the pointer
away. Form1 alone before the press (ledblinker-window.png); after a press,
with the LEDs lit, Form1 and the panel beside it (ledblinker-and-panel.png)
and the panel alone (device-panel.png).

Usage: tests/panel/screenshots.py [BUILD_DIR [FOLDER]]
       (default build/release and docs/)"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                        os.path.join(HERE, "..", "..", "build", "release"))
FOLDER = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else
                         os.path.join(HERE, "..", "..", "docs"))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "e2e")]

from panel_e2e import LIT_ROWS, Image, lamp_rows  # noqa: E402
from panelsession import TIMEOUT, WindowManager, XServer  # noqa: E402
from xsession import (BUTTON_CENTRE, LED_LINES, START_CALLS, held_at_a_tick,  # noqa: E402
                      placement_faults, traced_calls, wait_until)

# The screen round the windows in a picture of more than one.
MARGIN = 8


def children(pid):
    """The names of the process's children, with their process ids."""
    listed = subprocess.run(["ps", "--ppid", str(pid), "-o", "pid=,comm="],
                            capture_output=True, text=True).stdout
    return {name: int(child) for child, name in map(str.split, listed.splitlines())}


class Screen:
    def __init__(self, xserver):
        self.xserver = xserver

    def grab(self, box, out="ppm:-"):
        """The screen's pixels inside box (x, y, width, height): 8-bit PPM,
        or written to out."""
        x, y, width, height = box
        return subprocess.run(["import", "-window", "root", "-crop",
                               f"{width}x{height}+{x}+{y}", "+repage", "-depth", "8", out],
                              env=dict(os.environ, DISPLAY=self.xserver.display),
                              capture_output=True, check=True, timeout=TIMEOUT).stdout

    def client(self, window):
        """The window's own area on the screen, inside its frame."""
        w = self.xserver.xlib.create_resource_object("window", window)
        origin = w.translate_coords(self.xserver.xlib.screen().root, 0, 0)
        geometry = w.get_geometry()
        return -origin.x, -origin.y, geometry.width, geometry.height


def around(*frames):
    left = max(0, min(x for x, _, _, _ in frames) - MARGIN)
    top = max(0, min(y for _, y, _, _ in frames) - MARGIN)
    right = max(x + w for x, _, w, _ in frames) + MARGIN
    bottom = max(y + h for _, y, _, h in frames) + MARGIN
    return left, top, right - left, bottom - top


def main():
    work = tempfile.mkdtemp(prefix="ledblinker-screenshots-")
    subprocess.run(["cmake", "--install", BUILD, "--prefix", os.path.join(work, "usr")],
                   check=True, capture_output=True)
    xserver = XServer("1280x800")
    wm = WindowManager(xserver)
    # The trace the launcher makes for itself, as a user's run shows it.
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("RAKJOV_SIM_")
           and k not in ("LD_LIBRARY_PATH", "QT_QPA_PLATFORM", "TMPDIR")}
    env.update(DISPLAY=xserver.display)
    launcher = subprocess.Popen([os.path.join(work, "usr", "bin", "ledblinker-sim")], env=env,
                                stdout=subprocess.PIPE, text=True)
    screen = Screen(xserver)
    try:
        said = launcher.stdout.readline()
        trace = said.split(" traced to ", 1)[1].split(" (removed", 1)[0].strip()
        kids = wait_until(lambda: (lambda k: {"ledblinker", "device-panel"} <= set(k) and k)(
            children(launcher.pid)), TIMEOUT, what="ledblinker and the panel")
        form = xserver.wait_for_window("Form1", kids["ledblinker"], TIMEOUT)
        panel = xserver.wait_for_window("Simulated device", kids["device-panel"], TIMEOUT)

        def placed():
            return not placement_faults(xserver.frame(form), xserver.frame(panel),
                                        xserver.screen_size(), "right")

        def settle():
            xserver.xdotool("windowactivate", "--sync", str(form))
            width, height = xserver.screen_size()
            xserver.xdotool("mousemove", str(width - 1), str(height - 1))
            wait_until(placed, TIMEOUT, what="the panel beside Form1")
            xserver.wait_until_drawn(form)
            xserver.wait_until_drawn(panel)

        settle()
        screen.grab(xserver.frame(form), "png:" + os.path.join(FOLDER, "ledblinker-window.png"))

        height = xserver.frame(panel)[3]
        xserver.click(form, *BUTTON_CENTRE)
        wait_until(lambda: xserver.frame(panel)[3] > height, TIMEOUT,
                   what="the panel grown with the program's lines")
        settle()

        # Some ticks first, so that the panel has a toggle period to show;
        # then the program held at a tick that lit the LEDs, until the panel
        # shows it: both pictures show that tick.
        wait_until(lambda: len(traced_calls(trace)) >= len(START_CALLS) + 3 * len(LED_LINES),
                   TIMEOUT, what="three ticks")
        with held_at_a_tick(kids["ledblinker"], lambda: traced_calls(trace), -1):
            wait_until(lambda: lamp_rows(Image(screen.grab(screen.client(panel)))) == LIT_ROWS,
                       TIMEOUT, what="the panel lit")
            both = around(xserver.frame(form), xserver.frame(panel))
            screen.grab(both, "png:" + os.path.join(FOLDER, "ledblinker-and-panel.png"))
            screen.grab(xserver.frame(panel), "png:" + os.path.join(FOLDER, "device-panel.png"))
        xserver.close_window(form)
        launcher.wait(timeout=TIMEOUT)
        launcher.stdout.close()
    finally:
        if launcher.poll() is None:
            launcher.terminate()
            launcher.wait()
        wm.stop()
        xserver.stop()
        shutil.rmtree(work, ignore_errors=True)
    for name in ("ledblinker-window.png", "ledblinker-and-panel.png", "device-panel.png"):
        print(os.path.join(FOLDER, name))


if __name__ == "__main__":
    main()
