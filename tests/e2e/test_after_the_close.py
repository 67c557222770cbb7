"""ledblinker in Xvfb against a slow device: input, ticks and signals that
were still queued when the window closed reach nothing. The close is the
last call the device gets, and the program ends."""

import signal
import unittest

from xsession import BUTTON_CENTRE, XSessionTest, split_run, wait_until

CALL_MS = 150


def closed(program):
    return any(c["call"] == "CloseJovDevice" for c in program.calls())


class AfterTheCloseTest(XSessionTest):
    def check_nothing_follows_the_close(self, program):
        self.assertEqual(program.wait(), 0, program.errors())
        kinds = [kind for kind, _ in split_run(program.calls())]
        self.assertEqual(kinds.count("close"), 1, kinds)
        self.assertEqual(kinds[-1], "close", kinds)

    def test_a_press_queued_behind_the_close_does_not_reopen_the_device(self):
        # (how the window is closed, how the queued press comes)
        x = self.xserver
        closes = {
            "window manager": lambda program, window: x.close_window(window),
            "SIGTERM": lambda program, window: program.process.send_signal(signal.SIGTERM),
        }
        presses = {
            "click": lambda window: x.click(window, *BUTTON_CENTRE),
            "space": lambda window: x.key(window, "space"),
        }
        for close_name, close in closes.items():
            for press_name, press in presses.items():
                with self.subTest(close=close_name, press=press_name):
                    program, window = self.start_program(
                        extra_env={"RAKJOV_SIM_DELAY_US": str(CALL_MS * 1000)})
                    press(window)
                    # The close and the second press come while the first
                    # press is still inside the library: its first call has
                    # returned, seven more are to come.
                    wait_until(lambda: program.calls(), step=0.005, what="the start under way")
                    close(program, window)
                    press(window)
                    self.check_nothing_follows_the_close(program)

    def test_a_tick_due_at_the_close_does_not_follow_it(self):
        # The close arrives inside a tick; the next grid point passes while
        # the close itself runs, so its tick is due when the close returns.
        program, window = self.start_program(
            extra_env={"RAKJOV_SIM_DELAY_US": str(CALL_MS * 1000)})
        self.xserver.key(window, "space")
        wait_until(lambda: sum(1 for c in program.calls() if c["call"] == "SetDataBit") == 1,
                   step=0.005, what="a tick under way")
        self.xserver.close_window(window)
        self.check_nothing_follows_the_close(program)


if __name__ == "__main__":
    unittest.main()
