"""ledblinker.exe under wine against a device library that shows a box of its
own inside InitJovLibraries (tests/boxlib), a MessageBox whose modal loop
dispatches the window's messages. A press and the window manager's close while
the box is up make no device call inside the library's: the start runs once,
then the device gets its one close and the program ends."""

import unittest

from winesession import WineSessionTest
from xsession import BUTTON_CENTRE, START_CALLS, signature


class LibraryBoxTest(WineSessionTest):
    def test_a_press_and_a_close_while_the_box_is_up_wait_for_the_call(self):
        x = self.xserver
        program, window = self.start_program_with_a_box("InitJovLibraries")
        x.click(window, *BUTTON_CENTRE)
        box = self.wait_for_box(program, window)
        x.wait_until_drawn(box)
        x.click(window, *BUTTON_CENTRE)
        x.close_window(window)
        # The server has queued the close for the program before the key
        # that dismisses the box: the program gets them in this order.
        x.xlib.sync()
        self.assertEqual([signature(c) for c in program.calls()], ["InitJovLibraries()"])
        x.key(box, "Return")
        self.assertEqual(program.wait(), 0, program.errors())
        self.assertEqual([signature(c) for c in program.calls()],
                         START_CALLS + ["CloseJovDevice()"])
        self.assertTrue(any("firmware" in text for text in program.message_boxes()),
                        program.message_boxes())


if __name__ == "__main__":
    unittest.main()
