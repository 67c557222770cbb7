#!/usr/bin/python3
# Debian's python3, for which python3-xlib is installed.
"""The device panel in a real X server, following the trace that the real
LedBlinker writes through the simulated library.

Starts its own Xvfb, the panel on a trace file that does not exist yet, and the
blink driver. After the start and a tick the six written LEDs are lit; one tick
later the screenshots differ, above the status rows, in exactly those six LEDs.
After the stop the panel shows the device closed, and a window manager's close
ends it cleanly. With --screenshot, the lit panel is saved as a PNG.
"""

import argparse
import subprocess
import sys
import tempfile
import time

from Xlib import X, display as xdisplay, protocol

from panelsession import TIMEOUT, PanelSession

# As the panel paints them: LedIndicator's lamp colours and DevicePanel's
# device state badges.
LIT = (0x4C, 0xF0, 0x6C)
DARK = (0x2C, 0x3B, 0x30)
OPEN = (0x2E, 0x7D, 0x32)
CLOSED = (0x37, 0x47, 0x4F)
LED_BOX = 36  # the LedIndicator's size


class Image:
    def __init__(self, ppm):
        magic, width, height, maxval, data = ppm.split(maxsplit=4)
        assert magic == b"P6" and maxval == b"255", "expected an 8-bit PPM"
        self.width, self.height, self.data = int(width), int(height), data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i : i + 3])

    def blobs(self, colour, min_area=30):
        """Bounding boxes of the 4-connected areas of exactly this colour."""
        needle = bytes(colour)
        pixels = set()
        at = self.data.find(needle)
        while at >= 0:
            if at % 3 == 0:
                pixels.add(at // 3)
            at = self.data.find(needle, at + 1)
        found = []
        while pixels:
            stack, xs, ys = [pixels.pop()], [], []
            while stack:
                p = stack.pop()
                x, y = p % self.width, p // self.width
                xs.append(x)
                ys.append(y)
                beside = [p - self.width, p + self.width]
                beside += [p - 1] if x > 0 else []
                beside += [p + 1] if x < self.width - 1 else []
                for q in beside:
                    if q in pixels:
                        pixels.remove(q)
                        stack.append(q)
            if len(xs) >= min_area:
                found.append((min(xs), min(ys), max(xs), max(ys)))
        return found


def centre(box):
    return ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)


def lamps(image):
    """The lamps' middles: lit and dark, each sorted top to bottom, left to right."""

    def middles(colour):
        # A lamp's flat middle is a small disc; anything else of that colour is not one.
        return sorted(
            (centre(b)[1], centre(b)[0])
            for b in image.blobs(colour)
            if 6 <= b[2] - b[0] <= 14 and 6 <= b[3] - b[1] <= 14
        )

    return [(x, y) for y, x in middles(LIT)], [(x, y) for y, x in middles(DARK)]


def rows(points):
    """How many lamps stand in each row, top to bottom."""
    counts = []
    last_y = None
    for _, y in sorted(points, key=lambda p: p[1]):
        if last_y is None or y - last_y > LED_BOX // 2:
            counts.append(0)
        counts[-1] += 1
        last_y = y
    return counts


def grab(session, out="ppm:-"):
    shot = subprocess.run(["import", "-window", str(session.window), "-depth", "8", out],
                          env=session.env, capture_output=True, check=True, timeout=TIMEOUT)
    return Image(shot.stdout) if out == "ppm:-" else None


def wait_for(session, what, test):
    """The first screenshot that passes test, and another once the window has settled."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        image = grab(session)
        if test(image):
            time.sleep(0.2)
            image = grab(session)
            assert test(image), f"{what}: the window changed again"
            return image
        if time.monotonic() > deadline:
            sys.exit(f"timed out waiting for {what}")
        time.sleep(0.05)


def close_window(session):
    """As a window manager closes a window: a WM_DELETE_WINDOW message."""
    x = xdisplay.Display(session.display)
    window = x.create_resource_object("window", session.window)
    protocols = x.intern_atom("WM_PROTOCOLS")
    delete = x.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
    x.flush()
    x.close()


def lamp_rows(image):
    lit, dark = lamps(image)
    return rows(lit), rows(dark)


def is_state(image, colour):
    """The device state badge shows this colour, and no other state's."""
    shown = [c for c in (OPEN, CLOSED) if image.blobs(c, min_area=200)]
    return shown == [colour]


def check(session, screenshot):
    session.start_x()
    session.start_panel()
    session.start_driver()

    # The start gives six lines a sink level: 0.5 is not among them.
    session.call("start")
    opened = wait_for(session, "the device open and six dark LEDs",
                              lambda i: lamp_rows(i) == ([], [3, 2, 1]) and is_state(i, OPEN))
    # The tick writes six lines, 0.5 the first time: 6.5 is never written.
    session.call("tick")
    lit_image = wait_for(session, "the LEDs of ports 0 and 1 lit",
                                 lambda i: lamp_rows(i) == ([4, 2], [1]))
    lit, unlit = lamps(lit_image)
    assert unlit == lamps(opened)[1][-1:], "6.5 moved"

    session.call("tick")
    dark_image = wait_for(session, "all seven LEDs dark", lambda i: lamp_rows(i) == ([], [4, 2, 1]))
    dark = lamps(dark_image)[1]
    assert dark == lit + unlit, "the LEDs moved"

    # Above the lowest LED's bottom edge (all ports' rows), only the six lamps differ.
    assert (lit_image.width, lit_image.height) == (dark_image.width, dark_image.height)
    # A lamp's middle is found to within a pixel: the box is one wider each way.
    half = LED_BOX // 2 + 1
    boxes = [(x - half, y - half, x + half, y + half) for x, y in lit]
    inside = [0] * len(boxes)
    led_area_bottom = max(y for _, y in dark) + half
    for y in range(led_area_bottom):
        for x in range(lit_image.width):
            if lit_image.pixel(x, y) == dark_image.pixel(x, y):
                continue
            hits = [n for n, b in enumerate(boxes) if b[0] <= x < b[2] and b[1] <= y < b[3]]
            assert hits, f"pixel ({x},{y}) outside the six LEDs changed with the tick"
            inside[hits[0]] += 1
    assert all(n > 100 for n in inside), f"changed pixels per LED: {inside}"

    if screenshot:
        save_lit(session, screenshot)

    session.call("stop")
    wait_for(session, "the device closed", lambda i: is_state(i, CLOSED))
    assert session.end_driver() == 0

    close_window(session)
    assert session.panel.wait(timeout=TIMEOUT) == 0, "the panel did not end cleanly"


def save_lit(session, path):
    """Three ticks at the LED program's 200 ms, so that all is shown lit."""
    for _ in range(3):
        time.sleep(0.2)
        session.call("tick")
    wait_for(session, "the LEDs lit again", lambda i: lamp_rows(i) == ([4, 2], [1]))
    grab(session, "png:" + path)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--panel", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--sim-dir", required=True)
    parser.add_argument("--screenshot", help="save the panel with its LEDs lit here (PNG)")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="device-panel-e2e-") as work, PanelSession(
        args.panel, args.driver, args.sim_dir, work
    ) as session:
        check(session, args.screenshot)
    print("device panel end-to-end: passed")


if __name__ == "__main__":
    main()
