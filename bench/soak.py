#!/usr/bin/python3
"""Soak: ledblinker in Xvfb against the simulated library blinks for a long
while (30 minutes by default, 9,000 ticks), then its window is closed.

Checks, and exits 1 when one fails:
- the trace is one whole start sequence, whole ticks in order with alternating
  values, and one close at the end;
- tick k lies on grid point k of the 200 ms grid laid when the timer was armed:
  none lost (the clock drops a point whose tick would come more than 50 ms
  late), none extra, never early, late by no more than a wake-up;
- no drift: the median error of the last minute is that of the first minute,
  within DRIFT_BOUND_US (a clock re-armed from each tick would drift by its
  wake-up latency every tick, tens of ms a minute);
- resident memory (VmRSS) and open file descriptors (/proc/<pid>/fd) are flat
  after the first minute: RSS grows by no more than RSS_SLACK_KIB, the fd count
  not at all.

Usage: bench/soak.py [--minutes N] [BUILD_DIR]   (default 30, build/release)"""

import os
import statistics
import sys
import time

import benchsetup

ARGS = benchsetup.arguments(__doc__, ("--minutes", float, 30.0))

from xsession import BUTTON_CENTRE, Program, XServer, split_run, wait_until  # noqa: E402

PERIOD_NS = 200_000_000
SAMPLE_EVERY_S = 5.0
SETTLE_S = 60.0
EARLY_BOUND_US = 1_000
LATE_BOUND_US = 50_000
DRIFT_BOUND_US = 2_000
RSS_SLACK_KIB = 256


def footprint(pid):
    """(VmRSS KiB, VmHWM KiB, open file descriptors) of a running process."""
    fields = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            fields[name] = value.split()
    return int(fields["VmRSS"][0]), int(fields["VmHWM"][0]), len(os.listdir(f"/proc/{pid}/fd"))


def traced_lines(program):
    with open(program.trace_path) as trace:
        return sum(1 for _ in trace)


def run(minutes):
    """Blinks for the given time; returns the trace, the footprint samples as
    (seconds since the press, RSS, HWM, fds), and the exit status."""
    want_ticks = int(minutes * 60 * 1e9 / PERIOD_NS)
    xserver = XServer()
    program = Program(xserver)
    try:
        pid = program.process.pid
        window = xserver.wait_for_window("Form1", pid)
        time.sleep(0.5)
        samples = [(0.0, *footprint(pid))]
        xserver.click(window, *BUTTON_CENTRE)
        pressed = time.monotonic()
        wait_until(lambda: program.calls(), what="the start calls")
        next_sample = pressed + SAMPLE_EVERY_S
        while time.monotonic() < pressed + minutes * 60:
            time.sleep(max(0.0, next_sample - time.monotonic()))
            samples.append((time.monotonic() - pressed, *footprint(pid)))
            next_sample += SAMPLE_EVERY_S
        wait_until(lambda: traced_lines(program) >= 8 + 6 * want_ticks, timeout=10, step=0.05,
                   what=f"{want_ticks} ticks")
        samples.append((time.monotonic() - pressed, *footprint(pid)))
        xserver.close_window(window)
        status = program.wait(timeout=30)
        return program.calls(), samples, status, want_ticks
    finally:
        program.cleanup()
        xserver.stop()


def check(calls, samples, status, want_ticks):
    """The figures as printable lines, and the failed checks."""
    failures = []
    if status != 0:
        failures.append(f"exit status {status}")
    pieces = split_run(calls)  # asserts that each start and tick is whole
    kinds = [kind for kind, _ in pieces]
    ticks = [call for kind, call in pieces if kind == "tick"]
    if kinds != ["start"] + ["tick"] * len(ticks) + ["close"]:
        failures.append("the trace is not one start, ticks, one close")
    if len(ticks) < want_ticks:
        failures.append(f"{len(ticks)} ticks, wanted {want_ticks}")
    values = [t["value"] for t in ticks]
    if values != [-1 if k % 2 == 0 else 0 for k in range(len(values))]:
        failures.append("the tick values do not alternate")
    times = [c["t_ns"] for c in calls]
    if times != sorted(times):
        failures.append("the trace times go backwards")

    # The grid's origin: the last SetISink, a few microseconds before the arming.
    arm = [c for c in calls if c["call"] == "SetISink"][-1]["t_ns"]
    errors = [(t["t_ns"] - (arm + (k + 1) * PERIOD_NS)) / 1000 for k, t in enumerate(ticks)]
    early = [(k, e) for k, e in enumerate(errors) if e < -EARLY_BOUND_US]
    late = [(k, e) for k, e in enumerate(errors) if e > LATE_BOUND_US]
    if early:
        failures.append(f"{len(early)} ticks early, first {early[0]}")
    if late:
        failures.append(f"{len(late)} ticks late or off their grid point, first {late[0]}")
    per_minute = int(60e9 / PERIOD_NS)
    first, last = errors[:per_minute], errors[-per_minute:]
    drift = statistics.median(last) - statistics.median(first)
    if abs(drift) > DRIFT_BOUND_US:
        failures.append(f"drift {drift:+.0f} us")

    settled = [s for s in samples if s[0] >= SETTLE_S]
    if not settled:
        failures.append("no footprint sample after the first minute")
        settled = samples[-1:]
    base = settled[0]
    rss_growth = max(s[1] for s in settled) - base[1]
    if rss_growth > RSS_SLACK_KIB:
        failures.append(f"RSS grew by {rss_growth} KiB after the first minute")
    fds = sorted({s[3] for s in settled})
    if len(fds) != 1:
        failures.append(f"open fds changed after the first minute: {fds}")

    sizes = sorted(abs(e) for e in errors)
    end = samples[-1]
    lines = [
        f"ticks {len(ticks)} in {(ticks[-1]['t_ns'] - arm) / 1e9:.1f} s; every tick whole, "
        f"in order, on its grid point: {'yes' if not (early or late) else 'no'}",
        f"tick error us: median {statistics.median(sizes):.0f}, "
        f"99th percentile {sizes[int(len(sizes) * 0.99) - 1]:.0f}, worst {sizes[-1]:.0f}, "
        f"earliest {min(errors):+.0f}",
        f"drift (median error, last minute against first) {drift:+.0f} us",
        f"VmRSS KiB: before the press {samples[0][1]}, at {base[0]:.0f} s {base[1]}, "
        f"end {end[1]}, most after the first minute {base[1] + rss_growth}; VmHWM {end[2]}",
        f"open fds: before the press {samples[0][3]}, at {base[0]:.0f} s {base[3]}, "
        f"end {end[3]}",
        f"exit status {status}",
    ]
    return lines, failures


def main():
    lines, failures = check(*run(ARGS.minutes))
    print(f"soak of {ARGS.minutes:g} minutes")
    for line in lines:
        print("  " + line)
    for failure in failures:
        print("FAILED: " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
