"""The real program in a real X server: Xvfb, xdotool for the mouse and keys,
and the window manager's close (a WM_DELETE_WINDOW client message)."""

import contextlib
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from Xlib import X, display, protocol

from cpuwait import CpuWait

PROGRAM = os.environ.get("LEDBLINKER", "ledblinker")
SIM_DIR = os.environ.get("LEDBLINKER_SIM_DIR", "")
SIM_WITHOUT_SETDATABIT_DIR = os.environ.get("LEDBLINKER_SIM_WITHOUT_SETDATABIT_DIR", "")
# A stand-in for a maker's library that shows a box of its own inside a call
# (tests/boxlib), with the simulator it hands its calls to in real/.
BOX_DIR = os.environ.get("LEDBLINKER_BOX_DIR", "")


def box_library(box_at, box_does="box"):
    """start_program's arguments for that library, showing its box (or doing
    what box_does says) inside the call that box_at names."""
    return {"library_dir": BOX_DIR,
            "extra_env": {"RAKJOV_BOX_AT": box_at, "RAKJOV_BOX_DOES": box_does}}


START_CALLS = [
    "InitJovLibraries()", "OpenFirstJovDevice()", "SetISink(6,5,15)", "SetISink(0,4,15)",
    "SetISink(0,7,15)", "SetISink(0,6,15)", "SetISink(1,1,15)", "SetISink(1,3,15)",
]
LED_LINES = [(0, 5), (0, 4), (0, 7), (0, 6), (1, 1), (1, 3)]
BUTTON_CENTRE = (88 + 129 // 2, 48 + 33 // 2)
SANITIZER_REPORT = re.compile(r"ERROR: (Address|Leak)Sanitizer|runtime error: ")
LIBRARY = "librakjov.so"
# The loader's own words for a library it cannot find.
LIBRARY_NOT_FOUND = "cannot open shared object file"
# How long a case waits for what the program does at once, however busy the
# machine is with much else: a fault shows as the wait running out, later.
TIMEOUT = 60.0


def shared(start, length, other_start, other_length):
    """How long [start, start + length) and the other stretch overlap."""
    return max(0, min(start + length, other_start + other_length) - max(start, other_start))


def placement_faults(form, panel, screen, side=None, gap=0):
    """What is wrong with where the panel's frame stands by Form1's (frames as
    x, y, width, height; the screen as width, height): off the screen, over
    Form1 more than it need be, or, given a side ("right", "left", "below"),
    not there. The least it need cover is found by trying every place on the
    screen: across and down apart, as the cover is their product. Where the
    frames seen are not quite those the panel places by (wine's), gap is how
    many pixels each edge may be off."""
    faults = []
    x, y, width, height = panel
    if x < 0 or y < 0 or x + width > screen[0] or y + height > screen[1]:
        faults.append(f"the panel at {panel} is not wholly on the screen {screen}")
    least = (min(shared(left, width, form[0], form[2]) for left in range(max(1, screen[0] - width + 1))) *
             min(shared(top, height, form[1], form[3]) for top in range(max(1, screen[1] - height + 1))))
    cover = shared(x, width, form[0], form[2]) * shared(y, height, form[1], form[3])
    if cover > least + gap * (width + height):
        faults.append(f"the panel at {panel} covers {cover} pixels of Form1 at {form}, "
                      f"where {least} would do")
    away = {"right": x - (form[0] + form[2]), "left": form[0] - (x + width),
            "below": y - (form[1] + form[3])}
    if side and not 0 <= away[side] <= gap:
        faults.append(f"the panel at {panel} is not {side} of Form1 at {form}")
    return faults


def wait_until(condition, timeout=TIMEOUT, step=0.02, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    raise AssertionError(f"timed out waiting for {what}")


def end_process(process, timeout=10):
    """Ends a helper process of the tests (an X server, a window manager):
    asked first, then killed if a starved machine has not run its exit in
    time. What the tests check is done by then, so its exit time is no
    finding of theirs."""
    process.terminate()
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class XServer:
    """An Xvfb of its own on a free display number."""

    def __init__(self, size="640x480"):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
             f"{size}x24"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"
        self.xlib = display.Display(self.display)

    def stop(self):
        self.xlib.close()
        end_process(self.process)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display),
                              check=True, capture_output=True, text=True).stdout

    def find_windows(self, title, pid, visible=True):
        """Visible windows of this process: a window of a program that has
        just ended may linger until the server notices. With visible False,
        also those not shown (minimised ones)."""
        result = subprocess.run(["xdotool", "search", "--all",
                                 *(["--onlyvisible"] if visible else []), "--pid", str(pid),
                                 "--name", f"^{title}$"],
                                env=dict(os.environ, DISPLAY=self.display),
                                capture_output=True, text=True)
        return [int(w) for w in result.stdout.split()]

    def other_windows(self, pid, known):
        """Visible windows of the process beside the known ones."""
        result = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                                 "--name", "."],
                                env=dict(os.environ, DISPLAY=self.display), capture_output=True,
                                text=True)
        return [int(w) for w in result.stdout.split() if int(w) not in known]

    def wait_for_window(self, title, pid, timeout=TIMEOUT, visible=True):
        return wait_until(lambda: self.find_windows(title, pid, visible), timeout,
                          what=f"window {title}")[0]

    def click(self, window, x, y, times=1, delay_ms=20):
        # From outside the window, so that it sees the pointer enter as it
        # would from a hand on the mouse.
        self.xdotool("mousemove", "639", "479", "mousemove", "--window", str(window), str(x),
                     str(y), "click", "--repeat", str(times), "--delay", str(delay_ms), "1")

    def key(self, window, name, times=1, delay_ms=20):
        # Typed on the keyboard into the focused window: a key sent to one
        # window alone may lose its release when the press closes it, and a
        # key left down repeats into the next window.
        self.xdotool("windowfocus", "--sync", str(window), "key", "--delay", str(delay_ms),
                     *[name] * times)

    def image(self, window):
        """What the screen shows of the window, as raw pixels."""
        w = self.xlib.create_resource_object("window", window)
        geometry = w.get_geometry()
        return w.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xffffffff).data

    def pixels(self, window):
        """A digest of what the screen shows of the window."""
        return hashlib.sha1(self.image(window)).hexdigest()

    def wait_until_drawn(self, window, timeout=TIMEOUT):
        """The window's look, as a digest, once its program has drawn it: more
        than one colour, and steady."""
        def drawn():
            image = self.image(window)
            time.sleep(0.1)
            colours = {image[k:k + 4] for k in range(0, len(image), 4)}
            steady = len(colours) > 1 and self.image(window) == image
            return steady and hashlib.sha1(image).hexdigest()
        return wait_until(drawn, timeout, what="the window drawn")

    def cover(self, window):
        """Maps a black window of the server's own over the window, as another
        program's window would lie over it; destroy() takes it away, and what
        it covered is only drawn again by the window's own program."""
        w = self.xlib.create_resource_object("window", window)
        geometry = w.get_geometry()
        origin = w.translate_coords(self.xlib.screen().root, 0, 0)
        screen = self.xlib.screen()
        cover = screen.root.create_window(-origin.x, -origin.y, geometry.width, geometry.height, 0,
                                          screen.root_depth, X.InputOutput, X.CopyFromParent,
                                          background_pixel=screen.black_pixel,
                                          override_redirect=True)
        cover.map()
        self.xlib.sync()
        return cover

    def close_window(self, window):
        """What a window manager sends when the user closes a window."""
        w = self.xlib.create_resource_object("window", window)
        protocols = self.xlib.intern_atom("WM_PROTOCOLS")
        delete = self.xlib.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=w, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        w.send_event(event, event_mask=X.NoEventMask)
        self.xlib.flush()

    def frame(self, window):
        """The window manager's frame around the window (with none, the window
        itself), as x, y, width and height on the screen; it keeps its place
        while the window is minimised."""
        w = self.xlib.create_resource_object("window", window)
        root = self.xlib.screen().root
        while (parent := w.query_tree().parent).id != root.id:
            w = parent
        geometry = w.get_geometry()
        border = 2 * geometry.border_width
        return geometry.x, geometry.y, geometry.width + border, geometry.height + border

    def screen_size(self):
        screen = self.xlib.screen()
        return screen.width_in_pixels, screen.height_in_pixels

    def is_minimised(self, window):
        """Iconified by the window manager (ICCCM's WM_STATE)."""
        w = self.xlib.create_resource_object("window", window)
        state = w.get_full_property(self.xlib.intern_atom("WM_STATE"), X.AnyPropertyType)
        return bool(state) and state.value[0] == 3

    def maximise(self, window):
        """As a user's press of the frame's maximise button asks the window
        manager (EWMH's _NET_WM_STATE message)."""
        w = self.xlib.create_resource_object("window", window)
        atom = self.xlib.intern_atom
        event = protocol.event.ClientMessage(
            window=w, client_type=atom("_NET_WM_STATE"),
            data=(32, [1, atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                       atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 1, 0]))
        self.xlib.screen().root.send_event(
            event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.xlib.flush()


class XSessionTest(unittest.TestCase):
    """Test cases that share one Xvfb, started for their class: the session of
    the Linux program. The Windows one (winesession) derives from it with its
    own X server and program: the cases written once for both programs use
    start_program, wait_for_box, xserver, and the Program's readings."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.xserver = cls.new_xserver()

    @classmethod
    def tearDownClass(cls):
        cls.xserver.stop()
        super().tearDownClass()

    @classmethod
    def new_xserver(cls):
        """The X server the class's cases share."""
        return XServer()

    def new_program(self, **kwargs):
        """The program under test, with Program's arguments and its waits for
        a processor read."""
        return Program(self.xserver, cpu_wait=True, **kwargs)

    def start_program(self, **kwargs):
        """The program (new_program's arguments), ended with the test, and its
        window once drawn: from then on its event loop runs and takes input at
        once, however long the start took."""
        program = self.new_program(**kwargs)
        self.addCleanup(program.cleanup)
        window = self.xserver.wait_for_window("Form1", program.process.pid)
        self.xserver.wait_until_drawn(window)
        return program, window

    def wait_for_box(self, program, window):
        """A box the program (or its device library) shows beside its window."""
        return wait_until(lambda: self.xserver.other_windows(program.process.pid, [window]),
                          what="a box")[0]


class Program:
    """ledblinker started against a simulator folder (or none) with a trace;
    library is the device library it is to load there. With cpu_wait, how
    long it waits for a processor is read as it runs (cpu_wait, else None),
    for the tests that bound its lateness by that."""

    def __init__(self, xserver, library_dir=SIM_DIR, cwd=None, extra_env=None,
                 command=(PROGRAM,), cpu_wait=False):
        self.folder = tempfile.mkdtemp(prefix="ledblinker-e2e-")
        self.trace_path = os.path.join(self.folder, "calls.trace")
        self.library = os.path.realpath(os.path.join(library_dir, LIBRARY)) if library_dir else None
        env = {k: v for k, v in os.environ.items()
               if k not in ("LD_LIBRARY_PATH", "RAKJOV_SIM_DEVICES", "RAKJOV_SIM_TRACE")}
        env.update(DISPLAY=xserver.display, RAKJOV_SIM_TRACE=self.trace_path,
                   XDG_RUNTIME_DIR=self.folder)
        if library_dir:
            env["LD_LIBRARY_PATH"] = library_dir
        env.update(extra_env or {})
        self.run(list(command), env, cwd, cpu_wait)

    def run(self, command, env, cwd, cpu_wait=False):
        """Starts the process, its standard error kept in the folder, and with
        cpu_wait the reading of its waits for a processor (None without)."""
        self.stderr_path = os.path.join(self.folder, "stderr")
        self.stderr = open(self.stderr_path, "w")
        self.process = subprocess.Popen(command, env=env, cwd=cwd or self.folder,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr)
        self.cpu_wait = CpuWait(self.pids, self.clock_ns) if cpu_wait else None

    def stop_cpu_wait(self):
        if self.cpu_wait:
            self.cpu_wait.stop()

    @staticmethod
    def clock_ns():
        """The clock the simulator stamps its calls with (t_ns)."""
        return time.monotonic_ns()

    def pids(self):
        """The processes a tick goes through."""
        return [self.process.pid]

    def wait(self, timeout=TIMEOUT):
        """The exit status, once the program has ended without a sanitizer's
        report: in the sanitizer build a leak or an error also ends it with
        status 1, as the run-time error report does."""
        try:
            status = self.process.wait(timeout=timeout)
        finally:
            self.stderr.close()
            self.stop_cpu_wait()
        reports = SANITIZER_REPORT.findall(self.errors())
        assert not reports, f"sanitizer report: {self.errors()}"
        return status

    def errors(self):
        with open(self.stderr_path) as f:
            return f.read()

    def calls(self):
        return traced_calls(self.trace_path)

    def loaded_libraries(self):
        """The device library files mapped into the running program."""
        with open(f"/proc/{self.process.pid}/maps") as maps:
            return sorted({line.split()[-1] for line in maps if "librakjov" in line})

    def message_boxes(self):
        """The texts of the boxes shown so far, where the session can read
        them: a Qt box tells nothing outside its program."""
        return None

    def cleanup(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()
        self.stop_cpu_wait()
        if not self.stderr.closed:
            self.stderr.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def signature(call):
    args = [str(v) for k, v in call.items()
            if k not in ("t_ns", "call", "ref", "ref_zero", "result")]
    return f"{call['call']}({','.join(args)})"


def traced_calls(path):
    """The calls a trace file holds so far; a line still being written is not
    one yet, and a count of lost lines is not a call."""
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [entry for entry in (json.loads(line) for line in f if line.endswith("\n"))
                if "call" in entry]


def split_run(calls, live=False):
    """The trace as a list of ("start"|"tick"|"close", first call) pieces,
    asserting that starts and ticks are whole and in order. With live, the
    trace of a running program: its last piece may still be under way, and is
    left out while what it has so far is right."""
    pieces = []
    i = 0
    while i < len(calls):
        call = calls[i]
        if call["call"] == "InitJovLibraries":
            got = [signature(c) for c in calls[i:i + len(START_CALLS)]]
            if live and len(got) < len(START_CALLS) and got == START_CALLS[:len(got)]:
                break
            assert got == START_CALLS, f"broken start sequence at {i}: {got}"
            pieces.append(("start", call))
            i += len(START_CALLS)
        elif call["call"] == "SetDataBit":
            value = call["value"]
            got = [signature(c) for c in calls[i:i + len(LED_LINES)]]
            want = [f"SetDataBit({p},{b},{value})" for p, b in LED_LINES]
            if live and len(got) < len(want) and got == want[:len(got)]:
                break
            assert got == want, f"broken tick at {i}: {got}"
            pieces.append(("tick", call))
            i += len(LED_LINES)
        elif call["call"] == "CloseJovDevice":
            pieces.append(("close", call))
            i += 1
        else:
            raise AssertionError(f"unexpected call {signature(call)}")
    return pieces


def blinking(calls, start=0, live=False):
    """What the start numbered start (0 the first) laid: the time of its last
    call, the earliest the grid can lie, and the times of its ticks up to the
    next start or the close; None while that start is not in calls."""
    pieces = split_run(calls, live)
    starts = [k for k, (kind, _) in enumerate(pieces) if kind == "start"]
    if len(starts) <= start:
        return None
    first = pieces[starts[start]][1]
    armed = calls[calls.index(first) + len(START_CALLS) - 1]["t_ns"]
    ticks = []
    for kind, call in pieces[starts[start] + 1:]:
        if kind != "tick":
            break
        ticks.append(call["t_ns"])
    return armed, ticks


def wait_for_ticks(program, count, start=0, timeout=TIMEOUT):
    """Until count ticks of the start numbered start (0 the first) are
    traced; what blinking() tells of it then."""
    def enough():
        run = blinking(program.calls(), start, live=True)
        return run and len(run[1]) >= count and run
    return wait_until(enough, timeout, what=f"{count} ticks after start {start}")


def ends_with_a_tick(calls, value):
    """Whether the trace ends with a whole tick that wrote value."""
    pieces = split_run(calls, live=True)
    if not pieces or pieces[-1][0] != "tick" or pieces[-1][1]["value"] != value:
        return False
    return calls.index(pieces[-1][1]) + len(LED_LINES) == len(calls)


@contextlib.contextmanager
def held_at_a_tick(pid, calls, value):
    """The process pid stopped (SIGSTOP) at a moment when its trace, calls(),
    ends with a whole tick that wrote value, so that what follows the trace
    comes to rest on that tick; it goes on (SIGCONT) when the block ends.
    Yields the calls then."""
    while True:
        wait_until(lambda: ends_with_a_tick(calls(), value), step=0.005,
                   what=f"a tick that wrote {value}")
        os.kill(pid, signal.SIGSTOP)
        held = calls()
        if ends_with_a_tick(held, value):
            break
        os.kill(pid, signal.SIGCONT)
    try:
        yield held
    finally:
        os.kill(pid, signal.SIGCONT)


def wait_inside_a_tick(program, after_ticks, timeout=TIMEOUT):
    """With a slow device: waits until the program is inside the tick that
    follows after_ticks whole ones (its first SetDataBit has returned, the last
    not yet begun), and returns that tick's number from 0."""
    def inside():
        data = sum(1 for c in program.calls() if c["call"] == "SetDataBit")
        under_way = data >= after_ticks * len(LED_LINES) and data % len(LED_LINES) in (1, 2, 3, 4)
        return under_way and [data // len(LED_LINES)]
    return wait_until(inside, timeout, step=0.005, what="a tick under way")[0]


def assert_closed_after_the_tick(calls, tick, call_ns=0):
    """The tick under way when the close came ran whole; at most one more tick,
    already due, ran before the unload; then one CloseJovDevice, and nothing
    after it."""
    pieces = split_run(calls)
    kinds = [kind for kind, _ in pieces]
    assert kinds.count("close") == 1 and kinds[-1] == "close", kinds
    ticks = kinds.count("tick")
    assert tick + 1 <= ticks <= tick + 2, f"tick {tick} under way, {ticks} ticks ran"
    last_data = [c for c in calls if c["call"] == "SetDataBit"][-1]
    assert calls[-1]["t_ns"] >= last_data["t_ns"] + call_ns, "the close came inside a tick"
