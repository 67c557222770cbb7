"""Xvfb, the device panel and the blink driver, started together for the
panel's end-to-end test and its benchmark, and ended together."""

import os
import subprocess
import sys

TIMEOUT = 15.0


class PanelSession:
    """An X server of its own, the panel on a trace file in work (whose folder
    does not exist until the driver starts), and the driver that writes it."""

    def __init__(self, panel, driver, sim_dir, work):
        self.panel_program, self.driver_program, self.sim_dir = panel, driver, sim_dir
        self.trace = os.path.join(work, "trace", "calls.jsonl")
        self.processes = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.kill()
            p.wait()

    def start_x(self):
        # -displayfd: the server takes a free display number and tells it.
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
             "1024x768x24"],
            pass_fds=[write_end], stderr=subprocess.DEVNULL)
        self.processes.append(xvfb)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            sys.exit("Xvfb did not start")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("QT_QPA_PLATFORM", None)

    def start_panel(self):
        self.panel = subprocess.Popen([self.panel_program, self.trace], env=self.env)
        self.processes.append(self.panel)
        found = subprocess.run(
            ["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Simulated device$"],
            env=self.env, capture_output=True, text=True, timeout=TIMEOUT, check=True)
        self.window = int(found.stdout.split()[0])

    def start_driver(self):
        os.makedirs(os.path.dirname(self.trace))
        env = dict(os.environ, RAKJOV_SIM_TRACE=self.trace, LD_LIBRARY_PATH=self.sim_dir)
        self.driver = subprocess.Popen([self.driver_program], env=env, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, text=True)
        self.processes.append(self.driver)

    def call(self, command):
        """start, tick or stop, once the driver has made its calls."""
        self.driver.stdin.write(command + "\n")
        self.driver.stdin.flush()
        if self.driver.stdout.readline().strip() != "done":
            sys.exit(f"the blink driver failed at {command}")

    def end_driver(self):
        self.driver.stdin.close()
        return self.driver.wait(timeout=TIMEOUT)
