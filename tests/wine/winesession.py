"""Windows programs under wine in a real X server: an Xvfb of its own with
openbox as its window manager (without one wine takes 2 s to destroy a
top-level window, loses some close requests, and keyboard focus does not
follow the window), and a wine prefix of its own per test class. The X session
helpers and the trace readers are the native end-to-end tests' (xsession)."""

import os
import re
import shutil
import subprocess
import tempfile
import time

from Xlib import X

from xsession import SIM_DIR, TIMEOUT, Program, XServer, XSessionTest, end_process, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(HERE, "..", "..", "scripts", "wine-run")
PROGRAM_EXE = os.environ.get("LEDBLINKER_EXE", "ledblinker.exe")
WINEARCH = os.environ.get("LEDBLINKER_WINEARCH", "win32")
LIBRARY = "rakjov.dll"
# The loader's own words for a library it cannot find: the system's error.
LIBRARY_NOT_FOUND = "(error 126)"

# A wine start in a loaded machine takes seconds; a window's first showing
# may take as long.
START_TIMEOUT = TIMEOUT

# What wine itself reports of a message box it shows: its text, written on
# standard error with its "msgbox" trace channel on.
MESSAGE_BOX_TRACE = re.compile(r'trace:msgbox:MSGBOX_OnInit L"(.*)"')
# How wine's trace writes a string's characters: a line end, tab, quote or
# backslash after a backslash, any other beyond printable ASCII as a
# backslash and four hex digits.
WINE_ESCAPE = re.compile(r'\\([0-9a-f]{4}|[nrt"\\])')
WINE_ESCAPED = {"n": "\n", "r": "\r", "t": "\t"}

def windows_path(path):
    """The path as the Windows program sees it: wine's drive Z: is the root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WineDisplay(XServer):
    """An Xvfb with openbox running on it."""

    def __init__(self, size="640x480"):
        super().__init__(size)
        self.config = tempfile.mkdtemp(prefix="ledblinker-openbox-")
        env = dict(os.environ, DISPLAY=self.display, XDG_CONFIG_HOME=self.config,
                   XDG_CACHE_HOME=self.config)
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(self.wm_running, 20, what="openbox")

    def wm_running(self):
        assert self.wm.poll() is None, "openbox ended"
        check = self.xlib.intern_atom("_NET_SUPPORTING_WM_CHECK")
        return self.xlib.screen().root.get_full_property(check, X.AnyPropertyType) is not None

    def stop(self):
        end_process(self.wm)
        shutil.rmtree(self.config, ignore_errors=True)
        super().stop()

    def move_pointer_away(self):
        """Off every window: a pointer resting on a button makes wine send it
        about 100 messages a second."""
        screen = self.xlib.screen()
        self.xdotool("mousemove", str(screen.width_in_pixels - 1), str(screen.height_in_pixels - 1))

    def click(self, window, x, y, times=1, delay_ms=20):
        super().click(window, x, y, times, delay_ms)
        self.move_pointer_away()

    def activate(self, window):
        """Raised and focused by the window manager, as a user's click on its
        frame does."""
        self.xdotool("windowactivate", "--sync", str(window))

    def key(self, window, name, times=1, delay_ms=20):
        self.activate(window)
        self.xdotool("key", "--delay", str(delay_ms), *[name] * times)

    def size(self, window):
        geometry = self.xlib.create_resource_object("window", window).get_geometry()
        return geometry.width, geometry.height

    def active_window(self):
        """The window the window manager holds active (has the focus)."""
        result = subprocess.run(["xdotool", "getactivewindow"],
                                env=dict(os.environ, DISPLAY=self.display), capture_output=True,
                                text=True)
        return int(result.stdout) if result.stdout.strip() else None

    def states(self, window):
        """The window's states as its program tells them to the window manager
        (_NET_WM_STATE), by name."""
        w = self.xlib.create_resource_object("window", window)
        states = w.get_full_property(self.xlib.intern_atom("_NET_WM_STATE"), X.AnyPropertyType)
        return {self.xlib.get_atom_name(atom) for atom in states.value} if states else set()

    def all_windows(self, pid):
        """Every visible window of the process, named or not (wine's menus
        have no name)."""
        result = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                                 ""],
                                env=dict(os.environ, DISPLAY=self.display), capture_output=True,
                                text=True)
        return {int(w) for w in result.stdout.split()}

    def position(self, window):
        """Where the window lies on the screen."""
        w = self.xlib.create_resource_object("window", window)
        origin = w.translate_coords(self.xlib.screen().root, 0, 0)
        return -origin.x, -origin.y

    def screenshot_with_frame(self, window, path):
        """The window as a user sees it, with the window manager's frame."""
        subprocess.run(["import", "-frame", "-window", str(window), path],
                       env=dict(os.environ, DISPLAY=self.display), check=True)


