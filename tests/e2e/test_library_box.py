"""ledblinker in Xvfb against a device library that shows a box of its own
inside InitJovLibraries (tests/boxlib). A press and the window manager's
close while the box is up make no device call inside the library's: the start
runs once, then the device gets its one close and the program ends."""

import os
import unittest

from xsession import BUTTON_CENTRE, START_CALLS, XSessionTest, signature, wait_until

BOX_DIR = os.environ.get("LEDBLINKER_BOX_DIR", "")


class LibraryBoxTest(XSessionTest):
    def test_a_press_and_a_close_while_the_box_is_up_wait_for_the_call(self):
        x = self.xserver
        program, window = self.start_program(library_dir=BOX_DIR,
                                             extra_env={"RAKJOV_BOX_AT": "InitJovLibraries"})
        x.click(window, *BUTTON_CENTRE)
        box = x.wait_for_window("rakjov", program.process.pid)
        x.wait_until_drawn(box)
        x.click(window, *BUTTON_CENTRE)
        x.close_window(window)
        # The server has queued the close for the program before the key
        # that dismisses the box: the program gets them in this order.
        x.xlib.sync()
        self.assertEqual(x.find_windows("Form1", program.process.pid), [window],
                         "the window went while the box was up")
        self.assertEqual([signature(c) for c in program.calls()], ["InitJovLibraries()"])
        x.key(box, "Return")
        self.assertEqual(program.wait(), 0, program.errors())
        self.assertEqual([signature(c) for c in program.calls()],
                         START_CALLS + ["CloseJovDevice()"])
        wait_until(lambda: not x.find_windows("Form1", program.process.pid),
                   what="the window gone")


if __name__ == "__main__":
    unittest.main()
