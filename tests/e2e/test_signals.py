"""ledblinker in Xvfb ended by SIGHUP (its terminal closed), SIGINT (Ctrl-C in
it) or SIGTERM: the same end as closing the window, whatever it was doing. A
second one while the first is still waiting ends it at once."""

import signal
import time
import unittest

from xsession import (BUTTON_CENTRE, PROGRAM, SIM_WITHOUT_SETDATABIT_DIR, START_CALLS,
                      XSessionTest, assert_closed_after_the_tick, signature, split_run,
                      wait_inside_a_tick, wait_until)

SLOW_CALL_MS = 50


def ticks(program):
    return sum(1 for c in program.calls() if c["call"] == "SetDataBit") // 6


# (name, signals sent, what the program is doing when they come)
CASES = [
    ("SIGHUP while idle", [signal.SIGHUP], "idle"),
    ("SIGINT while idle", [signal.SIGINT], "idle"),
    ("SIGTERM while idle", [signal.SIGTERM], "idle"),
    ("SIGINT while blinking", [signal.SIGINT], "blinking"),
    ("SIGTERM while blinking", [signal.SIGTERM], "blinking"),
    ("SIGHUP while blinking", [signal.SIGHUP], "blinking"),
    ("SIGINT during a slow tick", [signal.SIGINT], "slow tick"),
    ("SIGTERM during a slow tick", [signal.SIGTERM], "slow tick"),
    ("SIGHUP during a slow tick", [signal.SIGHUP], "slow tick"),
]

# A device library that hangs in a call: each call takes this long, the
# simulator's longest.
HANGING_CALL_S = 10
# (first signal, second signal)
SECOND_SIGNALS = [
    (signal.SIGINT, signal.SIGINT),
    (signal.SIGTERM, signal.SIGTERM),
    (signal.SIGHUP, signal.SIGHUP),
    (signal.SIGINT, signal.SIGTERM),
    (signal.SIGTERM, signal.SIGHUP),
]


class SignalTest(XSessionTest):
    def test_a_signal_ends_the_program_as_closing_the_window_does(self):
        for name, signals, doing in CASES:
            with self.subTest(name):
                self.check(signals, doing)

    def check(self, signals, doing):
        slow = {"RAKJOV_SIM_DELAY_US": str(SLOW_CALL_MS * 1000)} if doing == "slow tick" else {}
        program, window = self.start_program(extra_env=slow)
        tick = None
        if doing == "idle":
            time.sleep(0.3)
        else:
            self.xserver.click(window, *BUTTON_CENTRE)
            if doing == "blinking":
                wait_until(lambda: ticks(program) >= 3, what="three ticks")
            else:
                tick = wait_inside_a_tick(program, after_ticks=2)
        for sent in signals:
            program.process.send_signal(sent)

        self.assertEqual(program.wait(), 0, program.errors())
        calls = program.calls()
        if doing == "idle":
            self.assertEqual([c["call"] for c in calls], ["CloseJovDevice"])
            self.assertTrue(calls[0]["ref_zero"])
        elif doing == "blinking":
            kinds = [kind for kind, _ in split_run(calls)]
            self.assertEqual(kinds, ["start"] + ["tick"] * (len(kinds) - 2) + ["close"])
            self.assertGreaterEqual(kinds.count("tick"), 3)
        else:
            assert_closed_after_the_tick(calls, tick, SLOW_CALL_MS * 1_000_000)

    def test_a_second_signal_while_the_first_waits_ends_the_program_at_once(self):
        for first, second in SECOND_SIGNALS:
            with self.subTest(f"{first.name} then {second.name}"):
                program, window = self.start_program(
                    extra_env={"RAKJOV_SIM_DELAY_US": str(HANGING_CALL_S * 1_000_000)})
                self.xserver.click(window, *BUTTON_CENTRE)
                time.sleep(0.5)  # inside InitJovLibraries
                program.process.send_signal(first)
                time.sleep(0.5)
                self.assertIsNone(program.process.poll(), "the first signal waits for the call")
                sent = time.monotonic()
                program.process.send_signal(second)
                self.assertEqual(program.wait(timeout=5), 128 + second)
                self.assertLess(time.monotonic() - sent, 2.0)
                self.assertEqual(program.calls(), [])

    def test_a_hangup_ignored_from_the_start_stays_ignored(self):
        program, window = self.start_program(command=("nohup", PROGRAM))
        program.process.send_signal(signal.SIGHUP)
        time.sleep(0.5)
        self.assertIsNone(program.process.poll(), "nohup keeps it running")
        self.xserver.close_window(window)
        self.assertEqual(program.wait(), 0, program.errors())
        self.assertEqual([c["call"] for c in program.calls()], ["CloseJovDevice"])

    def test_a_signal_during_the_error_report_ends_it_as_dismissing_it_does(self):
        program, window = self.start_program(library_dir=SIM_WITHOUT_SETDATABIT_DIR)
        self.xserver.click(window, *BUTTON_CENTRE)
        self.xserver.wait_for_window("ledblinker", program.process.pid)
        program.process.send_signal(signal.SIGTERM)
        self.assertEqual(program.wait(), 1)
        self.assertEqual([signature(c) for c in program.calls()], START_CALLS)
        self.assertEqual(program.errors().count("run-time error"), 1, program.errors())


if __name__ == "__main__":
    unittest.main()