class WinePrefix:
    """A wine prefix of its own (made by scripts/wine-run) whose programs show
    their windows on the display given, optionally with a screen DPI of its
    own, or with windows the window manager does not manage (managed=False);
    stop() ends its wineserver and removes it."""

    def __init__(self, display, arch=WINEARCH, dpi=None, managed=True):
        self.display = display
        self.arch = arch
        self.folder = tempfile.mkdtemp(prefix="ledblinker-wine-")
        self.path = os.path.join(self.folder, "prefix")
        # A home of its own: wine links the user's folders into the prefix and
        # writes menu and file type entries under the home.
        self.home = os.path.join(self.folder, "home")
        os.mkdir(self.home)
        # The display is given from the first program on: wine's desktop
        # process, started with the prefix, keeps the display it started on.
        subprocess.run([WINE_RUN, self.path, arch], env=self.env(), check=True, timeout=300)
        if dpi:
            # Wine takes the screen's DPI from here.
            self.run("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t",
                     "REG_DWORD", "/d", str(dpi), "/f")
        if not managed:
            # Wine draws the frame itself and runs the system's modal loops
            # for moving, sizing and the window menu, as Windows does.
            self.run("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/t",
                     "REG_SZ", "/d", "N", "/f")

    def set_user_variable(self, name, value):
        """An environment variable of the user's, as Windows keeps it, for
        every program started from then on."""
        self.run("reg", "add", r"HKCU\Environment", "/v", name, "/t", "REG_SZ", "/d", value, "/f")

    def env(self, base=None):
        env = dict(os.environ if base is None else base)
        env.update(WINEPREFIX=self.path, WINEARCH=self.arch, HOME=self.home, DISPLAY=self.display,
                   # The message box's text, for the tests; nothing else.
                   WINEDEBUG="-all,trace+msgbox",
                   # No desktop entries made in the user's home for shortcuts.
                   WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml=")
        return env

    def command(self, *args):
        return [WINE_RUN, self.path, self.arch, *args]

    def run(self, *args, extra_env=None, timeout=120):
        """A Windows program run to its end; its standard output."""
        env = self.env()
        env.update(extra_env or {})
        return subprocess.run(self.command(*args), env=env, check=True, capture_output=True,
                              text=True, timeout=timeout).stdout

    def server_pid(self):
        """The prefix's wine server, through which every wait of its programs
        goes: the one process of that name whose environment names the
        prefix; None while there is none."""
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/comm") as f:
                    if not f.read().startswith("wineserver"):
                        continue
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if f"WINEPREFIX={self.path}".encode() in f.read().split(b"\0"):
                        return int(pid)
            except OSError:
                pass
        return None

    def wait_for_server(self, timeout=120):
        """Until every process of the prefix has ended and its server with them."""
        subprocess.run(["wineserver", "-w"], env=self.env(), check=True, timeout=timeout)

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env(), stderr=subprocess.DEVNULL)
        self.wait_for_server()
        shutil.rmtree(self.folder, ignore_errors=True)


