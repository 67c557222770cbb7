#!/usr/bin/python3
"""Runs every test case of a GoogleTest program under valgrind's memcheck, each
in a process of its own as CTest runs them: a memory error, or a leak that is
definite or possible and not a system library's (system.supp), fails it.

Usage: memcheck.py VALGRIND TEST_PROGRAM"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def test_cases(program):
    """Suite.Name of every test case, as --gtest_filter takes them."""
    listing = subprocess.run([program, "--gtest_list_tests"], check=True, capture_output=True,
                             text=True).stdout
    cases = []
    suite = ""
    for line in listing.splitlines():
        name = line.split("#")[0].strip()
        if not line.startswith(" "):
            suite = name
        elif name:
            cases.append(suite + name)
    return cases


def main():
    valgrind, program = sys.argv[1:3]
    failed = []
    cases = test_cases(program)
    for case in cases:
        result = subprocess.run(
            [valgrind, "--error-exitcode=99", "--leak-check=full",
             "--errors-for-leak-kinds=definite,possible",
             f"--suppressions={os.path.join(HERE, 'system.supp')}", "--quiet", program,
             f"--gtest_filter={case}"],
            capture_output=True, text=True)
        if result.returncode != 0:
            failed.append(case)
            print(f"FAILED {case} (status {result.returncode})\n{result.stdout}{result.stderr}")
        else:
            print(f"ok {case}")
    print(f"{len(cases) - len(failed)} of {len(cases)} test cases clean under memcheck")
    sys.exit(1 if failed or not cases else 0)


if __name__ == "__main__":
    main()
