#!/usr/bin/python3
"""The Windows blink clock under wine: ledblinker.exe blinks after a press;
each tick's error against the 200 ms grid comes from the simulator's trace.
In the same rounds bench/win32_clock.exe gives the reference clocks in a
window's message loop of its own: WM_TIMER (SetTimer at 200 ms) and a bare
kernel timer. Also the CPU of the blinking program beside a second copy of
the program whose window stays idle, over the same stretch. Wine's figures
are not Windows'.

Usage: bench/wine_clock.py [--rounds N] [--ticks N] [BUILD_DIR]
       (default one round of 60 ticks, build/windows-x86)"""

import os
import statistics
import subprocess
import time

import winebench  # first: it puts the wine tests' helpers on the import path
from grid import PERIOD_NS, nearest_point
from winebench import cpu_ns
from winesession import START_TIMEOUT, WineProgram
from xsession import BUTTON_CENTRE, split_run, wait_until

# A tick this late or later counts as late (the mark).
LATE_US = 1900


def row(name, lateness_us):
    ordered = sorted(lateness_us)
    late = sum(1 for t in ordered if t >= LATE_US)
    return (f"| {name} | {len(ordered)} | {statistics.median(ordered) / 1000:.2f} | "
            f"{ordered[-1] / 1000:.2f} | {ordered[0] / 1000:.2f} | {late} |")


def late_pairs(lateness_us):
    return sum(1 for a, b in zip(lateness_us, lateness_us[1:]) if a >= LATE_US and b >= LATE_US)


def one_round(xserver, prefix, args):
    """The lateness of each clock's ticks in us, and the CPU of the blinking
    program, the idle one and the wineserver in ns over the seconds taken."""
    programs = []
    try:
        windows = []
        for _ in range(2):
            programs.append(WineProgram(xserver, prefix, library_dir=args.sim_dir,
                                        program=args.program))
            windows.append(xserver.wait_for_window("Form1", programs[-1].process.pid,
                                                   START_TIMEOUT))
            xserver.wait_until_drawn(windows[-1])
            # Side by side: a window's pixels are read only where it shows.
            xserver.xdotool("windowmove", "--sync", str(windows[-1]), str(320 * len(windows) - 320),
                            "0")
        blinking, idle = programs
        xserver.click(windows[0], *BUTTON_CENTRE)
        wait_until(lambda: blinking.calls(), 10, what="the start")

        bench = os.path.join(args.build, "bench", "win32_clock.exe")
        clock = subprocess.Popen(prefix.command(bench, "--ticks", str(args.ticks)),
                                 env=prefix.env(), stdout=subprocess.PIPE, text=True)
        server = prefix.server_pid()
        before = [cpu_ns(p.process.pid) for p in programs] + [cpu_ns(server)]
        started = time.monotonic()
        output, _ = clock.communicate(timeout=args.ticks * PERIOD_NS / 1e9 + 60)
        seconds = time.monotonic() - started
        after = [cpu_ns(p.process.pid) for p in programs] + [cpu_ns(server)]

        wait_until(lambda: [k for k, _ in split_run(blinking.calls(), live=True)].count("tick")
                   >= args.ticks, 30, what=f"{args.ticks} ticks")
        for program, window in zip(programs, windows):
            xserver.close_window(window)
            assert program.wait() == 0, program.errors()
        calls = blinking.calls()
    finally:
        for program in programs:
            program.cleanup()

    origin = [c for c in calls if c["call"] == "SetISink"][5]["t_ns"]
    ticks = [c["t_ns"] for kind, c in split_run(calls) if kind == "tick"][:args.ticks]
    # Each tick against the grid point nearest it.
    lateness = {"ledblinker.exe": [(t - origin - nearest_point(t - origin) * PERIOD_NS) / 1000
                                   for t in ticks],
                "kernel": [], "wm_timer": []}
    for line in output.splitlines():
        name, _, late = line.split()[:3]
        lateness[name].append(float(late))
    return lateness, [a - b for a, b in zip(after, before)], seconds


def main():
    args = winebench.arguments(__doc__, ("--rounds", int, 1), ("--ticks", int, 60))
    arch, rounds = winebench.in_rounds(args, one_round)

    names = (("ledblinker.exe", "ledblinker.exe (its message loop)"),
             ("kernel", "bare kernel timer in a message loop"),
             ("wm_timer", "WM_TIMER (SetTimer 200 ms)"))
    print(f"{arch}, {args.rounds} rounds of {args.ticks} ticks on a 200 ms grid, lateness after "
          f"each point in ms (late: {LATE_US / 1000} ms or more):")
    print("| round | clock | ticks | median | worst | best | late |")
    print("|---|---|---|---|---|---|---|")
    for k, (lateness, _, _) in enumerate(rounds, start=1):
        for key, name in names:
            print(f"| {k} " + row(name, lateness[key]))
    worst = {key: [max(r[0][key]) for r in rounds] for key, _ in names}
    print("rounds with a late tick: " + ", ".join(
        f"{key} {sum(1 for w in worst[key] if w >= LATE_US)} of {len(rounds)}" for key, _ in names))
    print("worst tick, program / bare kernel timer, by round: " + ", ".join(
        f"{p / b:.2f}" for p, b in zip(worst["ledblinker.exe"], worst["kernel"])))
    overall = {key: max(worst[key]) for key, _ in names}
    print(f"worst tick of all rounds: ledblinker.exe {overall['ledblinker.exe'] / 1000:.2f} ms, "
          f"bare kernel timer {overall['kernel'] / 1000:.2f} ms "
          f"({overall['ledblinker.exe'] / overall['kernel']:.2f}x)")
    print("two late ticks in a row, all rounds: " + ", ".join(
        f"{key} {sum(late_pairs(r[0][key]) for r in rounds)}" for key, _ in names))
    print("median lateness, program - bare kernel timer, by round (us): " + ", ".join(
        f"{statistics.median(r[0]['ledblinker.exe']) - statistics.median(r[0]['kernel']):+.0f}"
        for r in rounds))
    seconds = sum(r[2] for r in rounds)
    used = [sum(r[1][k] for r in rounds) for k in range(3)]
    print(f"CPU over the same {seconds:.1f} s ({seconds / 0.2:.0f} ticks), in us and % of a core:")
    for name, ns in zip(("ledblinker.exe blinking", "ledblinker.exe idle",
                         "the prefix's wineserver"), used):
        print(f"  {name}: {ns / 1000:.0f} us, {ns / 1e9 / seconds * 100:.3f}%, "
              f"{ns / 1000 / (seconds / 0.2):.0f} us a tick")


if __name__ == "__main__":
    main()