class WineProgram(Program):
    """A copy of a Windows program in a folder of its own, with the device
    library of library_dir beside it (the program looks only in its own folder
    and the system's), and what that library hands its calls to (real/), run
    under wine with the simulator's trace; library is the device library it is
    to load; cpu_wait as for Program."""

    def __init__(self, xserver, prefix, library_dir=SIM_DIR, program=PROGRAM_EXE, cwd=None,
                 extra_env=None, in_place=False, cpu_wait=False):
        self.prefix = prefix
        self.folder = tempfile.mkdtemp(prefix="ledblinker-wine-e2e-")
        self.trace_path = os.path.join(self.folder, "calls.trace")
        if in_place:
            # An installed program, run where it is with what lies beside it.
            self.program_dir = os.path.dirname(program)
            self.program = program
        else:
            self.program_dir = os.path.join(self.folder, "program")
            os.mkdir(self.program_dir)
            self.program = shutil.copy(program, self.program_dir)
            if library_dir:
                shutil.copy(os.path.join(library_dir, LIBRARY), self.program_dir)
                real = os.path.join(library_dir, "real")
                if os.path.isdir(real):
                    shutil.copytree(real, os.path.join(self.program_dir, "real"))
        self.library = os.path.join(self.program_dir, LIBRARY) if library_dir else None
        env = {k: v for k, v in os.environ.items()
               if k not in ("RAKJOV_SIM_DEVICES", "RAKJOV_SIM_DELAY_US", "WINEPATH")}
        env = prefix.env(env)
        env["RAKJOV_SIM_TRACE"] = windows_path(self.trace_path)
        env.update(extra_env or {})
        self.server = None
        self.run(prefix.command(self.program), env, cwd, cpu_wait)

    @staticmethod
    def clock_ns():
        """The clock the simulator stamps its calls with: wine's performance
        counter runs on the raw monotonic clock, which the system's NTP does
        not slew."""
        return time.clock_gettime_ns(time.CLOCK_MONOTONIC_RAW)

    def pids(self):
        """The processes a tick goes through: the program, and the wine server
        that wakes it, looked for once it has come."""
        if not self.server:
            self.server = self.prefix.server_pid()
        return [self.process.pid] + ([self.server] if self.server else [])

    def loaded_libraries(self):
        """The device library files mapped into the running program: wine maps
        a DLL's file into the process."""
        with open(f"/proc/{self.process.pid}/maps") as maps:
            return sorted({line.split(maxsplit=5)[-1].strip() for line in maps
                           if LIBRARY in line.lower()})

    def message_boxes(self):
        """The texts of the message boxes shown so far, as wine got them."""
        def character(escape):
            code = escape.group(1)
            return chr(int(code, 16)) if len(code) == 4 else WINE_ESCAPED.get(code, code)
        return [WINE_ESCAPE.sub(character, text)
                for text in MESSAGE_BOX_TRACE.findall(self.errors())]


class WineSessionTest(XSessionTest):
    """Test cases that share one display and one prefix, made for their class;
    dpi, when set, is the prefix's screen DPI, screen the display's size,
    managed False for windows whose frame wine draws and moves itself, and
    arch the prefix's Windows (win32 or win64). The program is WineProgram,
    started and waited for as XSessionTest does."""

    dpi = None
    screen = "640x480"
    managed = True
    arch = WINEARCH

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.prefix = WinePrefix(cls.xserver.display, arch=cls.arch, dpi=cls.dpi,
                                    managed=cls.managed)
        except BaseException:
            cls.xserver.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            cls.prefix.stop()
        finally:
            super().tearDownClass()

    @classmethod
    def new_xserver(cls):
        return WineDisplay(cls.screen)

    def new_program(self, **kwargs):
        """The program under test, with WineProgram's arguments and its waits
        for a processor read."""
        return WineProgram(self.xserver, self.prefix, cpu_wait=True, **kwargs)

    def answer_in_a_box(self, title, *command):
        """Runs command as the shell starts a program of the window subsystem
        (start /wait /unix): with no standard handles and no console to join,
        it answers in a message box. The process, the box's window, which is
        titled title, and its text."""
        folder = tempfile.mkdtemp(prefix="ledblinker-box-")
        self.addCleanup(shutil.rmtree, folder, True)
        errors = os.path.join(folder, "stderr")
        with open(errors, "w") as stderr:
            process = subprocess.Popen(
                self.prefix.command("start", "/wait", "/unix", *command), env=self.prefix.env(),
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr)
        self.addCleanup(lambda: process.poll() is None and process.kill())

        def box():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                                   capture_output=True, text=True,
                                   env=dict(os.environ, DISPLAY=self.xserver.display))
            return [int(w) for w in found.stdout.split()]
        window = wait_until(box, START_TIMEOUT, what=f"the box titled {title}")[0]
        with open(errors) as f:
            texts = MESSAGE_BOX_TRACE.findall(f.read())
        return process, window, texts[0] if texts else ""


PANEL_EXE = os.environ.get("LEDBLINKER_PANEL_EXE", "device-panel.exe")
PANEL_PROBE = os.environ.get("LEDBLINKER_PANEL_PROBE", "panel_probe.exe")


def panel_lamps(prefix):
    """The lamps the prefix's panel shows, read as a screen reader reads them:
    {name: (lit, description, (x, y, w, h))}."""
    lamps = {}
    for line in prefix.run(PANEL_PROBE).splitlines()[1:]:
        if line.startswith("text\t"):
            continue
        name, state, description, place = line.split("\t")[:4]
        assert "\tnot a read-only check box" not in line, line
        lamps[name] = (state == "lit", description, tuple(int(v) for v in place.split(",")))
    return lamps


def panel_readouts(prefix, column=2):
    """The panel's status rows, as a screen reader reads them: {label: text},
    or with column 3 {label: description}."""
    return {fields[1]: fields[column] for fields in
            (line.split("\t") for line in prefix.run(PANEL_PROBE).splitlines()
             if line.startswith("text\t"))}


