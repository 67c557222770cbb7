"""ledblinker.exe under wine: the end of the session (wineboot --end-session,
with and without --kill) while a box of the device library's is up inside a
tick's call (tests/boxlib). The window cannot go inside the call, so the
program refuses the end of the session (wine shows no reason, so the refusal
itself is tested); once the box is dismissed the blinking goes on, and the
end of the session asked again closes the device once and ends the program."""

import subprocess
import unittest

from tick_grid_cases import whole_ticks
from winesession import START_TIMEOUT, WineSessionTest
from xsession import split_run, wait_until

# wineboot's exit status when a program refused the end of the session.
REFUSED = 1


class EndOfSessionTest(WineSessionTest):
    def end_the_session(self, *options):
        """wineboot --end-session with the options; its exit status."""
        return subprocess.run(self.prefix.command("wineboot", "--end-session", *options),
                              env=self.prefix.env(), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=120).returncode

    def test_the_end_of_the_session_waits_for_the_library_call(self):
        # --kill last: it ends every other process of the prefix too.
        for options in ((), ("--kill",)):
            with self.subTest(" ".join(("--end-session",) + options)):
                self.check_the_end_during_a_box(options)

    def check_the_end_during_a_box(self, options):
        x = self.xserver
        program, window = self.start_program_with_a_box("SetDataBit")
        x.key(window, "space")
        box = self.wait_for_box(program, window)
        x.wait_until_drawn(box)
        up = program.calls()

        self.assertEqual(self.end_the_session(*options), REFUSED, "the end of the session taken")
        self.assertIsNone(program.process.poll(), "the program ended inside the library's call")
        self.assertEqual(program.calls(), up, "a call made inside the library's")

        x.key(box, "Return")
        wait_until(lambda: whole_ticks(program) >= 2, START_TIMEOUT, what="a tick after the box")
        self.assertEqual(self.end_the_session(*options), 0)
        self.assertEqual(program.wait(), 0, program.errors())
        kinds = [kind for kind, _ in split_run(program.calls())]
        self.assertEqual(kinds, ["start"] + ["tick"] * (len(kinds) - 2) + ["close"])


if __name__ == "__main__":
    unittest.main()
