"""ledblinker in the session's window system: the ticks keep the grid of the
press, whatever holds the program up, a point passing with no tick rather
than a tick off the grid: a slow device's tick runs past the next point, a
box of the device library's (tests/boxlib) stays up inside a tick for
several, and the process is stopped and resumed between two points."""

import signal
import time
import unittest

from grid import PERIOD_NS, assert_on_the_grid
from session import SessionTest
from xsession import box_library, split_run, wait_for_ticks

# A tick of six calls takes 240 ms: the next point passes during it.
CALL_NS = 40_000_000
STOPPED_NS = 2_000_000_000


class TickGridTest(SessionTest):
    def press_and_close_after(self, program, window, more_ticks, after=None):
        """Presses, runs after() once a tick has come, then closes once
        more_ticks more ticks have come; the trace."""
        self.xserver.key(window, "space")
        wait_for_ticks(program, 1)
        if after:
            after()
        seen = len(wait_for_ticks(program, 1)[1])
        wait_for_ticks(program, seen + more_ticks)
        self.xserver.close_window(window)
        self.assertEqual(program.wait(), 0, program.errors())
        return program.calls()

    def test_a_slow_device_gives_no_tick_for_the_point_passed_during_a_tick(self):
        program, window = self.start_program(
            extra_env={"RAKJOV_SIM_DELAY_US": str(CALL_NS // 1000)})
        calls = self.press_and_close_after(program, window, more_ticks=5)
        ticks = assert_on_the_grid(calls, program.cpu_wait, call_ns=CALL_NS)
        self.assertGreaterEqual(len(ticks), 6)

    def test_a_box_inside_a_tick_gives_no_tick_for_the_points_passed_while_it_was_up(self):
        # The box comes in the second tick's first call.
        program, window = self.start_program(**box_library("SetDataBit:7"))

        def dismiss_the_box():
            box = self.wait_for_box(program, window)
            self.xserver.wait_until_drawn(box)
            # Held up for five points and more, by the trace's clock.
            up = program.clock_ns()
            while program.clock_ns() < up + 5 * PERIOD_NS + PERIOD_NS // 2:
                time.sleep(0.05)
            self.xserver.key(box, "Return")

        calls = self.press_and_close_after(program, window, more_ticks=3, after=dismiss_the_box)
        ticks = assert_on_the_grid(calls, program.cpu_wait)
        self.assertGreaterEqual(ticks[2][0] - ticks[1][0], 6, "the box was up for a second")
        self.assertEqual(len(split_run(calls)), 1 + len(ticks) + 1)

    def test_a_stop_resumed_between_two_points_gives_no_tick_until_the_next(self):
        # Resumed half a period past a point, on the trace's clock: a tick
        # given at once would be 100 ms late.
        def stop_and_resume():
            origin = [c for c in program.calls() if c["call"] == "SetISink"][-1]["t_ns"]
            program.process.send_signal(signal.SIGSTOP)
            points = (program.clock_ns() + STOPPED_NS - origin) // PERIOD_NS + 1
            resume = origin + points * PERIOD_NS + PERIOD_NS // 2
            time.sleep(max(0, resume - program.clock_ns()) / 1e9)
            program.process.send_signal(signal.SIGCONT)

        program, window = self.start_program()
        calls = self.press_and_close_after(program, window, more_ticks=3, after=stop_and_resume)
        ticks = assert_on_the_grid(calls, program.cpu_wait)
        stopped = max(b[1] - a[1] for a, b in zip(ticks, ticks[1:]))
        self.assertGreaterEqual(stopped, STOPPED_NS, "no stop between two ticks")


if __name__ == "__main__":
    unittest.main()
