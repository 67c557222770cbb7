#!/usr/bin/python3
"""The Windows device panel's CPU use under wine, beside the floor under it:
bench/win32_floor.exe, a bare window of the system's API showing the same six
lamps from the same trace, and a second copy of it run with --look, which
also asks the trace's size every 100 ms while it grows as the panel does. In
each round the real ledblinker.exe, pressed,
blinks through the simulator at 200 ms and writes the trace; device-panel.exe
and the two floors follow it at the same time, each measured by the CPU time
of its wine process (every thread's /proc/<pid>/task/*/schedstat). Then the
program is closed and all are measured on the still trace, where the floors
cost nothing and the panel one look at the file each quarter of a second.
Wine's figures are not Windows'.

Usage: bench/panel/wine_panel_cpu.py [--rounds N] [--seconds S] [--still S] [BUILD_DIR]
       (default 3 rounds of 20 s blinking and 10 s still, build/windows-x86)"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import winebench  # noqa: E402  first: it puts the wine tests' helpers on the import path
from winebench import cpu_ns  # noqa: E402
from winesession import START_TIMEOUT, WinePanel, WineProgram, windows_path  # noqa: E402
from xsession import BUTTON_CENTRE, LED_LINES, wait_until  # noqa: E402

TITLE = "Simulated device"


def ticks_so_far(program):
    """Whole ticks in the trace, from its text: read while the simulator
    writes, a line may show only in part."""
    with open(program.trace_path, "rb") as f:
        return f.read().count(b'"call":"SetDataBit"') // len(LED_LINES)


def measure(pids, seconds):
    """Each process's CPU in ns over seconds, and the seconds taken."""
    before = [cpu_ns(pid) for pid in pids]
    started = time.monotonic()
    time.sleep(seconds)
    after = [cpu_ns(pid) for pid in pids]
    return [a - b for a, b in zip(after, before)], time.monotonic() - started


def one_round(xserver, prefix, args):
    """CPU in ns of the panel, the floor and the wineserver, blinking and still,
    with the seconds and the ticks of the blinking stretch."""
    program = WineProgram(xserver, prefix, library_dir=args.sim_dir, program=args.program)
    panel = None
    floors = []
    try:
        form1 = xserver.wait_for_window("Form1", program.process.pid, START_TIMEOUT)
        xserver.wait_until_drawn(form1)
        panel = WinePanel(prefix, program.trace_path, program=args.panel)
        for options in ((), ("--look",)):
            floors.append(subprocess.Popen(
                prefix.command(os.path.join(args.build, "bench", "win32_floor.exe"), *options,
                               windows_path(program.trace_path)),
                env=prefix.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        # Apart, each wholly on the screen.
        for pid, x, y in ((panel.process.pid, 330, 0), (floors[0].pid, 0, 300),
                          (floors[1].pid, 400, 300)):
            window = xserver.wait_for_window(TITLE, pid, START_TIMEOUT)
            xserver.xdotool("windowmove", "--sync", str(window), str(x), str(y))
        xserver.click(form1, *BUTTON_CENTRE)
        wait_until(lambda: os.path.exists(program.trace_path) and ticks_so_far(program) >= 5, 10,
                   what="the first ticks")
        pids = [panel.process.pid, *(f.pid for f in floors), prefix.server_pid()]
        ticks = ticks_so_far(program)
        blinking, seconds = measure(pids, args.seconds)
        ticks = ticks_so_far(program) - ticks
        xserver.close_window(form1)
        assert program.wait() == 0, program.errors()
        # Past the close's lines and the 2 s the looking floor goes on asking
        # the size after the trace last grew.
        time.sleep(3.0)
        still, still_seconds = measure(pids, args.still)
        assert panel.process.poll() is None and all(f.poll() is None for f in floors), \
            "a follower ended"
        return blinking, seconds, ticks, still, still_seconds
    finally:
        for floor in floors:
            if floor.poll() is None:
                floor.kill()
                floor.wait()
        if panel:
            panel.cleanup()
        program.cleanup()


def main():
    args = winebench.arguments(__doc__, ("--rounds", int, 3),
                               ("--seconds", float, 20.0, "blinking, a round"),
                               ("--still", float, 10.0, "trace still, a round"))
    arch, rounds = winebench.in_rounds(args, one_round, "1024x600")

    print(f"{arch}, {args.rounds} rounds of {args.seconds:g} s blinking at 200 ms, then "
          f"{args.still:g} s with the trace still; CPU in us a tick and % of a core:")
    print("| round | ticks | device-panel.exe | win32_floor.exe | panel / floor "
          "| win32_floor.exe --look | panel / looking floor | wineserver (all four) "
          "| still: panel, floor, looking floor |")
    print("|---|---|---|---|---|---|---|---|---|")
    for k, (blinking, seconds, ticks, still, still_seconds) in enumerate(rounds, start=1):
        cells = [f"{ns / 1000 / ticks:.0f} us, {100 * ns / 1e9 / seconds:.3f}%" for ns in blinking]
        print(f"| {k} | {ticks} | {cells[0]} | {cells[1]} | {blinking[0] / blinking[1]:.2f} | "
              f"{cells[2]} | {blinking[0] / blinking[2]:.2f} | {cells[3]} | "
              + ", ".join(f"{ns / 1000:.0f}" for ns in still[:3]) + f" us in {still_seconds:.1f} s |")
    total = [sum(r[0][n] for r in rounds) for n in range(3)]
    print(f"all rounds: panel / floor {total[0] / total[1]:.2f} (goal: within 1.2), "
          f"panel / looking floor {total[0] / total[2]:.2f}")

if __name__ == "__main__":
    main()
