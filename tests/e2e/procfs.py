"""What /proc tells of a running program, for waiting on a condition instead
of a fixed time."""

import fcntl
import os
import struct
import termios


def ignores(pid, signal_number):
    """Whether the program ignores the signal: the kernel then drops it as it
    is sent."""
    with open(f"/proc/{pid}/status") as f:
        mask = next(int(line.split()[1], 16) for line in f if line.startswith("SigIgn:"))
    return bool(mask & (1 << (signal_number - 1)))


def waiting_wakeups(pid):
    """The bytes waiting in the pipes that the program holds both ends of: the
    wake-ups that its signal handler leaves for its event loop."""
    ends = {}
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("pipe:"):
            ends.setdefault(target, []).append(fd)
    waiting = 0
    for fds in ends.values():
        if len(fds) < 2:
            continue
        # Another reader of the same pipe, which reads nothing.
        reader = os.open(f"/proc/{pid}/fd/{fds[0]}", os.O_RDONLY | os.O_NONBLOCK)
        try:
            waiting += struct.unpack("i", fcntl.ioctl(reader, termios.FIONREAD, bytes(4)))[0]
        finally:
            os.close(reader)
    return waiting


def loaded_libraries(pid):
    """The device library files mapped into the running program."""
    with open(f"/proc/{pid}/maps") as maps:
        return sorted({line.split()[-1] for line in maps if "librakjov" in line})
