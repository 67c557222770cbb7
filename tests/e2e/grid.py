"""The blink grid as the program promises it, held against what the machine
did in the same run: each tick on a point of the 200 ms grid laid at the
press, or not at all, and none later after its point than the program allows
itself plus the time the machine kept the program waiting for a processor."""

import bisect
import os
import threading

PERIOD_NS = 200_000_000
# The program's own cut: a tick more than a quarter of the period past its
# point, by its clock, is dropped.
LATE_NS = PERIOD_NS // 4


class CpuWait:
    """How long the threads of the processes that pids() names waited for a
    processor, as the kernel counts it (/proc/PID/task/TID/schedstat), read
    every few milliseconds with the time of clock_ns() (the trace's clock) by
    a thread of its own until stop(). A thread that waited was kept from
    running, however busy the machine was with whatever else."""

    def __init__(self, pids, clock_ns, step=0.005):
        self._pids = pids
        self._clock_ns = clock_ns
        self._step = step
        self._seen = {}
        self._gone = 0
        # Each reading between two readings of the clock.
        self._begun = []
        self._ended = []
        self._totals = []
        self._lock = threading.Lock()
        self._stopped = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def stop(self):
        self._stopped.set()
        self._thread.join()

    def _total(self):
        for pid in self._pids():
            try:
                tids = os.listdir(f"/proc/{pid}/task")
            except OSError:
                continue
            for tid in tids:
                try:
                    with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                        waited = int(f.read().split()[1])
                except (OSError, IndexError, ValueError):
                    continue
                before = self._seen.get((pid, tid), 0)
                if waited < before:
                    # A new thread with the number of one that ended.
                    self._gone += before
                self._seen[(pid, tid)] = waited
        return self._gone + sum(self._seen.values())

    def _run(self):
        while not self._stopped.is_set():
            begun = self._clock_ns()
            total = self._total()
            ended = self._clock_ns()
            with self._lock:
                self._begun.append(begun)
                self._ended.append(ended)
                self._totals.append(total)
            self._stopped.wait(self._step)

    def waited(self, begin_ns, end_ns):
        """The wait counted between the last reading done by begin_ns and the
        first begun at end_ns or after: at least all the waiting done in
        between, since a wait is counted when the thread runs again."""
        with self._lock:
            assert self._totals, "no reading of the processors' wait"
            before = bisect.bisect_right(self._ended, begin_ns) - 1
            after = min(bisect.bisect_left(self._begun, end_ns), len(self._totals) - 1)
            return self._totals[after] - (self._totals[before] if before >= 0 else 0)


def assert_on_the_grid(armed_ns, ticks_ns, cpu_wait, period_ns=PERIOD_NS, late_ns=LATE_NS):
    """Ticks on the grid the arming at armed_ns laid, tick k at armed_ns + k
    periods: none before its point, none in the period of another (a point
    may have no tick: one that passed during a device call, or came too late,
    is dropped), the first one period after the arming or later. armed_ns is
    the clock read at the start's last call, the earliest the arming can be;
    a tick late by L after that estimate was kept from running in the L after
    it (the arming) or in the L before the tick, and by no more than the
    program allows itself and the time the machine kept it waiting then."""
    assert ticks_ns, "no tick"
    points = [(t - armed_ns) // period_ns for t in ticks_ns]
    assert points[0] >= 1, f"the first tick {(ticks_ns[0] - armed_ns) / 1e6:.3f} ms after the press"
    for k, (a, b) in enumerate(zip(points, points[1:]), start=2):
        assert b > a, f"tick {k} in the period of the one before it ({points})"
    for k, (t, point) in enumerate(zip(ticks_ns, points), start=1):
        late = t - armed_ns - point * period_ns
        kept = cpu_wait.waited(armed_ns, armed_ns + late) + cpu_wait.waited(t - late, t)
        assert late <= late_ns + kept, (
            f"tick {k} {late / 1e6:.3f} ms after its point {point}, and the program was kept"
            f" waiting for a processor {kept / 1e6:.3f} ms")
