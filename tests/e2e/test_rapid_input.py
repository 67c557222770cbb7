"""ledblinker in Xvfb under rapid input: 100 presses in 2 s, by mouse and by
Space on the focused button, while it blinks."""

import time
import unittest

from xsession import BUTTON_CENTRE, XSessionTest, assert_on_the_grid, split_run, wait_until

PRESSES = 100
DELAY_MS = 20


class RapidInputTest(XSessionTest):
    def test_every_press_starts_whole_and_the_blinking_carries_on(self):
        x = self.xserver
        ways = {
            "clicks": lambda w: x.click(w, *BUTTON_CENTRE, times=PRESSES, delay_ms=DELAY_MS),
            "space": lambda w: x.key(w, "space", times=PRESSES, delay_ms=DELAY_MS),
        }
        for name, press_many in ways.items():
            with self.subTest(name):
                self.check_presses(press_many)

    def check_presses(self, press_many):
        program, window = self.start_program()

        # The burst begins right after the first tick has written -1, so a
        # start that reset the LED state would show as a second -1.
        self.xserver.click(window, *BUTTON_CENTRE)
        wait_until(lambda: any(c["call"] == "SetDataBit" for c in program.calls()),
                   step=0.005, what="the first tick")
        began = time.monotonic()
        press_many(window)
        self.assertLess(time.monotonic() - began, 4.0, "the presses took too long to send")
        time.sleep(1.1)
        self.xserver.close_window(window)
        self.assertEqual(program.wait(), 0, program.errors())
        calls = program.calls()

        pieces = split_run(calls)  # every start sequence whole
        kinds = [kind for kind, _ in pieces]
        self.assertEqual(kinds.count("start"), 1 + PRESSES)
        self.assertEqual(kinds[:2], ["start", "tick"])
        self.assertEqual(kinds[-1], "close")
        self.assertEqual(kinds.count("close"), 1)
        refs = {c["ref"] for c in calls if "ref" in c}
        self.assertEqual(len(refs), 1, "every call on the same reference")
        ticks = [call for kind, call in pieces if kind == "tick"]
        self.assertEqual([t["value"] for t in ticks],
                         [-1 if k % 2 == 0 else 0 for k in range(len(ticks))],
                         "the LED state carries through the starts")

        # After the last press: one period to the first tick, then one each,
        # on the grid that press laid.
        self.assertGreaterEqual(len(assert_on_the_grid(calls, start=-1)), 4)


if __name__ == "__main__":
    unittest.main()
