#!/usr/bin/python3
"""The device panel started on a large trace, in an X server of its own: the
time to its window, the time until it has drawn the trace's last line, and its
peak memory.

The trace is what the LED program writes, start, ticks of six SetDataBit calls
with alternating values, and a CloseJovDevice at the end; the panel has caught
up when its window shows the device closed. Each panel given is measured on
each size in turn, so that a build before a change and one after it are
measured in the same run. With --readers, each trace_reading given reads the
same trace before each round of panels, beside plain readers of it (see
TraceReading.cpp), and each panel's catch-up is set against the first one's
plain reader (the call found with memchr) of the same round."""

import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "panel"))
from panelsession import XServer  # noqa: E402

CLOSED = bytes((0x4F, 0x47, 0x37))  # the closed badge's colour, as X gives it (BGRX)
SINKS = [(6, 5), (0, 4), (0, 7), (0, 6), (1, 1), (1, 3)]
DATA = [(0, 5), (0, 4), (0, 7), (0, 6), (1, 1), (1, 3)]
TIMEOUT = 300.0


def write_trace(path, count):
    """count lines as the LED program writes them; the last closes the device."""
    ref = '"ref":"0x7ffc5a10c3e0","ref_zero":false'
    t = 1_000_000
    with open(path, "w") as f:
        f.write(f'{{"t_ns":{t},"call":"InitJovLibraries","result":0}}\n')
        f.write(f'{{"t_ns":{t + 1},"call":"OpenFirstJovDevice",{ref},"result":0}}\n')
        for port, bit in SINKS:
            f.write(f'{{"t_ns":{t + 2},"call":"SetISink",{ref},"port":{port},"bit":{bit},'
                    f'"level":15,"result":0}}\n')
        written = 8
        tick = 0
        while written < count - 1:
            value = -1 if tick % 2 == 0 else 0
            t += 200_000_000
            block = "".join(f'{{"t_ns":{t + n * 1000},"call":"SetDataBit",{ref},"port":{p},'
                            f'"bit":{b},"value":{value},"result":0}}\n'
                            for n, (p, b) in enumerate(DATA))
            f.write(block)
            written += len(DATA)
            tick += 1
        f.write(f'{{"t_ns":{t + 10_000},"call":"CloseJovDevice",{ref},"result":0}}\n')
    return written + 1


def status(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    raise KeyError(key)


def shows_closed(xserver, window):
    image = xserver.image(window)
    hits, at = 0, image.find(CLOSED)
    while at >= 0 and hits < 200:
        hits += at % 4 == 0
        at = image.find(CLOSED, at + 1)
    return hits >= 200


def measure(xserver, panel, trace):
    """Seconds to the window and to the last line drawn; peak and final RSS in KiB."""
    env = dict(os.environ, DISPLAY=xserver.display)
    env.pop("QT_QPA_PLATFORM", None)
    began = time.monotonic()
    process = subprocess.Popen([panel, trace], env=env)
    try:
        window = xserver.wait_for_window("Simulated device", process.pid, TIMEOUT)
        shown = time.monotonic() - began
        deadline = began + TIMEOUT
        while not shows_closed(xserver, window):
            if time.monotonic() > deadline:
                raise RuntimeError("the panel did not catch up")
            time.sleep(0.02)
        caught_up = time.monotonic() - began
        time.sleep(1.0)
        return shown, caught_up, status(process.pid, "VmHWM"), status(process.pid, "VmRSS")
    finally:
        process.kill()
        process.wait()


def read_with(readers, trace):
    """Each reading program once on the trace: its rows, named after the build,
    the table's head, and the plain reader's seconds (the first program's)."""
    head, rows, plain = None, [], None
    for name, program in readers:
        table = subprocess.run([program, trace, "1"], check=True, capture_output=True,
                               text=True).stdout.splitlines()
        head = head or [table[0].replace("| ", "| build | ", 1), table[1] + "---|"]
        for row in table[2:]:
            rows.append(row.replace("| ", f"| {name} | ", 1))
            if plain is None and row.startswith("| call found with memchr |"):
                plain = float(row.split("|")[4])
    return head, rows, plain


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("panels", nargs="+", metavar="NAME=DEVICE-PANEL",
                        help="the device-panel builds to measure, each with a name")
    parser.add_argument("--lines", type=int, nargs="+", default=[1_000_000, 2_000_000])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--readers", nargs="*", default=[], metavar="NAME=TRACE-READING",
                        help="trace_reading builds to run on each trace, each with a name")
    args = parser.parse_args()
    panels = [p.split("=", 1) for p in args.panels]
    readers = [r.split("=", 1) for r in args.readers]
    xserver = XServer("1024x768")
    try:
        with tempfile.TemporaryDirectory(prefix="device-panel-catchup-") as work:
            for count in args.lines:
                trace = os.path.join(work, f"{count}.jsonl")
                lines = write_trace(trace, count)
                size = os.path.getsize(trace) / 1e6
                # Round by round, the readers then each panel, so that each
                # panel is set against the plain reader of its own round.
                head, reader_rows, panel_rows = None, [], []
                for _ in range(args.runs):
                    head, rows, plain = read_with(readers, trace)
                    reader_rows += rows
                    for name, panel in panels:
                        shown, caught_up, peak, rss = measure(xserver, panel, trace)
                        against = f" {caught_up / plain:.2f} |" if plain else ""
                        panel_rows.append(
                            f"| {name} | {lines:,} lines, {size:.0f} MB | {shown:.2f} | "
                            f"{caught_up:.2f} | {peak / 1024:.1f} | {rss / 1024:.1f} |{against}")
                if readers:
                    print("\n".join(head + reader_rows) + "\n")
                print("| panel | trace | window shown s | caught up s | peak RSS MiB | RSS after MiB |"
                      + (" caught up / plain reader |" if readers else ""))
                print("|---|---|---|---|---|---|" + ("---|" if readers else ""))
                print("\n".join(panel_rows), flush=True)
                os.remove(trace)
    finally:
        xserver.stop()


if __name__ == "__main__":
    main()
