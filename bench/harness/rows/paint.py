"""foreground start until the loading page is painted ÷ a minimal GTK + WebKitGTK window
loading the same page.

Both programs are timed the same way, from outside, on the same virtual display: from just
before the program is started until bench-paint-probe, which polls the display every 5 ms,
sees a 600 x 400 window showing the page painted (the page's background colour over most of
it and the glyphs of its heading in the text colour). The updater runs in the foreground (one
argument) in a staged suite with its page bundle; the peer is bench-webview loading that
suite's installer/home.html#/loading."""

import os
import subprocess
import time

from harness.processes import MeasureError
from harness.report import Target, pair_line
from harness.suite import Suite
from harness.timing import interleave, median

NAME = ("foreground start until the loading page is painted ÷ a minimal GTK + WebKitGTK window loading the "
        "same page")
TARGET = Target(at_least=False, value=1.0)
PAINT_TIMEOUT = 60


def measure(context):
    display = context.display()
    peer_suite = Suite(context.folder("paint-peer"), context.build, with_pages=True)

    def updater_run():
        suite = Suite(context.folder("paint-updater"), context.build, with_pages=True)
        return _seconds_until_painted(context, [suite.updater, "show"], suite.environment(display))

    def minimal_run():
        return _seconds_until_painted(context, [context.build.program("bench-webview"),
                                                peer_suite.page_uri("loading"), "--stay"],
                                      peer_suite.environment(display))

    updater, minimal = interleave(updater_run, minimal_run, context.runs, "paint", context.verbose)
    ratio = median(updater) / median(minimal)
    return pair_line(NAME, ("updater", median(updater), "s"), ("minimal", median(minimal), "s"), ratio, TARGET)


def _seconds_until_painted(context, command, environment):
    probe = context.group.start([context.build.program("bench-paint-probe"), str(PAINT_TIMEOUT)],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment)
    program = None
    try:
        if probe.stdout.readline().strip() != b"ready":
            raise MeasureError(f"bench-paint-probe did not start: {probe.stderr.read().decode(errors='replace')}")
        started = time.monotonic()
        program = context.group.start(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, env=environment)
        seen = probe.stdout.readline().split()
        if len(seen) != 2 or seen[0] != b"painted":
            raise MeasureError(f"{os.path.basename(command[0])} painted no page within {PAINT_TIMEOUT} s")
        return float(seen[1]) - started
    finally:
        if program is not None:
            context.group.stop(program)
        context.group.stop(probe)
        probe.stdout.close()
        probe.stderr.close()
