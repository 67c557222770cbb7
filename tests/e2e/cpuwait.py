"""How long the machine kept a process waiting for a processor, read in the
same run as what it bounds."""

import bisect
import os
import threading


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
