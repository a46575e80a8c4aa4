"""Memory of the background updater: the PSS of its process tree (the updater and every
descendant, WebKit's helper processes among them), read from /proc/PID/smaps_rollup, in MB of
10^6 bytes. These rows have no peer: the value (median of a few runs) beside the target.

Each run with a display gets a new Xvfb of its own: the first program that uses OpenGL on a
display makes the X server load the same GL libraries (LLVM among them), which then share, and
so halve, their pages in the PSS of every later program. A new display counts them whole, the
same in every run."""

import os
import re
import subprocess
import sys
import time

from harness.display import start_display
from harness.inputs import write_noise
from harness.processes import MeasureError, command_name, memory_kib, process_tree, wait_for
from harness.report import Target, value_line
from harness.servers import start_update_server
from harness.suite import NOWHERE, SUITE_VERSION, Suite
from harness.timed_lines import TimedLines
from harness.timing import median
from harness.window import click_and_wait_hidden, visible_window_of

SEARCH_RESPONSE = "#Dudu#Search response"
MANUAL_REQUEST = '{"UPDATE":"Manual"}'
IDLE_SECONDS = 3
AFTER_CHECK_SECONDS = 5
HIDDEN_SECONDS = 30


def tree_memory(pid):
    """(PSS of the tree in MB, its dirty private memory in MB, number of WebKit processes in it)."""
    tree = process_tree(pid)
    pss, private = (sum(column) * 1024 / 1e6 for column in zip(*(memory_kib(member) for member in tree)))
    return pss, private, sum(1 for member in tree if command_name(member).startswith("WebKit"))


class MemoryMeasure:
    def __init__(self, name, target, with_display, check, show_and_hide=False):
        self.name = name
        self.target = target
        self.with_display = with_display
        self.check = check  # point <url> at a server that has nothing newer
        self.show_and_hide = show_and_hide

    def measure(self, context):
        runs = 1 if context.quick else min(context.runs, 3)
        taken = [self._one_run(context) for _ in range(runs)]
        if context.verbose:
            for run, (pss, private, webkit) in enumerate(taken, 1):
                print(f"  memory run {run}/{runs}: PSS {pss:.1f} MB, dirty private {private:.1f} MB, {webkit} WebKit",
                      file=sys.stderr)
        megabytes = median([pss for pss, _, _ in taken])
        private = median([private for _, private, _ in taken])
        webkit = sorted(count for _, _, count in taken)[len(taken) // 2]
        processes = "process" if webkit == 1 else "processes"
        detail = f"median of {runs}; dirty private {private:.1f} MB; {webkit} WebKit {processes}"
        if self.show_and_hide:
            detail += " left"
            met = self.target.met_by(megabytes) and webkit == 0
            return value_line(self.name, megabytes, "MB", f"{self.target}, no WebKit process left", detail, met)
        return value_line(self.name, megabytes, "MB", self.target, detail)

    def _one_run(self, context):
        folder = context.folder("memory")
        started = []  # what this run started besides the updater, ended with it
        check_url, stats_host = f"http://{NOWHERE}/update", NOWHERE
        try:
            if self.check:
                package = write_noise(os.path.join(folder, "package.zip"), 4096)
                server, stats_host = start_update_server(context.group, context.build, folder, package, SUITE_VERSION)
                started.append(server)
                check_url = f"http://{stats_host}/update"
            display = None
            if self.with_display:
                xvfb, display = start_display(context.group, folder)
                started.append(xvfb)
            suite = Suite(os.path.join(folder, "suite"), context.build, check_url=check_url,
                          check_soon=self.check and not self.show_and_hide, with_pages=self.with_display)
            return self._measure_updater(context, suite, display, stats_host)
        finally:
            for process in started:
                context.group.stop(process)

    def _measure_updater(self, context, suite, display, stats_host):
        updater = context.group.start([suite.updater], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE, env=suite.environment(display, stats_host))
        trace = TimedLines(updater.stderr)
        try:
            self._bring_about(context, suite, updater, trace, display)
            if updater.poll() is not None:
                raise MeasureError(f"the updater ended ({updater.returncode}): {' / '.join(trace.tail())}")
            return tree_memory(updater.pid)
        finally:
            context.group.stop(updater)

    def _bring_about(self, context, suite, updater, trace, display):
        """Leads the updater into the state to measure, and waits the time the row names."""
        if self.show_and_hide:
            _ask_for_manual_check(context, suite, updater)
            window = visible_window_of(updater.pid, display)
            _wait_for_check(trace)
            time.sleep(1)  # the info page after the check
            click_and_wait_hidden(updater.pid, window, display, _close_button_centre(context.build.root))
            time.sleep(HIDDEN_SECONDS)
        elif self.check:
            _wait_for_check(trace)
            time.sleep(AFTER_CHECK_SECONDS)
        else:
            time.sleep(IDLE_SECONDS)


def _wait_for_check(trace):
    if trace.wait_for(lambda line: line == SEARCH_RESPONSE, 60) is None:
        raise MeasureError(f"the updater's check got no answer: {' / '.join(trace.tail())}")


def _ask_for_manual_check(context, suite, updater):
    wait_for(lambda: os.path.exists(suite.socket_path) or updater.poll() is not None, 15,
             "the updater did not open its socket")
    said = ""
    for _ in range(20):
        try:
            asked = subprocess.run([context.build.pipe_client, MANUAL_REQUEST], env=suite.environment(),
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
        except subprocess.TimeoutExpired:
            raise MeasureError("vesker-pipe got no answer within 30 s") from None
        if asked.returncode == 0:
            return
        said = asked.stdout.decode(errors="replace").strip()
        time.sleep(0.25)
    raise MeasureError(f"vesker-pipe could not ask for a check: {said}")


def _close_button_centre(root):
    """The centre of the window's close button, from the window's fixed layout."""
    with open(os.path.join(root, "src", "platform", "desktop", "window_layout.h"), encoding="utf-8") as layout:
        found = re.search(r"kCloseButtonPlace\{\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)\s*\}", layout.read())
    if not found:
        raise MeasureError("kCloseButtonPlace not found in window_layout.h")
    x, y, width, height = map(int, found.groups())
    return x + width // 2, y + height // 2


MEASURES = [
    MemoryMeasure("background updater idle, no window ever shown, PSS of the process tree: headless",
                  Target(False, 15, "MB"), with_display=False, check=False),
    MemoryMeasure("background updater idle, no window ever shown, PSS of the process tree: with a display",
                  Target(False, 15, "MB"), with_display=True, check=False),
    MemoryMeasure("same, after a check that found nothing, with a display", Target(False, 15, "MB"),
                  with_display=True, check=True),
    MemoryMeasure("background updater whose window was shown, then hidden by its close button, 30 s later",
                  Target(False, 80, "MB"), with_display=True, check=True, show_and_hide=True),
]
