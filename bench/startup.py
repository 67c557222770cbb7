#!/usr/bin/python3
"""Start-up time and footprint: ledblinker beside a bare Qt window of the same
caption and size, and beside that window with a push button like Command1 (both
bench/bare_window, from the same build), started in turns in one Xvfb.

Measured for each start, from the moment just before the process is spawned:
- mapped: the X server maps the program's top-level window (MapNotify);
- first paint: the X server has taken the drawing that gives the window the
  look it keeps (DAMAGE events on the window, each followed by a capture of
  its pixels; the first capture that equals the settled look ends the time);
- peak RSS: VmHWM of the process once it has settled (1 s after the paint),
  and beside it the anonymous part of its resident memory then (RssAnon).

Usage: bench/startup.py [--runs N] [BUILD_DIR]   (default 20, build/release)"""

import hashlib
import os
import select
import statistics
import time

import benchsetup

ARGS = benchsetup.arguments(__doc__, ("--runs", int, 20))
BUILD = ARGS.build

from Xlib import X  # noqa: E402
from Xlib.ext import damage  # noqa: E402
from xsession import Program, XServer  # noqa: E402

BARE = os.path.join(BUILD, "bench", "bare_window")
PROGRAMS = {
    "ledblinker": [os.environ["LEDBLINKER"]],
    "bare Qt window": [BARE],
    "bare Qt window with the button": [BARE, "button"],
}
WIDTH, HEIGHT = 312, 213
SETTLE_S = 1.0
WARM_UP = 2
TIME_TARGET = 1.05
MEMORY_TARGET_KIB = 2048


def footprint_kib(pid):
    """VmHWM, and of the resident memory now the anonymous part (RssAnon):
    the rest is files mapped, libraries and fonts, shared with other programs."""
    fields = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            fields[name] = value.split()
    return int(fields["VmHWM"][0]), int(fields["RssAnon"][0])


def next_event(xlib, until):
    """The next X event with the time it was read, or None once the monotonic
    time until has come."""
    while not xlib.pending_events():
        left = until - time.monotonic()
        if left <= 0:
            return None
        select.select([xlib], [], [], left)
    return time.monotonic_ns(), xlib.next_event()


def start_once(xserver, command):
    """(ms to mapped, ms to first paint, peak RSS KiB, anonymous RSS KiB) of
    one start."""
    xlib = xserver.xlib
    root = xlib.screen().root
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    xlib.sync()
    spawned = time.monotonic_ns()
    program = Program(xserver, command=command)
    try:
        window = None
        mapped = None
        captures = []
        deadline = time.monotonic() + 10
        while (got := next_event(xlib, deadline)) is not None:
            read_ns, event = got
            if event.type == X.CreateNotify and window is None and \
                    (event.width, event.height) == (WIDTH, HEIGHT):
                window = event.window
                window.damage_create(damage.DamageReportRawRectangles)
                xlib.sync()
            elif event.type == X.MapNotify and window is not None and event.window == window:
                mapped = read_ns
                deadline = time.monotonic() + SETTLE_S
            elif event.type == xlib.extension_event.DamageNotify and mapped is not None:
                image = window.get_image(0, 0, WIDTH, HEIGHT, X.ZPixmap, 0xffffffff).data
                captures.append((read_ns, hashlib.sha1(image).hexdigest()))
                deadline = max(deadline, time.monotonic() + SETTLE_S)
        if mapped is None:
            raise RuntimeError(f"{command}: no window mapped")
        root.change_attributes(event_mask=X.NoEventMask)
        settled = window.get_image(0, 0, WIDTH, HEIGHT, X.ZPixmap, 0xffffffff).data
        look = hashlib.sha1(settled).hexdigest()
        painted = next(t for t, digest in captures if digest == look)
        peak, anonymous = footprint_kib(program.process.pid)
        xserver.close_window(window.id)
        program.wait()
        return (mapped - spawned) / 1e6, (painted - spawned) / 1e6, peak, anonymous
    finally:
        program.cleanup()


def summary(values):
    digits = 0 if all(isinstance(v, int) for v in values) else 1
    return (f"{statistics.median(values):.{digits}f} (min {min(values):.{digits}f}, "
            f"max {max(values):.{digits}f})")


def main():
    xserver = XServer()
    xserver.xlib.damage_query_version()
    results = {name: [] for name in PROGRAMS}
    try:
        for run in range(WARM_UP + ARGS.runs):
            for name, command in PROGRAMS.items():
                figures = start_once(xserver, command)
                if run >= WARM_UP:
                    results[name].append(figures)
    finally:
        xserver.stop()

    print(f"{ARGS.runs} starts each, in turns, after {WARM_UP} warm-up starts each")
    print("| program | mapped ms | first paint ms | peak RSS KiB | anonymous RSS KiB |")
    print("|---|---|---|---|---|")
    for name, rows in results.items():
        print(f"| {name} | " + " | ".join(summary(column) for column in zip(*rows)) + " |")
    ours = [statistics.median(column) for column in zip(*results["ledblinker"])]
    for reference in ("bare Qt window", "bare Qt window with the button"):
        theirs = [statistics.median(column) for column in zip(*results[reference])]
        ratio = ours[1] / theirs[1]
        extra = ours[2] - theirs[2]
        print()
        print(f"against the {reference}:")
        print(f"  first paint {ratio:.3f} x (target {TIME_TARGET:.2f}): "
              f"{'met' if ratio <= TIME_TARGET else 'NOT met'}")
        print(f"  peak RSS {extra:+.0f} KiB (target {MEMORY_TARGET_KIB:+d}): "
              f"{'met' if extra <= MEMORY_TARGET_KIB else 'NOT met'}")


if __name__ == "__main__":
    main()
