"""ledblinker in Xvfb against a slow simulated device: every call takes 50 ms,
so a tick of six calls takes 300 ms, longer than the 200 ms blink period."""

import signal
import time
import unittest

from xsession import (LED_LINES, XSessionTest, assert_closed_after_the_tick, assert_on_the_grid,
                      split_run, wait_inside_a_tick, wait_until)

CALL_MS = 50
CALL_NS = CALL_MS * 1_000_000
TICK_NS = len(LED_LINES) * CALL_NS


class SlowDeviceTest(XSessionTest):
    def setUp(self):
        slow = {"RAKJOV_SIM_DELAY_US": str(CALL_MS * 1000)}
        self.program, self.window = self.start_program(extra_env=slow)

    def press(self):
        # Space on the focused button: the pointer stays off the window, so
        # nothing but the device calls could change how the window looks.
        self.xserver.key(self.window, "space")

    def close_and_wait(self):
        self.xserver.close_window(self.window)
        self.assertEqual(self.program.wait(), 0, self.program.errors())
        return self.program.calls()

    def test_ticks_are_whole_one_call_at_a_time_and_do_not_pile_up(self):
        self.press()
        time.sleep(3.5)
        calls = self.close_and_wait()

        pieces = split_run(calls)
        kinds = [kind for kind, _ in pieces]
        ticks = [call for kind, call in pieces if kind == "tick"]
        self.assertEqual(kinds, ["start"] + ["tick"] * len(ticks) + ["close"])
        self.assertEqual([t["value"] for t in ticks],
                         [-1 if k % 2 == 0 else 0 for k in range(len(ticks))])
        # Each call begins only once the one before has returned: nothing
        # runs inside a call, nothing between the calls of one tick.
        for before, after in zip(calls, calls[1:]):
            self.assertGreaterEqual(after["t_ns"] - before["t_ns"], CALL_NS,
                                    f"{after['call']} began inside {before['call']}")
        # On the grid, each tick on the first point after the tick before:
        # the point passed during a tick gives none.
        self.assertGreaterEqual(len(assert_on_the_grid(calls, call_ns=CALL_NS)), 6)

    def test_a_close_during_a_tick_closes_the_device_once_after_it(self):
        # Ten ticks in, twenty grid points have passed: a clock that gave a
        # tick for each would still owe ten when the close comes.
        self.press()
        tick = wait_inside_a_tick(self.program, after_ticks=10)
        calls = self.close_and_wait()
        assert_closed_after_the_tick(calls, tick, CALL_NS)

    def test_the_window_repaints_between_ticks(self):
        looks = self.xserver.wait_until_drawn(self.window)
        # What is uncovered stays black until the program draws it again.
        self.program.process.send_signal(signal.SIGSTOP)
        self.xserver.cover(self.window).destroy()
        self.xserver.xlib.sync()
        time.sleep(0.3)
        self.assertNotEqual(self.xserver.pixels(self.window), looks, "the server redrew the window")
        self.program.process.send_signal(signal.SIGCONT)
        wait_until(lambda: self.xserver.pixels(self.window) == looks, timeout=5, what="the repaint")

        self.press()
        wait_inside_a_tick(self.program, after_ticks=3)
        repaints = []
        for pause in (0.0, 0.1, 0.2, 0.05, 0.15):
            cover = self.xserver.cover(self.window)
            wait_until(lambda: self.xserver.pixels(self.window) != looks, what="the cover")
            time.sleep(pause)
            cover.destroy()
            self.xserver.xlib.sync()
            uncovered = time.monotonic_ns()
            wait_until(lambda: self.xserver.pixels(self.window) == looks, timeout=5, step=0.002,
                       what="the repaint")
            repaints.append((uncovered, time.monotonic_ns()))
        time.sleep(0.4)
        calls = self.close_and_wait()

        ticks = [call["t_ns"] for kind, call in split_run(calls) if kind == "tick"]
        for uncovered, repainted in repaints:
            # Drawn again in the gap after the tick under way or the next one,
            # while the blinking goes on.
            self.assertLess(repainted - uncovered, 2 * TICK_NS + 100_000_000)
            self.assertTrue(any(t < uncovered for t in ticks))
            self.assertTrue(any(t > repainted for t in ticks), "the blinking stopped")


if __name__ == "__main__":
    unittest.main()
