#!/usr/bin/python3
"""The blink clock's precision: ledblinker in Xvfb blinks 50 ticks after a press;
each batch's error against the 200 ms grid is taken from the simulator's trace,
beside reference clocks run at the same time (bench/clock_grid): a bare kernel
timer, QTimer with Qt::PreciseTimer and with Qt::CoarseTimer. Also the
program's CPU while blinking.

Usage: bench/clock_precision.py [BUILD_DIR]   (default build/release)"""

import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build",
                                                                           "release"))
os.environ.setdefault("LEDBLINKER", os.path.join(BUILD, "ledblinker"))
os.environ.setdefault("LEDBLINKER_SIM_DIR", os.path.join(BUILD, "sim"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from grid import PERIOD_NS, nearest_point  # noqa: E402
from xsession import BUTTON_CENTRE, Program, XServer, split_run, wait_until  # noqa: E402

TICKS = 50


def cpu_ns(pid):
    """Time the process has run on a CPU, in ns (schedstat, not 10 ms ticks)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/schedstat") as f:
            total += int(f.read().split()[0])
    return total


def errors_us(origin, ticks):
    """Each tick's error against the grid point nearest it."""
    return [(t - origin - nearest_point(t - origin) * PERIOD_NS) / 1000 for t in ticks]


def summary(name, errors):
    """Error sizes (early or late) and the signed drift over the run."""
    sizes = sorted(abs(e) for e in errors)
    tenth = max(1, len(errors) // 10)
    drift = statistics.mean(errors[-tenth:]) - statistics.mean(errors[:tenth])
    return (f"| {name} | {len(errors)} | {statistics.median(sizes):.0f} | "
            f"{sizes[int(len(sizes) * 0.95) - 1]:.0f} | {sizes[-1]:.0f} | "
            f"{min(errors):.0f} | {drift:+.0f} |")


def main():
    xserver = XServer()
    program = Program(xserver)
    try:
        window = xserver.wait_for_window("Form1", program.process.pid)
        time.sleep(0.5)
        reference = subprocess.Popen([os.path.join(BUILD, "bench", "clock_grid"),
                                      str(PERIOD_NS // 1_000_000), str(TICKS)],
                                     stdout=subprocess.PIPE, text=True)
        xserver.click(window, *BUTTON_CENTRE)

        def ticks():
            return [c for kind, c in split_run(program.calls(), live=True) if kind == "tick"]

        wait_until(lambda: len(ticks()) >= 2, timeout=5, what="two ticks")
        cpu_start, wall_start = cpu_ns(program.process.pid), time.monotonic_ns()
        wait_until(lambda: len(ticks()) >= TICKS, timeout=TICKS * 0.2 + 5, what="the ticks")
        cpu_used, wall = cpu_ns(program.process.pid) - cpu_start, time.monotonic_ns() - wall_start
        xserver.close_window(window)
        status = program.wait()
        out, _ = reference.communicate(timeout=30)
        calls = program.calls()
    finally:
        program.cleanup()
        xserver.stop()

    pieces = split_run(calls)
    arm = [c for c in calls if c["call"] == "SetISink"][-1]["t_ns"]
    program_ticks = [c["t_ns"] for kind, c in pieces if kind == "tick"][:TICKS]

    print("| clock | ticks | median error us | 95th percentile us | worst us | "
          "earliest (signed) us | drift first to last tenth us |")
    print("|---|---|---|---|---|---|---|")
    print(summary("ledblinker (trace)", errors_us(arm, program_ticks)))
    floor = None
    for line in out.splitlines():
        series = json.loads(line)
        print(summary(series["clock"], errors_us(series["origin"], series["ticks"])))
        if series["cpu_ns_per_tick"] >= 0:
            floor = series["cpu_ns_per_tick"]
    ticks_measured = wall / PERIOD_NS
    print()
    print(f"ledblinker exit status {status}; CPU while blinking "
          f"{100 * cpu_used / wall:.4f}% of a core ({cpu_used / 1e6:.2f} ms in {wall / 1e9:.1f} s, "
          f"{cpu_used / ticks_measured / 1000:.0f} us per tick)")
    if floor is not None:
        print(f"bare kernel timer wake-up: {floor / 1000:.0f} us per tick, "
              f"{100 * floor / PERIOD_NS:.4f}% of a core")


if __name__ == "__main__":
    main()
