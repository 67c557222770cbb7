"""The simulator's trace under wine on a file that takes only part of a line,
then has room again, as a disk that fills up and is freed: the part is taken
back, and the calls that could not be written are counted in the line that
comes with the next one, so that every line is whole and every call is in
the trace or in a count, whether one thread writes or several of one program.
The room is a file size limit that the test lifts while the writer waits
(SIGXFSZ ignored, as programs that handle full files do). And a program that
ends while its threads are calling ends at once, its lines whole."""

import itertools
import json
import os
import resource
import select
import signal
import subprocess
import tempfile
import unittest

from winesession import START_TIMEOUT, WinePrefix, windows_path

WRITER_EXE = os.environ.get("LEDBLINKER_FAST_WRITER_EXE", "panel_fast_writer.exe")
THREADS_EXE = os.environ.get("LEDBLINKER_SIM_THREADS_EXE", "sim_threads.exe")
CALLS = 3000
PAUSE_AT = 2000  # well past the limits below
THREADS = 4
# The writers and the calls they make in all: one thread, or several of one
# program, which each pause half way, after the first binds each entry point
# with a call.
WRITERS = {
    "one thread": ((WRITER_EXE, str(CALLS), str(PAUSE_AT)), CALLS),
    "threads": ((THREADS_EXE, str(THREADS), str(CALLS), "pause"), 5 + THREADS * CALLS),
}
# Two limits a byte apart: at least one falls inside a line.
LIMITS = (65536, 65537)


class TraceRoomTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = WinePrefix(display="")
        # The server, which opens the files and writes the prefix's own, runs
        # without the writer's limit: once the one that made the prefix has
        # gone, one that stays.
        cls.prefix.wait_for_server()
        subprocess.run(["wineserver", "-p"], env=cls.prefix.env(), check=True)

    @classmethod
    def tearDownClass(cls):
        cls.prefix.stop()

    def write_under_a_limit(self, trace, limit, command):
        """Runs the writer's command with its files limited to limit bytes
        until it pauses, lifts the limit and lets it end: its exit status."""
        _, hard = resource.getrlimit(resource.RLIMIT_FSIZE)

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, hard))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        env = self.prefix.env()
        env["RAKJOV_SIM_TRACE"] = windows_path(trace)
        writer = subprocess.Popen(self.prefix.command(*command),
                                  env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, preexec_fn=limited,
                                  restore_signals=False)
        try:
            ready, _, _ = select.select([writer.stdout], [], [], START_TIMEOUT)
            # In text, which on Windows ends its line with \r\n.
            self.assertEqual(writer.stdout.readline().strip() if ready else b"", b"paused")
            self.assertLessEqual(os.path.getsize(trace), limit)
            resource.prlimit(writer.pid, resource.RLIMIT_FSIZE, (hard, hard))
            writer.stdin.write(b"\n")
            writer.stdin.close()
            return writer.wait(timeout=START_TIMEOUT)
        finally:
            if writer.poll() is None:
                writer.kill()
                writer.wait()
            writer.stdout.close()

    def read_trace(self, trace):
        """The trace's torn lines, its calls and the calls it counts as
        lost."""
        with open(trace, "rb") as f:
            lines = f.read().split(b"\n")
        self.assertEqual(lines.pop(), b"", "the trace ends with a whole line")
        torn = []
        calls = lost = 0
        for line in lines:
            try:
                entry = json.loads(line)
            except ValueError:
                torn.append(line)
                continue
            if "lost_lines" in entry:
                lost += entry["lost_lines"]
            else:
                calls += 1
        return torn, calls, lost

    def test_a_part_line_is_taken_back_and_the_lost_lines_are_counted(self):
        for (writers, (command, made)), limit in itertools.product(WRITERS.items(), LIMITS):
            with self.subTest(writers=writers, limit=limit), \
                    tempfile.TemporaryDirectory() as folder:
                trace = os.path.join(folder, "calls.trace")
                self.assertEqual(self.write_under_a_limit(trace, limit, command), 0)
                torn, calls, lost = self.read_trace(trace)
                self.assertEqual(torn, [], "lines run into each other")
                self.assertGreater(lost, 0, "the limit was never reached")
                self.assertEqual(calls + lost, made,
                                 "every call is in the trace or counted as lost")

    def test_a_program_that_ends_while_its_threads_call_ends_at_once(self):
        """The system ends the other threads first, one of them perhaps in
        the middle of its line, holding the writer: the simulator, told of
        the end, does not wait for it. On a file that is full by then, what
        it cannot count is said on standard error."""
        _, hard = resource.getrlimit(resource.RLIMIT_FSIZE)
        for limit, attempt in itertools.product((hard, LIMITS[0]), range(3)):
            with self.subTest(full=limit != hard, attempt=attempt), \
                    tempfile.TemporaryDirectory() as folder:
                trace = os.path.join(folder, "calls.trace")
                env = self.prefix.env()
                env["RAKJOV_SIM_TRACE"] = windows_path(trace)

                def limited(limit=limit):
                    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, hard))
                    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

                writer = subprocess.run(
                    self.prefix.command(THREADS_EXE, str(THREADS), str(CALLS),
                                        "end-while-calling"),
                    env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                    preexec_fn=limited, restore_signals=False, timeout=START_TIMEOUT,
                    check=False)
                errors = writer.stderr.decode(errors="replace")
                self.assertEqual(writer.returncode, 0, errors)
                torn, calls, lost = self.read_trace(trace)
                self.assertEqual(torn, [], "lines run into each other")
                if limit == hard:
                    self.assertGreaterEqual(calls, 5 + THREADS * CALLS)
                    self.assertEqual(lost, 0)
                else:
                    self.assertRegex(errors, r"\d+ calls are missing from trace file .*, "
                                             r"and so is their count")

if __name__ == "__main__":
    unittest.main()
