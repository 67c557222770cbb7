"""ledblinker.exe under wine against a device library that asks the
program's message loop to end inside one of its calls (PostQuitMessage), with
or without a box of its own after it, whose loop that ends at once
(tests/boxlib). The loop ends once the call has returned: the device gets its
close first, once, after the call, and the program ends with status 0."""

import unittest

from winesession import WineSessionTest
from xsession import split_run

# The call that asks, what it does, and the run that the trace then holds.
CASES = [
    ("InitJovLibraries", "quit", ["start", "close"]),
    ("SetDataBit:3", "quit", ["start", "tick", "close"]),
    ("SetDataBit:3", "quit,box", ["start", "tick", "close"]),
]


class QuitFromTheLibraryTest(WineSessionTest):
    def test_the_device_is_closed_once_before_the_program_ends(self):
        for at, does, run in CASES:
            with self.subTest(f"{does} in {at}"):
                program, window = self.start_program_with_a_box(at, does)
                self.xserver.key(window, "space")
                self.assertEqual(program.wait(), 0, program.errors())
                self.assertEqual([kind for kind, _ in split_run(program.calls())], run)


if __name__ == "__main__":
    unittest.main()
