"""What a screen reader gets, through the real accessibility bus: ledblinker
and device-panel on one trace in an X server of the test's own, the button
pressed through AT-SPI, the panel's LEDs read through AT-SPI across ticks.

Run inside a session bus of its own (dbus-run-session), on which the test
starts at-spi2-core's bus launcher and turns accessibility on, as a screen
reader does."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from xsession import (LED_LINES, SANITIZER_REPORT, TIMEOUT, Program, XServer,  # noqa: E402
                      end_process, held_at_a_tick, wait_until)

BUS_LAUNCHER = os.environ["AT_SPI_BUS_LAUNCHER"]
DEVICE_PANEL = os.environ["DEVICE_PANEL"]
LED_NAMES = {f"LED {p}.{b}": (p, b) for p, b in LED_LINES}


def data_bits(calls):
    """Each line's data bit after the calls, by (port, bit)."""
    bits = {}
    for c in calls:
        if c["call"] == "SetDataBit" and c["result"] == 0:
            bits[(c["port"], c["bit"])] = c["value"] != 0
    return bits


class AccessibilityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xserver = XServer("1280x600")
        os.environ["DISPLAY"] = cls.xserver.display
        cls.bus = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        from gi.repository import Gio, GLib
        session = Gio.bus_get_sync(Gio.BusType.SESSION)

        def owned():
            reply = session.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus", "NameHasOwner",
                                      GLib.Variant("(s)", ("org.a11y.Bus",)), None, 0, -1, None)
            return reply.unpack()[0]
        wait_until(owned, what="the accessibility bus")
        # What a screen reader does when it starts: programs that start from
        # now on expose their widgets on the accessibility bus.
        session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                          "Set", GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled",
                                                        GLib.Variant("b", True))),
                          None, 0, -1, None)
        import pyatspi
        cls.pyatspi = pyatspi
        cls.context = GLib.MainContext.default()

    @classmethod
    def tearDownClass(cls):
        end_process(cls.bus)
        cls.xserver.stop()

    def pump(self, seconds=0.0):
        """Runs the event loop, through which the bus's events arrive."""
        deadline = time.monotonic() + seconds
        while True:
            while self.context.pending():
                self.context.iteration(False)
            if time.monotonic() >= deadline:
                return
            time.sleep(0.01)

    def wait_for(self, condition, timeout=TIMEOUT, what="condition"):
        def pumped():
            self.pump()
            return condition()
        return wait_until(pumped, timeout, step=0.02, what=what)

    def application(self, pid):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == pid:
                return app
        return None

    def find(self, root, predicate):
        return self.pyatspi.utils.findAllDescendants(root, predicate)

    def start(self):
        self.program = Program(self.xserver)
        self.addCleanup(self.program.cleanup)
        stderr = os.path.join(self.program.folder, "panel-stderr")
        self.panel_stderr = open(stderr, "w")
        self.addCleanup(self.panel_stderr.close)
        env = dict(os.environ, DISPLAY=self.xserver.display, XDG_RUNTIME_DIR=self.program.folder)
        self.panel = subprocess.Popen([DEVICE_PANEL, self.program.trace_path], env=env,
                                      stdout=subprocess.DEVNULL, stderr=self.panel_stderr)
        self.addCleanup(lambda: self.panel.poll() is None and self.panel.kill())
        window = self.xserver.wait_for_window("Form1", self.program.process.pid)
        # Without a window manager the panel may open on top of the program.
        self.xserver.xdotool("windowmove", "--sync", str(window), "900", "0")
        program = self.wait_for(lambda: self.application(self.program.process.pid),
                                what="ledblinker on the accessibility bus")
        panel = self.wait_for(lambda: self.application(self.panel.pid),
                              what="device-panel on the accessibility bus")
        return program, panel

    def leds(self, panel):
        found = {}
        for led in self.find(panel, lambda a: a.name.startswith("LED ")):
            found[led.name] = led
        return found

    def test_the_button_presses_and_the_leds_read_as_the_trace_says(self):
        pyatspi = self.pyatspi
        events = []

        def on_checked(event):
            events.append((event.source.name, bool(event.detail1)))
        pyatspi.Registry.registerEventListener(on_checked, "object:state-changed:checked")
        self.addCleanup(pyatspi.Registry.deregisterEventListener, on_checked,
                        "object:state-changed:checked")

        program, panel = self.start()
        [button] = self.find(program, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON)
        self.assertEqual(button.name, "Click to start")
        action = button.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        self.assertIn("Press", names)
        action.doAction(names.index("Press"))

        leds = self.wait_for(lambda: len(self.leds(panel)) == 64 and self.leds(panel),
                             what="the panel's 64 LEDs")
        # Each LED a read-only check box named by its line, its sink level as
        # its description; the six the blinker drives have sink level 15.
        for name, led in leds.items():
            self.assertEqual(led.getRole(), pyatspi.ROLE_CHECK_BOX, name)
            self.assertTrue(led.getState().contains(pyatspi.STATE_READ_ONLY), name)
        # Each LED's description is the sink level the trace gave its line.
        def sinks_as_the_trace_says():
            calls = self.program.calls()
            levels = {(c["port"], c["bit"]): c["level"] for c in calls
                      if c["call"] == "SetISink" and c["result"] == 0}
            return len(levels) == 6 and all(
                led.description == (f"sink {levels[line]}" if line in levels else "no sink")
                for line, led in ((tuple(map(int, n[4:].split("."))), led)
                                  for n, led in leds.items()))
        self.wait_for(sinks_as_the_trace_says, what="the sink levels as the trace says")
        self.assertEqual((leds["LED 6.5"].description, leds["LED 0.5"].description),
                         ("sink 15", "no sink"))

        # Held at a tick that lit the six, then at one that darkened them, the
        # LEDs read through the bus come to rest on the trace's data bits.
        for value, what in [(-1, "lit"), (0, "dark")]:
            with held_at_a_tick(self.program.process.pid, self.program.calls, value) as calls:
                bits = data_bits(calls)
                self.wait_for(lambda: {line: leds[n].getState().contains(pyatspi.STATE_CHECKED)
                                       for n, line in LED_NAMES.items()} == bits,
                              what=f"the LEDs as the trace says, {what}")

        # The device state and the last call, as text labelled by their names.
        labels = {}
        for label in self.find(panel, lambda a: a.getRole() == pyatspi.ROLE_LABEL):
            for relation in label.getRelationSet():
                if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                    labels[relation.getTarget(0).name] = label
        self.assertEqual(labels["Device"].name, "open")
        self.assertRegex(labels["Last call"].name, r"^SetDataBit \d\.\d value (-1|0) → 0")

        # A screen reader is told of every change: each driven LED's events
        # alternate, and the last says what the LED shows now.
        self.xserver.close_window(self.xserver.wait_for_window("Form1",
                                                               self.program.process.pid))
        self.assertEqual(self.program.wait(), 0)
        self.wait_for(lambda: labels["Last call"].name.startswith("CloseJovDevice"),
                      what="the panel showing the close")
        self.pump(0.3)
        bits = data_bits(self.program.calls())
        for name, line in LED_NAMES.items():
            told = [value for source, value in events if source == name]
            self.assertGreaterEqual(len(told), 2, name)
            self.assertTrue(all(a != b for a, b in zip(told, told[1:])), (name, told))
            self.assertEqual(told[-1], bits[line], name)
            self.assertEqual(leds[name].getState().contains(pyatspi.STATE_CHECKED), bits[line])
        self.assertFalse([source for source, _ in events if source not in LED_NAMES])

        self.panel.terminate()
        self.panel.wait(timeout=20)
        self.panel_stderr.close()
        with open(self.panel_stderr.name) as f:
            errors = f.read()
        self.assertFalse(SANITIZER_REPORT.findall(errors), errors)


if __name__ == "__main__":
    unittest.main()
