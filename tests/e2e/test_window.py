"""ledblinker in Xvfb against the simulated library: press, blink, close."""

import time
import unittest

from xsession import BUTTON_CENTRE, XSessionTest, assert_on_the_grid, split_run, wait_until


class WindowTest(XSessionTest):
    def setUp(self):
        self.program, self.window = self.start_program()

    def press(self):
        self.xserver.click(self.window, *BUTTON_CENTRE)

    def close_and_wait(self):
        self.xserver.close_window(self.window)
        status = self.program.wait()
        self.assertEqual(status, 0, self.program.errors())

    def test_press_blink_and_close(self):
        time.sleep(0.3)
        self.assertEqual(self.program.loaded_libraries(), [], "loaded before the press")
        self.assertEqual(self.program.calls(), [])

        self.press()
        wait_until(lambda: self.program.calls(), what="the start calls")
        self.assertEqual(len(self.program.loaded_libraries()), 1)
        time.sleep(1.0)
        self.close_and_wait()

        pieces = split_run(self.program.calls())
        kinds = [kind for kind, _ in pieces]
        self.assertEqual(kinds[0], "start")
        self.assertEqual(kinds[-1], "close")
        ticks = [call for kind, call in pieces if kind == "tick"]
        self.assertEqual(kinds, ["start"] + ["tick"] * len(ticks) + ["close"])
        # Five or six points passed; a busy machine may drop one.
        self.assertIn(len(ticks), (4, 5, 6))
        self.assertEqual([t["value"] for t in ticks],
                         [-1 if k % 2 == 0 else 0 for k in range(len(ticks))])
        calls = self.program.calls()
        assert_on_the_grid(calls)
        self.assertTrue(all(c["result"] == 0 for c in calls))
        refs = {c["ref"] for c in calls if "ref" in c}
        self.assertEqual(len(refs), 1, "every call passes the same reference")

    def test_launch_then_close(self):
        time.sleep(0.3)
        self.close_and_wait()
        calls = self.program.calls()
        self.assertEqual([c["call"] for c in calls], ["CloseJovDevice"])
        self.assertTrue(calls[0]["ref_zero"])

    def test_two_presses(self):
        self.press()
        time.sleep(0.5)
        self.press()
        time.sleep(0.7)
        self.close_and_wait()
        pieces = split_run(self.program.calls())
        kinds = [kind for kind, _ in pieces]
        self.assertEqual(kinds.count("start"), 2)
        self.assertEqual(kinds.count("close"), 1)
        second = kinds.index("start", 1)
        self.assertGreaterEqual(kinds[second:].count("tick"), 3, "blinking goes on")
        ticks = [call for kind, call in pieces if kind == "tick"]
        self.assertEqual([t["value"] for t in ticks],
                         [-1 if k % 2 == 0 else 0 for k in range(len(ticks))])
        # After the second press the ticks lie on the grid it laid.
        assert_on_the_grid(self.program.calls(), start=1)

    def test_click_beside_the_button_does_nothing(self):
        self.xserver.click(self.window, 20, 20)
        self.xserver.click(self.window, 88 + 129 + 3, 48 + 16)
        time.sleep(0.5)
        self.assertEqual(self.program.calls(), [])
        self.assertEqual(self.program.loaded_libraries(), [])
        self.close_and_wait()
        self.assertEqual([c["call"] for c in self.program.calls()], ["CloseJovDevice"])


if __name__ == "__main__":
    unittest.main()
