#!/usr/bin/python3
"""The device panel's CPU use, in an X server of its own: while the real
LedBlinker writes a tick every 200 ms through the simulated library, and while
the trace is still. CPU time is read from /proc/<pid>/stat (user + system, in
clock ticks) and, finer, from each thread's /proc/<pid>/task/*/schedstat."""

import argparse
import glob
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "panel"))
from panelsession import BlinkDriver, Panel, XServer  # noqa: E402

TICK = 0.2  # s, the LED program's blink period
CLOCK_TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """The process's CPU time so far: from stat, and each thread's from schedstat."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    stat = (int(fields[11]) + int(fields[12])) / CLOCK_TICK  # utime, stime
    threads = {}
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        with open(path) as f:
            threads[path] = int(f.read().split()[0]) / 1e9
    return stat, threads


def used(start, end):
    """CPU seconds between two readings; a thread that ended meanwhile is lost."""
    stat = end[0] - start[0]
    sched = sum(t - start[1].get(path, 0.0) for path, t in end[1].items())
    return stat, sched


def measure(panel, driver, seconds, ticking):
    """The panel's share of one core over seconds, ticking or still."""
    start_cpu = cpu_seconds(panel.process.pid)
    start = time.monotonic()
    next_tick = start
    ticks = 0
    while True:
        now = time.monotonic()
        if now - start >= seconds:
            break
        if ticking and now >= next_tick:
            driver.call("tick")
            ticks += 1
            next_tick += TICK
        time.sleep(max(0.0, min(next_tick if ticking else start + seconds, start + seconds)
                       - time.monotonic()))
    wall = time.monotonic() - start
    end_cpu = cpu_seconds(panel.process.pid)
    stat, sched = (100 * t / wall for t in used(start_cpu, end_cpu))
    return wall, ticks, stat, sched


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--panel", required=True, help="a release build's device-panel")
    parser.add_argument("--driver", required=True, help="its panel_blink_driver")
    parser.add_argument("--sim-dir", required=True, help="the folder of its librakjov.so")
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--rounds", type=int, default=1,
                        help="rounds of blinking, each with the floor beside it")
    parser.add_argument("--latency", help="also run this panel_latency in the same X server")
    parser.add_argument("--floor", help="also measure this repaint_floor in the same X server, "
                                        "at the same time as the panel")
    args = parser.parse_args()
    xserver = XServer("1024x600")
    env = dict(os.environ, DISPLAY=xserver.display)
    env.pop("QT_QPA_PLATFORM", None)
    stop = []
    try:
        with tempfile.TemporaryDirectory(prefix="device-panel-bench-") as work:
            trace = os.path.join(work, "calls.jsonl")
            panel = Panel(xserver, trace, args.panel)
            stop.append(panel)
            driver = BlinkDriver(trace, args.driver, args.sim_dir)
            stop.append(driver)
            floor = subprocess.Popen([args.floor], env=env) if args.floor else None
            driver.call("start")
            measure(panel, driver, 2.0, ticking=True)  # past the first drawing of the lines
            for _ in range(args.rounds):
                floor_start = cpu_seconds(floor.pid) if floor else None
                wall, ticks, stat, sched = measure(panel, driver, args.seconds, ticking=True)
                print(f"{'blinking at 200 ms':>20}: {stat:.3f} % of a core by /proc/pid/stat, "
                      f"{sched:.4f} % by schedstat ({wall:.1f} s, {ticks} ticks, "
                      f"{sched * wall * 1e4 / ticks:.0f} us a tick)")
                if floor:
                    f_stat, f_sched = (100 * t / wall
                                       for t in used(floor_start, cpu_seconds(floor.pid)))
                    print(f"{'repaint floor':>20}: {f_stat:.3f} % of a core by /proc/pid/stat, "
                          f"{f_sched:.4f} % by schedstat (six LED widgets repainted every "
                          f"200 ms, at the same time); panel / floor {sched / f_sched:.2f}")
            if floor:
                floor.kill()
                floor.wait()
            wall, ticks, stat, sched = measure(panel, driver, args.seconds, ticking=False)
            print(f"{'trace still':>20}: {stat:.3f} % of a core by /proc/pid/stat, "
                  f"{sched:.4f} % by schedstat ({wall:.1f} s)")
            driver.call("stop")
            driver.end()
            panel.stop()
        if args.latency:
            subprocess.run([args.latency], env=env, check=True)
    finally:
        for process in stop:
            process.stop()
        xserver.stop()


if __name__ == "__main__":
    main()
