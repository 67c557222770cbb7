"""ledblinker.exe under wine against the simulated library: launch and close,
press, blink and close, two presses, Space, and clicks beside the button."""

import unittest

from winesession import WineSessionTest, assert_on_the_grid
from xsession import BUTTON_CENTRE, split_run, wait_until


class WindowTest(WineSessionTest):
    def setUp(self):
        self.program, self.window = self.start_program()

    def press(self):
        self.xserver.click(self.window, *BUTTON_CENTRE)

    def wait_for_ticks(self, count, after_start=1):
        """Until the start's count-th tick (start counted from 1) is traced."""
        def ticks():
            kinds = [kind for kind, _ in split_run(self.program.calls(), live=True)]
            starts = [k for k, kind in enumerate(kinds) if kind == "start"]
            return len(starts) >= after_start and \
                kinds[starts[after_start - 1]:].count("tick") >= count
        wait_until(ticks, 20, what=f"{count} ticks")

    def close_and_wait(self):
        self.xserver.close_window(self.window)
        status = self.program.wait()
        self.assertEqual(status, 0, self.program.errors())
        return split_run(self.program.calls())

    def assert_blinked_and_closed(self, pieces, starts=1):
        kinds = [kind for kind, _ in pieces]
        self.assertEqual(kinds.count("start"), starts, kinds)
        self.assertEqual(kinds.count("close"), 1, kinds)
        self.assertEqual(kinds[0], "start")
        self.assertEqual(kinds[-1], "close", "a tick after the close")
        ticks = [call for kind, call in pieces if kind == "tick"]
        self.assertEqual([t["value"] for t in ticks],
                         [-1 if k % 2 == 0 else 0 for k in range(len(ticks))])
        calls = self.program.calls()
        self.assertTrue(all(c["result"] == 0 for c in calls), calls)
        refs = {c["ref"] for c in calls if "ref" in c}
        self.assertEqual(len(refs), 1, "every call passes the same reference")

    def test_launch_then_close(self):
        self.assertEqual(self.program.loaded_libraries(), [], "loaded before the press")
        self.assertEqual([kind for kind, _ in self.close_and_wait()], ["close"])
        self.assertTrue(self.program.calls()[0]["ref_zero"])

    def test_press_blink_and_close(self):
        self.assertEqual(self.program.calls(), [])
        self.press()
        self.wait_for_ticks(5)
        self.assertEqual(self.program.loaded_libraries(),
                         [self.program.program_dir + "/rakjov.dll"])
        pieces = self.close_and_wait()
        self.assert_blinked_and_closed(pieces)
        assert_on_the_grid(self.program.calls())

    def test_two_presses(self):
        self.press()
        self.wait_for_ticks(2)
        self.press()
        self.wait_for_ticks(3, after_start=2)
        pieces = self.close_and_wait()
        self.assert_blinked_and_closed(pieces, starts=2)
        # The second press lays the grid again from itself.
        calls = self.program.calls()
        second = [k for k, c in enumerate(calls) if c["call"] == "InitJovLibraries"][1]
        assert_on_the_grid(calls[second:])

    def test_space_presses_the_focused_button(self):
        self.xserver.key(self.window, "space")
        self.wait_for_ticks(2)
        self.assert_blinked_and_closed(self.close_and_wait())

    def test_click_beside_the_button_does_nothing(self):
        # One pixel outside each edge of the button, and the window's corner;
        # then a click on it, whose start must be the only one: events come
        # in order, so the ones before it have been handled when it has.
        for x, y in [(87, 64), (217, 64), (152, 47), (152, 81), (5, 5)]:
            self.xserver.click(self.window, x, y)
        self.press()
        self.wait_for_ticks(1)
        pieces = self.close_and_wait()
        self.assert_blinked_and_closed(pieces)
        assert_on_the_grid(self.program.calls())


if __name__ == "__main__":
    unittest.main()
