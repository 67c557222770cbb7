"""ledblinker in Xvfb: the ticks keep the grid of the press, whatever holds
the program up (tick_grid_cases): a slow device's tick runs past the next
point, a box of the device library's (tests/boxlib) stays up inside a tick for
several, and here also the process is stopped and resumed between two
points."""

import signal
import time
import unittest

from tick_grid_cases import TickGridCases
from xsession import PERIOD_NS, XSessionTest, assert_on_the_grid

STOPPED_NS = 2_000_000_000


class TickGridTest(TickGridCases, XSessionTest):
    def test_a_stop_resumed_between_two_points_gives_no_tick_until_the_next(self):
        # Resumed half a period past a point, on the trace's clock (the
        # system's monotonic clock, as Python's): a tick given at once would
        # be 100 ms late.
        def stop_and_resume():
            origin = [c for c in program.calls() if c["call"] == "SetISink"][-1]["t_ns"]
            program.process.send_signal(signal.SIGSTOP)
            points = (time.monotonic_ns() + STOPPED_NS - origin) // PERIOD_NS + 1
            resume = origin + points * PERIOD_NS + PERIOD_NS // 2
            time.sleep(max(0, resume - time.monotonic_ns()) / 1e9)
            program.process.send_signal(signal.SIGCONT)

        program, window = self.start_program()
        calls = self.press_and_close_after(program, window, more_ticks=3, after=stop_and_resume)
        ticks = assert_on_the_grid(calls)
        stopped = max(b[1] - a[1] for a, b in zip(ticks, ticks[1:]))
        self.assertGreaterEqual(stopped, STOPPED_NS, "no stop between two ticks")


if __name__ == "__main__":
    unittest.main()
