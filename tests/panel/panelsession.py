"""The device panel and the blink driver, for the panel's end-to-end test and
its benchmark, in an X server of tests/e2e's xsession."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from Xlib import X  # noqa: E402
from xsession import TIMEOUT, XServer, end_process, wait_until  # noqa: E402,F401

PANEL = os.environ.get("DEVICE_PANEL", "device-panel")
DRIVER = os.environ.get("PANEL_BLINK_DRIVER", "panel_blink_driver")
SIM_DIR = os.environ.get("LEDBLINKER_SIM_DIR", "")


class Panel:
    """device-panel in the X server, on a trace file that need not exist yet
    (a name, or the system's bytes), with further options and environment;
    its window is waited for shown, or with visible False only made (it may
    start minimised)."""

    def __init__(self, xserver, trace, program=PANEL, options=(), visible=True, **env):
        env = dict(os.environ, DISPLAY=xserver.display, **env)
        env.pop("QT_QPA_PLATFORM", None)
        self.xserver = xserver
        self.process = subprocess.Popen([program, *options, "--", trace], env=env)
        self.window = xserver.wait_for_window("Simulated device", self.process.pid, TIMEOUT,
                                              visible=visible)

    def grab(self, out="ppm:-"):
        """The window's pixels (8-bit PPM), or written to out."""
        return subprocess.run(["import", "-window", str(self.window), "-depth", "8", out],
                              env=dict(os.environ, DISPLAY=self.xserver.display),
                              capture_output=True, check=True, timeout=TIMEOUT).stdout

    def close(self):
        """As the window manager closes it; the exit status."""
        self.xserver.close_window(self.window)
        return self.process.wait(timeout=TIMEOUT)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


class WindowManager:
    """openbox (Debian's) on the X server with its own settings, once it has
    taken over the screen."""

    program = shutil.which("openbox")

    def __init__(self, xserver):
        self.config = tempfile.TemporaryDirectory(prefix="openbox-")
        env = dict(os.environ, DISPLAY=xserver.display, XDG_CONFIG_HOME=self.config.name,
                   HOME=self.config.name)
        self.process = subprocess.Popen([self.program, "--sm-disable"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        root = xserver.xlib.screen().root
        check = xserver.xlib.intern_atom("_NET_SUPPORTING_WM_CHECK")
        wait_until(lambda: root.get_full_property(check, X.AnyPropertyType), TIMEOUT,
                   what="the window manager")

    def stop(self):
        end_process(self.process)
        self.config.cleanup()


class BindMount:
    """bindfs's mirror (FUSE) of a folder beneath it, both in the folder given:
    what is written through the folder beneath reaches the mount with no inotify
    event, as on a network file system. why_not says why FUSE cannot be
    mounted here, if it cannot."""

    def __init__(self, folder):
        self.beneath = os.path.join(folder, "beneath")
        self.mount = os.path.join(folder, "mount")
        os.mkdir(self.beneath)
        os.mkdir(self.mount)
        self.why_not = None
        if not shutil.which("bindfs"):
            self.why_not = "bindfs is not installed (Debian's bindfs and fuse3)"
            return
        done = subprocess.run(["bindfs", self.beneath, self.mount], capture_output=True,
                              text=True, timeout=TIMEOUT)
        if done.returncode != 0:
            self.why_not = f"bindfs could not mount a folder: {done.stderr.strip()}"
        elif not os.path.ismount(self.mount):
            self.why_not = "bindfs said it mounted the folder, but it is not mounted"

    def unmount(self):
        if self.why_not is None:
            unmount = shutil.which("fusermount3") or "fusermount"
            subprocess.run([unmount, "-u", "-z", self.mount], check=True, timeout=TIMEOUT)
            self.why_not = "unmounted"


class BlinkDriver:
    """panel_blink_driver: the real LedBlinker into the simulated library."""

    def __init__(self, trace, program=DRIVER, sim_dir=SIM_DIR):
        env = dict(os.environ, RAKJOV_SIM_TRACE=trace, LD_LIBRARY_PATH=sim_dir)
        self.process = subprocess.Popen([program], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)

    def call(self, command):
        """start, tick or stop, once the driver has made its calls."""
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        if self.process.stdout.readline().strip() != "done":
            raise RuntimeError(f"the blink driver failed at {command}")

    def end(self):
        self.process.stdin.close()
        status = self.process.wait(timeout=TIMEOUT)
        self.process.stdout.close()
        return status

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        for pipe in (self.process.stdin, self.process.stdout):
            pipe.close()
