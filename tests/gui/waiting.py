"""Waiting for what the display, a file or a process shows, never for a fixed time: on a machine
with every core busy a program may take seconds to act on an event, and on an idle one it takes
milliseconds. Every wait polls a condition and has a generous deadline."""

import sys
import time
import traceback

POLL_S = 0.1


def until(condition, timeout, fail=None, interval=POLL_S, expected_to_run_out=False):
    """Polls condition() until it returns a true value, and returns that value. At the deadline
    it returns the last (false) value, or raises TimeoutError(fail) when `fail` says what was
    awaited; the condition is always asked once more at the deadline. A wait for a change that
    must not come (expected_to_run_out) is not reported in the log when it runs out."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            break
        time.sleep(min(interval, max(0.0, deadline - time.monotonic())))
    if not value and not expected_to_run_out:
        if fail is not None:
            raise TimeoutError(f"{fail} (waited {timeout} s)")
        # Said in the log, so a run that slows down shows which wait ran out.
        caller = traceback.extract_stack(limit=4)[:-1]
        print(f"[wait] gave up after {timeout} s: " + " < ".join(f"{f.name}:{f.lineno}" for f in reversed(caller)),
              file=sys.stderr, flush=True)
    return value


def settled(read, timeout, same=lambda a, b: a == b, fail=None):
    """Reads a value again and again until two reads in a row are the same (a window that has
    stopped moving, a screen that has stopped repainting); returns the last read, settled or
    not, unless `fail` asks for TimeoutError."""
    previous = [read()]

    def steady():
        current = read()
        still = same(previous[0], current)
        previous[0] = current
        return still

    until(steady, timeout, fail=fail, interval=0.2)
    return previous[0]


def process_ended(process, timeout, fail=None):
    """Waits for a child process (subprocess.Popen) to end; returns whether it did."""
    return bool(until(lambda: process.poll() is not None, timeout, fail=fail))


def file_written(path, timeout, complete=lambda data: len(data) > 0, fail=None):
    """The bytes of `path` once it exists and complete(bytes) holds (a writer in another process
    may still be filling it); None (or TimeoutError) when it never does."""
    def read():
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            return None
        return data if complete(data) else None

    return until(read, timeout, fail=fail)
