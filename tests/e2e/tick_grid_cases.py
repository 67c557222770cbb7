"""The cases of the ticks' grid, for the program on either system: the ticks
keep the grid of the press, whatever holds the program up, a point passing
with no tick rather than a tick off the grid. Mixed into a session's test
case (tests/e2e/test_tick_grid.py, tests/wine/test_tick_grid.py)."""

import os
import time

from xsession import LED_LINES, assert_on_the_grid, split_run, wait_until

BOX_DIR = os.environ.get("LEDBLINKER_BOX_DIR", "")
# A tick of six calls takes 240 ms: the next point passes during it.
CALL_NS = 40_000_000


def whole_ticks(program):
    return sum(1 for c in program.calls() if c["call"] == "SetDataBit") // len(LED_LINES)


class TickGridCases:
    """The cases of either system, mixed into its session's test case, which
    starts the program against the box library (start_with_a_box) and finds
    its box (find_box)."""

    timeout = 20.0

    def start_with_a_box(self, box_at):
        return self.start_program(library_dir=BOX_DIR, extra_env={"RAKJOV_BOX_AT": box_at})

    def find_box(self, program, window):
        return self.xserver.wait_for_window("rakjov", program.process.pid)

    def press_and_close_after(self, program, window, more_ticks, after=None):
        """Presses, runs after() once a tick has come, then closes once
        more_ticks more ticks have come; the trace."""
        self.xserver.key(window, "space")
        wait_until(lambda: whole_ticks(program) >= 1, self.timeout, what="the first tick")
        if after:
            after()
        seen = whole_ticks(program)
        wait_until(lambda: whole_ticks(program) >= seen + more_ticks, self.timeout,
                   what=f"{more_ticks} more ticks")
        self.xserver.close_window(window)
        self.assertEqual(program.wait(), 0, program.errors())
        return program.calls()

    def test_a_slow_device_gives_no_tick_for_the_point_passed_during_a_tick(self):
        program, window = self.start_program(
            extra_env={"RAKJOV_SIM_DELAY_US": str(CALL_NS // 1000)})
        calls = self.press_and_close_after(program, window, more_ticks=5)
        self.assertGreaterEqual(len(assert_on_the_grid(calls, call_ns=CALL_NS)), 6)

    def test_a_box_inside_a_tick_gives_no_tick_for_the_points_passed_while_it_was_up(self):
        # The box comes in the second tick's first call.
        program, window = self.start_with_a_box("SetDataBit:7")

        def dismiss_the_box():
            box = self.find_box(program, window)
            self.xserver.wait_until_drawn(box)
            time.sleep(1.1)  # held up for five points and more
            self.xserver.key(box, "Return")

        calls = self.press_and_close_after(program, window, more_ticks=3, after=dismiss_the_box)
        ticks = assert_on_the_grid(calls)
        self.assertGreaterEqual(ticks[2][0] - ticks[1][0], 6, "the box was up for a second")
        self.assertEqual(len(split_run(calls)), 1 + len(ticks) + 1)
