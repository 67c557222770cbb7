"""The blink grid as the program promises it, held against what the machine
did in the same run: each tick on a point of the 200 ms grid laid at the
press, or none for that point, and none later after its point than the
program allows itself plus the time the machine kept the program waiting for
a processor."""

from xsession import LED_LINES, START_CALLS, split_run

PERIOD_NS = 200_000_000
# The program's own cut: a tick more than a quarter of the period after its
# point, by its clock, is dropped.
LATE_NS = PERIOD_NS // 4
# The clocks of the program and of the trace may round differently.
ROUNDING_NS = 1_000_000



def nearest_point(since_origin_ns):
    """The grid point nearest a time since the grid's origin, 1 the first: a
    point that gave no tick (dropped) shifts none of the later ones."""
    return max(1, (since_origin_ns + PERIOD_NS // 2) // PERIOD_NS)

def assert_on_the_grid(calls, cpu_wait, start=0, call_ns=0):
    """The ticks after the start numbered start in calls (0 the first, -1 the
    last), up to the next start or the close, on the 200 ms grid that start
    laid as its last call returned (call_ns after that call's entry, which
    the trace stamps, with a slow device): each on a point of its own, later
    than the one before, and not on a point that passed during the tick
    before; points between may give none (dropped). The grid is taken to lie
    at the earliest it can; a tick late by L after its point on that grid was
    kept from running in the L after the grid or in the L before the tick,
    and by no more than the program allows itself and the time cpu_wait
    counted then. Returns the ticks as (point, first call's entry, last
    call's entry)."""
    lengths = {"start": len(START_CALLS), "tick": len(LED_LINES), "close": 1}
    pieces = []
    at = 0
    for kind, _ in split_run(calls):
        pieces.append((kind, calls[at:at + lengths[kind]]))
        at += lengths[kind]
    starts = [k for k, (kind, _) in enumerate(pieces) if kind == "start"]
    assert starts, "no start"
    first = starts[start]
    origin = pieces[first][1][-1]["t_ns"] + call_ns - ROUNDING_NS
    ticks = []
    for kind, piece in pieces[first + 1:]:
        if kind != "tick":
            break
        begun = piece[0]["t_ns"]
        point = (begun - origin) // PERIOD_NS
        late = begun - origin - point * PERIOD_NS
        arming = cpu_wait.waited(origin, origin + late)
        kept = arming + cpu_wait.waited(begun - late, begun)
        ticks.append((point, begun, piece[-1]["t_ns"]))
        k = len(ticks)
        assert point >= 1, f"tick {k} before the first point"
        assert late <= LATE_NS + ROUNDING_NS + kept, (
            f"tick {k} {late / 1e6:+.3f} ms off its point {point}, the program kept waiting for"
            f" a processor {kept / 1e6:.3f} ms")
        if k > 1:
            before, _, ended = ticks[-2]
            assert point > before, f"tick {k} on the point of the one before ({point})"
            assert origin + point * PERIOD_NS > ended + call_ns - ROUNDING_NS - arming, \
                f"tick {k} on point {point}, which passed during the tick before"
    assert ticks, "no tick"
    return ticks
