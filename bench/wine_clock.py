#!/usr/bin/python3
"""The Windows blink clock under wine: ledblinker.exe blinks 60 ticks after a
press; each tick's error against the 200 ms grid comes from the simulator's
trace. In the same run bench/win32_clock.exe gives the reference clocks in a
window's message loop of its own: WM_TIMER (SetTimer at 200 ms) and a bare
kernel timer. Also the CPU of the blinking program beside a second copy of
the program whose window stays idle, over the same stretch. Wine's figures
are not Windows'.

Usage: bench/wine_clock.py [BUILD_DIR]   (default build/windows-x86)"""

import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build",
                                                                           "windows-x86"))
os.environ.setdefault("LEDBLINKER_EXE", os.path.join(BUILD, "ledblinker.exe"))
os.environ.setdefault("LEDBLINKER_SIM_DIR", os.path.join(BUILD, "sim"))
sys.path[:0] = [os.path.join(HERE, "..", "tests", "wine"), os.path.join(HERE, "..", "tests", "e2e")]

from winesession import (PERIOD_NS, START_TIMEOUT, WineDisplay, WinePrefix,  # noqa: E402
                         WineProgram)
from xsession import BUTTON_CENTRE, split_run, wait_until  # noqa: E402

TICKS = 60


def pe_arch(path):
    """win32 or win64, from the program's PE header."""
    with open(path, "rb") as f:
        header = f.read(4096)
    pe = int.from_bytes(header[0x3c:0x40], "little")
    return "win64" if header[pe + 4:pe + 6] == b"\x64\x86" else "win32"


def cpu_ns(pid):
    """Time the process has run on a CPU, in ns (schedstat, not 10 ms ticks)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:
            pass  # a thread that has just ended
    return total


def wineserver_pid(prefix):
    """The prefix's wineserver: the one process whose environment names it."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if not f.read().startswith("wineserver"):
                    continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                if f"WINEPREFIX={prefix.path}".encode() in f.read().split(b"\0"):
                    return int(pid)
        except OSError:
            pass
    return None


def row(name, lateness_us):
    ordered = sorted(lateness_us)
    return (f"| {name} | {len(ordered)} | {statistics.median(ordered) / 1000:.2f} | "
            f"{ordered[-1] / 1000:.2f} | {ordered[0] / 1000:.2f} |")


def main():
    arch = pe_arch(os.environ["LEDBLINKER_EXE"])
    xserver = WineDisplay()
    prefix = WinePrefix(xserver.display, arch)
    programs = []
    try:
        windows = []
        for _ in range(2):
            programs.append(WineProgram(xserver, prefix))
            windows.append(xserver.wait_for_window("Form1", programs[-1].process.pid,
                                                   START_TIMEOUT))
            xserver.wait_until_drawn(windows[-1])
            # Side by side: a window's pixels are read only where it shows.
            xserver.xdotool("windowmove", "--sync", str(windows[-1]), str(320 * len(windows) - 320),
                            "0")
        blinking, idle = programs
        xserver.click(windows[0], *BUTTON_CENTRE)
        wait_until(lambda: blinking.calls(), 10, what="the start")

        clock = subprocess.Popen(prefix.command(os.path.join(BUILD, "bench", "win32_clock.exe"),
                                                "--ticks", str(TICKS)),
                                 env=prefix.env(), stdout=subprocess.PIPE, text=True)
        server = wineserver_pid(prefix)
        before = [cpu_ns(p.process.pid) for p in programs] + [cpu_ns(server)]
        started = time.monotonic()
        output, _ = clock.communicate(timeout=TICKS * PERIOD_NS / 1e9 + 60)
        seconds = time.monotonic() - started
        after = [cpu_ns(p.process.pid) for p in programs] + [cpu_ns(server)]

        wait_until(lambda: [k for k, _ in split_run(blinking.calls(), live=True)].count("tick")
                   >= TICKS, 30, what=f"{TICKS} ticks")
        for program, window in zip(programs, windows):
            xserver.close_window(window)
            assert program.wait() == 0, program.errors()
        calls = blinking.calls()
    finally:
        for program in programs:
            program.cleanup()
        prefix.stop()
        xserver.stop()

    origin = [c for c in calls if c["call"] == "SetISink"][5]["t_ns"]
    ticks = [c["t_ns"] for kind, c in split_run(calls) if kind == "tick"][:TICKS]
    program_us = [(t - (origin + k * PERIOD_NS)) / 1000 for k, t in enumerate(ticks, start=1)]
    reference = {"kernel": [], "wm_timer": []}
    for line in output.splitlines():
        name, _, lateness = line.split()[:3]
        reference[name].append(float(lateness))

    print(f"{arch}, {TICKS} ticks on a 200 ms grid, lateness after each point in ms:")
    print("| clock | ticks | median | worst | best |")
    print("|---|---|---|---|---|")
    print(row("ledblinker.exe (waitable timer in its message loop)", program_us))
    print(row("bare kernel timer in a message loop", reference["kernel"]))
    print(row("WM_TIMER (SetTimer 200 ms)", reference["wm_timer"]))
    used = [a - b for a, b in zip(after, before)]
    print(f"CPU over the same {seconds:.1f} s ({seconds / 0.2:.0f} ticks), in us and % of a core:")
    for name, ns in zip(("ledblinker.exe blinking", "ledblinker.exe idle",
                         "the prefix's wineserver"), used):
        print(f"  {name}: {ns / 1000:.0f} us, {ns / 1e9 / seconds * 100:.3f}%")

if __name__ == "__main__":
    main()
