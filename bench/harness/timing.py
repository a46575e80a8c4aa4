"""Interleaved runs of two measurements, and timed runs of whole commands."""

import statistics
import subprocess
import sys
import time

from harness.processes import MeasureError


def interleave(first, second, runs, label="", verbose=False, value=float):
    """Runs `first` and `second` alternately (one untimed round, then `runs` rounds: A B A B …)
    and gives the two lists of values they returned; `value` gives the number of one to show."""
    first(), second()
    firsts, seconds = [], []
    for run in range(runs):
        firsts.append(first())
        seconds.append(second())
        if verbose:
            print(f"  {label} run {run + 1}/{runs}: {value(firsts[-1]):.6g} / {value(seconds[-1]):.6g}", file=sys.stderr)
    return firsts, seconds


def median(values):
    return statistics.median(values)


def run_timed(args, timeout=600, **options):
    """Wall time in seconds from start to end of the command `args`, which must succeed; gives
    (seconds, standard output)."""
    started = time.monotonic()
    try:
        finished = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout, **options)
    except subprocess.TimeoutExpired as error:
        raise MeasureError(f"{args[0]} did not end within {timeout} s") from error
    seconds = time.monotonic() - started
    if finished.returncode != 0:
        detail = finished.stderr.decode(errors="replace").strip().splitlines()[-3:]
        raise MeasureError(f"{' '.join(map(str, args[:2]))} failed ({finished.returncode}): {' / '.join(detail)}")
    return seconds, finished.stdout.decode(errors="replace")
