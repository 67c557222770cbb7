"""ledblinker against a device library that shows a box of its own inside
InitJovLibraries (tests/boxlib), whose loop hands the window its events. A
press and two closes while the box is up make no device call inside the
library's: the start runs once, then the device gets its one close, though
the window is asked to close again once the call has returned, and the
program ends."""

import unittest

from session import SessionTest
from xsession import BUTTON_CENTRE, START_CALLS, box_library, signature, wait_until


class LibraryBoxTest(SessionTest):
    def test_a_press_and_two_closes_while_the_box_is_up_wait_for_the_call(self):
        x = self.xserver
        program, window = self.start_program(**box_library("InitJovLibraries"))
        x.click(window, *BUTTON_CENTRE)
        box = self.wait_for_box(program, window)
        x.wait_until_drawn(box)
        x.click(window, *BUTTON_CENTRE)
        x.close_window(window)
        x.close_window(window)
        # The server has queued the closes for the program before the key
        # that dismisses the box: the program gets them in this order.
        x.xlib.sync()
        self.assertEqual(x.find_windows("Form1", program.process.pid), [window],
                         "the window went while the box was up")
        self.assertEqual([signature(c) for c in program.calls()], ["InitJovLibraries()"])
        x.key(box, "Return")
        self.assertEqual(program.wait(), 0, program.errors())
        self.assertEqual([signature(c) for c in program.calls()],
                         START_CALLS + ["CloseJovDevice()"])
        boxes = program.message_boxes()
        if boxes is not None:
            self.assertTrue(any("firmware" in text for text in boxes), boxes)
        wait_until(lambda: not x.find_windows("Form1", program.process.pid),
                   what="the window gone")


if __name__ == "__main__":
    unittest.main()
