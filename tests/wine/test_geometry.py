"""Form1's geometry under wine at 96, 144 and 192 DPI, each in a prefix whose screen
has that DPI: the client area (wine's X window, the frame being the window
manager's) and the button, found in what the screen shows, in pixels; a click
on the button's middle at that scale presses it."""

import unittest

from winesession import WineSessionTest
from xsession import split_run, wait_until

# 4680 x 3195 twips, the button at 1320, 720 sized 1935 x 495: each value to
# the nearest pixel on its own, halves up, at 1440 twips an inch.
GEOMETRY = {
    96: {"client": (312, 213), "button": (88, 48, 129, 33)},
    144: {"client": (468, 320), "button": (132, 72, 194, 50)},
    192: {"client": (624, 426), "button": (176, 96, 258, 66)},
}


def bounding_box(image, width, height):
    """Where the pixels differ from the background (the top left pixel's
    colour): the button, drawn on an otherwise empty client area."""
    stride = width * 4
    background = image[0:4]
    xs, ys = [], []
    for y in range(height):
        row = image[y * stride:(y + 1) * stride]
        if row == background * width:
            continue
        for x in range(width):
            if row[x * 4:x * 4 + 4] != background:
                xs.append(x)
                ys.append(y)
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


class Geometry:
    def test_client_area_and_button(self):
        want = GEOMETRY[self.dpi]
        program, window = self.start_program()
        width, height = self.xserver.size(window)
        self.assertEqual((width, height), want["client"])
        image = self.xserver.image(window)
        self.assertEqual(bounding_box(image, width, height), want["button"])

        x, y, w, h = want["button"]
        self.xserver.click(window, x + w // 2, y + h // 2)
        wait_until(lambda: "tick" in [k for k, _ in split_run(program.calls(), live=True)],
                   what="a tick")
        self.xserver.close_window(window)
        self.assertEqual(program.wait(), 0, program.errors())


class GeometryAt96Dpi(Geometry, WineSessionTest):
    dpi = 96


class GeometryAt144Dpi(Geometry, WineSessionTest):
    dpi = 144


class GeometryAt192Dpi(Geometry, WineSessionTest):
    dpi = 192
    screen = "800x600"


if __name__ == "__main__":
    unittest.main()
