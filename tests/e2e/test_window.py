"""ledblinker against the simulated library, in the session's window system:
launch and close, press, blink and close, two presses, Space, and clicks
beside the button."""

import signal
import unittest

from grid import assert_on_the_grid
from session import SessionTest
from xsession import BUTTON_CENTRE, split_run, wait_for_ticks


class WindowTest(SessionTest):
    def setUp(self):
        self.program, self.window = self.start_program()

    def press(self):
        self.xserver.click(self.window, *BUTTON_CENTRE)

    def close_and_wait(self):
        self.xserver.close_window(self.window)
        self.assertEqual(self.program.wait(), 0, self.program.errors())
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

    def assert_on_the_grid(self, start=0):
        """The ticks of the start numbered start (0 the first) on the grid it
        laid."""
        assert_on_the_grid(self.program.calls(), self.program.cpu_wait, start)

    def test_launch_then_close(self):
        self.assertEqual(self.program.loaded_libraries(), [], "loaded before the press")
        self.assertEqual([kind for kind, _ in self.close_and_wait()], ["close"])
        self.assertTrue(self.program.calls()[0]["ref_zero"])

    def test_two_closes_at_once_close_the_device_once(self):
        # Both there before the program handles the first, as when a user
        # closes the window twice in a hurry: the program is held meanwhile.
        self.program.process.send_signal(signal.SIGSTOP)
        self.xserver.close_window(self.window)
        self.xserver.close_window(self.window)
        self.xserver.xlib.sync()
        self.program.process.send_signal(signal.SIGCONT)
        self.assertEqual(self.program.wait(), 0, self.program.errors())
        self.assertEqual([c["call"] for c in self.program.calls()], ["CloseJovDevice"])

    def test_press_blink_and_close(self):
        self.assertEqual(self.program.calls(), [])
        self.press()
        wait_for_ticks(self.program, 5)
        self.assertEqual(self.program.loaded_libraries(), [self.program.library])
        self.assert_blinked_and_closed(self.close_and_wait())
        self.assert_on_the_grid()

    def test_two_presses(self):
        self.press()
        wait_for_ticks(self.program, 2)
        self.press()
        wait_for_ticks(self.program, 3, start=1)
        self.assert_blinked_and_closed(self.close_and_wait(), starts=2)
        # The second press lays the grid again from itself.
        self.assert_on_the_grid(start=0)
        self.assert_on_the_grid(start=1)

    def test_space_presses_the_focused_button(self):
        self.xserver.key(self.window, "space")
        wait_for_ticks(self.program, 2)
        self.assert_blinked_and_closed(self.close_and_wait())

    def test_click_beside_the_button_does_nothing(self):
        # One pixel outside each edge of the button, and the window's corner;
        # then a click on it, whose start must be the only one: events come
        # in order, so the ones before it have been handled when it has.
        for x, y in [(87, 64), (217, 64), (152, 47), (152, 81), (5, 5)]:
            self.xserver.click(self.window, x, y)
        self.press()
        wait_for_ticks(self.program, 1)
        self.assert_blinked_and_closed(self.close_and_wait())
        self.assert_on_the_grid()


if __name__ == "__main__":
    unittest.main()
