"""Processes the harness starts: each in a session of its own, ended with every descendant it
made (WebKit's helper processes are children of the updater), and the process tree's memory."""

import os
import signal
import subprocess
import time


class MeasureError(Exception):
    """A measurement could not be taken; its line in the table says why."""


def _parent_of(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as stat:
            # The command name in parentheses may hold spaces; the fields after it do not.
            return int(stat.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return None


def process_tree(pid):
    """`pid` and all its living descendants, parents before children."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            children.setdefault(_parent_of(int(entry)), []).append(int(entry))
    tree = [pid]
    for parent in tree:
        tree.extend(children.get(parent, []))
    return tree


def command_name(pid):
    try:
        with open(f"/proc/{pid}/comm", encoding="utf-8", errors="replace") as comm:
            return comm.read().strip()
    except OSError:
        return ""


def memory_kib(pid):
    """(proportional set size, dirty private memory) of one process in KiB; zeros when it is
    gone. PSS shares each page among the processes mapping it, so it drops while other programs
    on the machine map the same libraries; the dirty private pages (heap, relocated data) are
    the process's own whatever else runs."""
    fields = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup", encoding="utf-8") as rollup:
            for line in rollup:
                name, _, rest = line.partition(":")
                if name in ("Pss", "Private_Dirty"):
                    fields[name] = int(rest.split()[0])
    except OSError:
        pass
    return fields.get("Pss", 0), fields.get("Private_Dirty", 0)


class ProcessGroup:
    """Starts processes and ends them, with their descendants, when asked or at the end."""

    def __init__(self):
        self._started = []

    def start(self, args, **options):
        try:
            process = subprocess.Popen(args, start_new_session=True, **options)
        except OSError as error:
            raise MeasureError(f"cannot start {args[0]}: {error}") from error
        self._started.append(process)
        return process

    def stop(self, process):
        """Kills `process` and every descendant it has, and waits for it."""
        for pid in reversed(process_tree(process.pid)):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        process.wait()
        if process in self._started:
            self._started.remove(process)

    def stop_all(self):
        for process in list(self._started):
            self.stop(process)


def wait_for(condition, timeout, what, pause=0.02):
    """Waits until `condition()` is true; raises MeasureError naming `what` after `timeout` s."""
    give_up_at = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > give_up_at:
            raise MeasureError(f"{what} within {timeout:g} s")
        time.sleep(pause)
