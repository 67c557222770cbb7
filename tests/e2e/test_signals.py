"""ledblinker in Xvfb ended by SIGHUP (its terminal closed), SIGINT (Ctrl-C in
it) or SIGTERM: the same end as closing the window, whatever it was doing. A
second one while the first is still waiting ends it at once. A run-time error
in a close that a signal asked for ends it at once, with no box to answer."""

import signal
import time
import unittest

from procfs import ignores, waiting_wakeups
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
        if doing != "idle":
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
                # Loaded at the press, just before InitJovLibraries, whose
                # call the event loop then waits for.
                wait_until(program.loaded_libraries, what="the library loaded at the press")
                program.process.send_signal(first)
                wait_until(lambda: waiting_wakeups(program.process.pid),
                           what="the first signal taken")
                self.assertIsNone(program.process.poll(), "the first signal waits for the call")
                sent = time.monotonic()
                program.process.send_signal(second)
                self.assertEqual(program.wait(), 128 + second)
                # Ended before the call returned: the simulator traces a call
                # as it returns.
                self.assertLess(time.monotonic() - sent, HANGING_CALL_S)
                self.assertEqual(program.calls(), [])

    def test_a_hangup_ignored_from_the_start_stays_ignored(self):
        program, window = self.start_program(command=("nohup", PROGRAM))
        # An ignored signal is dropped as it is sent: it can do nothing later.
        self.assertTrue(ignores(program.process.pid, signal.SIGHUP))
        program.process.send_signal(signal.SIGHUP)
        self.assertIsNone(program.process.poll(), "nohup keeps it running")
        self.xserver.close_window(window)
        self.assertEqual(program.wait(), 0, program.errors())
        self.assertEqual([c["call"] for c in program.calls()], ["CloseJovDevice"])

    def test_a_close_without_the_library_asks_nobody_when_a_signal_asks_for_it(self):
        # Never pressed, so the close is the first call and loads the library.
        for asked_by in ("SIGTERM", "SIGHUP", "SIGINT", "the window"):
            with self.subTest(asked_by):
                program, window = self.start_program(library_dir="")
                if asked_by == "the window":
                    self.xserver.close_window(window)
                    box = self.xserver.wait_for_window("ledblinker", program.process.pid)
                    self.assertIsNone(program.process.poll(), "the box waits for its answer")
                    self.xserver.key(box, "Return")
                else:
                    program.process.send_signal(getattr(signal, asked_by))
                self.assertEqual(program.wait(), 1)
                errors = program.errors()
                self.assertEqual(errors.count("ledblinker: run-time error: cannot load device "
                                              "library librakjov.so"), 1, errors)
                self.assertEqual(program.calls(), [])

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
