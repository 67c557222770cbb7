"""What the benchmarks in Xvfb share: the build they measure, named by the last
argument (build/release by default), and the end-to-end tests' X session helpers
(tests/e2e/xsession.py) on the import path, pointed at that build."""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def arguments(doc, *options):
    """The command line, parsed: options as (flag, type, default), then the
    build folder, made absolute. Import xsession only after this."""
    parser = argparse.ArgumentParser(description=doc.split("\n\n")[0])
    for flag, kind, default in options:
        parser.add_argument(flag, type=kind, default=default)
    parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "build", "release"))
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    os.environ.setdefault("LEDBLINKER", os.path.join(args.build, "ledblinker"))
    os.environ.setdefault("LEDBLINKER_SIM_DIR", os.path.join(args.build, "sim"))
    sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
    return args