def unix_path(prefix, path):
    """A Windows path of the prefix's drives C: and Z: as a path here."""
    drive, rest = path[:2].upper(), path[2:].replace("\\", "/")
    return {"C:": os.path.join(prefix.path, "drive_c") + rest, "Z:": rest}[drive]


def panel_trace(prefix, pid):
    """The trace that the prefix's panel process pid follows: its command
    line's last argument, as wine gives the process its Windows arguments."""
    with open(f"/proc/{pid}/cmdline", "rb") as f:
        return unix_path(prefix, f.read().rstrip(b"\0").split(b"\0")[-1].decode())


def commands(prefix):
    """The processes of the prefix, as (pid, command line) with the Windows
    path of each program first."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                # Wine pads the command line it writes with nulls.
                command = [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
            with open(f"/proc/{pid}/environ", "rb") as f:
                environment = f.read().split(b"\0")
        except OSError:
            continue
        if command and f"WINEPREFIX={prefix.path}".encode() in environment:
            found.append((int(pid), command))
    return found


def running(prefix, program):
    """The processes of the prefix that run program, by its Windows path."""
    wanted = program.lower()
    return [pid for pid, command in commands(prefix) if command[0].lower() == wanted]


def wait_for_program_window(xserver, prefix, program, title, visible=True):
    """The window titled title of a process of the prefix that runs program
    (by its Windows path), once shown; with visible False, once made."""
    return wait_until(lambda: [w for pid in running(prefix, program)
                               for w in xserver.find_windows(title, pid, visible)],
                      START_TIMEOUT, what=title)[0]


def read_shortcut(path):
    """A shell link's (.lnk) target, arguments and working folder, as its
    fields hold them (the format is Microsoft's MS-SHLLINK): the target from
    its LinkInfo's local base path and common path suffix."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"\x4c\0\0\0", "not a shell link"
    flags = int.from_bytes(data[0x14:0x18], "little")
    at = 0x4c
    if flags & 0x1:  # HasLinkTargetIDList
        at += 2 + int.from_bytes(data[at:at + 2], "little")
    target = None
    if flags & 0x2:  # HasLinkInfo
        info = data[at:at + int.from_bytes(data[at:at + 4], "little")]
        field = lambda k: int.from_bytes(info[k:k + 4], "little")  # noqa: E731
        ansi = lambda k: info[k:info.index(b"\0", k)].decode("cp1252")  # noqa: E731
        if field(4) >= 0x24:  # the Unicode base path and suffix
            def wide(k):
                end = k
                while info[end:end + 2] != b"\0\0":
                    end += 2
                return info[k:end].decode("utf-16-le")
            target = wide(field(0x1c)) + wide(field(0x20))
        else:
            target = ansi(field(0x10)) + ansi(field(0x18))
        at += len(info)
    strings = {}
    unicode = flags & 0x80
    for bit, name in [(0x4, "name"), (0x8, "relative path"), (0x10, "working folder"),
                      (0x20, "arguments"), (0x40, "icon")]:
        if flags & bit:
            count = int.from_bytes(data[at:at + 2], "little")
            size = count * 2 if unicode else count
            raw = data[at + 2:at + 2 + size]
            # Wine counts the string's terminating null too.
            strings[name] = raw.decode("utf-16-le" if unicode else "cp1252").rstrip("\0")
            at += 2 + size
    return target, strings.get("arguments", ""), strings.get("working folder", "")


class WinePanel:
    """device-panel.exe (or the program given) under wine on a trace, given by
    its Linux path."""

    def __init__(self, prefix, trace, options=(), program=PANEL_EXE):
        self.prefix = prefix
        self.folder = tempfile.mkdtemp(prefix="ledblinker-wine-panel-")
        self.stderr = open(os.path.join(self.folder, "stderr"), "w")
        self.process = subprocess.Popen(
            prefix.command(program, *options, windows_path(trace)), env=prefix.env(),
            cwd=self.folder, stdout=subprocess.DEVNULL, stderr=self.stderr)

    def lamps(self):
        return panel_lamps(self.prefix)

    def readouts(self):
        return panel_readouts(self.prefix)

    def descriptions(self):
        return panel_readouts(self.prefix, column=3)

    def state_changes(self, ms):
        """The lamps' state changes told to another process within ms."""
        out = self.prefix.run(PANEL_PROBE, "--events", str(ms))
        return [int(line.split()[1]) for line in out.splitlines() if line.startswith("event ")]

    def cleanup(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=30)
        self.stderr.close()
        shutil.rmtree(self.folder, ignore_errors=True)
