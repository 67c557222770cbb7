"""ledblinker.exe under wine: the ticks keep the grid of the press, whatever
holds the program up (tick_grid_cases): a slow device's tick runs past the
next point, a box of the device library's (tests/boxlib), a MessageBox whose
modal loop the program's own loop waits in, stays up inside a tick for
several."""

import unittest

from tick_grid_cases import TickGridCases
from winesession import START_TIMEOUT, WineSessionTest


class TickGridTest(TickGridCases, WineSessionTest):
    timeout = START_TIMEOUT

    def start_with_a_box(self, box_at):
        return self.start_program_with_a_box(box_at)

    def find_box(self, program, window):
        return self.wait_for_box(program, window)


if __name__ == "__main__":
    unittest.main()
