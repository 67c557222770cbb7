"""What the benchmarks under wine share: the build they measure, named by the
last argument (build/windows-x86 by default), the wine tests' helpers
(tests/wine/winesession.py, tests/e2e/xsession.py) on the import path, the
CPU a process has used, and rounds run in one X server with openbox and one
wine prefix. Wine's figures are not Windows'."""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests", "wine"), os.path.join(HERE, "..", "tests", "e2e")]

from winesession import WineDisplay, WinePrefix  # noqa: E402


def arguments(doc, *options):
    """The command line, parsed: options as (flag, type, default[, help]),
    then the build folder, made absolute, with the programs it holds (or
    those the wine tests' variables name): program, sim_dir and panel."""
    parser = argparse.ArgumentParser(description=doc.split("\n\n")[0])
    for flag, kind, default, *help in options:
        parser.add_argument(flag, type=kind, default=default, help=help[0] if help else None)
    parser.add_argument("build", nargs="?",
                        default=os.path.join(HERE, "..", "build", "windows-x86"))
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.program = os.environ.get("LEDBLINKER_EXE", os.path.join(args.build, "ledblinker.exe"))
    args.sim_dir = os.environ.get("LEDBLINKER_SIM_DIR", os.path.join(args.build, "sim"))
    args.panel = os.environ.get("LEDBLINKER_PANEL_EXE",
                                os.path.join(args.build, "device-panel.exe"))
    return args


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


def in_rounds(args, one_round, *screen):
    """The program's arch, and one_round(xserver, prefix, args)'s results
    args.rounds times, in one Xvfb (of the screen size given) with openbox
    and one wine prefix of that arch."""
    arch = pe_arch(args.program)
    xserver = WineDisplay(*screen)
    prefix = WinePrefix(xserver.display, arch)
    try:
        return arch, [one_round(xserver, prefix, args) for _ in range(args.rounds)]
    finally:
        prefix.stop()
        xserver.stop()
