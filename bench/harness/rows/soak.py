"""A day in the field, shortened: the background updater (staged suite, headless, standard error
to a file) for 20 minutes while the suite asks for a check ({"UPDATE":"Auto"}) every 20 s and
sends 40 DEVICE_INFO messages a second on the socket, a connection each, each of which the
updater turns into three statistics posts; the reference server, which takes the checks and the
statistics, answers for a minute and is gone for the next, by turns (killed, then started again
on the same port).

Each minute the messages stop for a moment (the last check of the minute ended 10 s before),
and once the updater's thread count has settled its resident memory (VmRSS), threads and open
descriptors are read from /proc. The line gives their growth from minute 2 (start-up and the
first pass through every path are over) to the last minute, and the least-squares slope of the
resident memory over the same minutes. The samples at both ends follow a minute without server.

VESKER_BENCH_SOAK_MINUTES sets the length (default 20; --quick: 4), at least 3."""

import os
import socket
import subprocess
import sys
import threading
import time

from harness.inputs import write_noise
from harness.processes import MeasureError, wait_for
from harness.report import value_line
from harness.servers import start_update_server
from harness.suite import SUITE_VERSION, Suite

NAME = ("soak: background updater 20 min, headless, check asked every 20 s, server answering and gone by turns "
        "each minute, 40 DEVICE_INFO socket messages/s: growth from minute 2 to the end")
MINUTES_VARIABLE = "VESKER_BENCH_SOAK_MINUTES"
FIRST_COUNTED_MINUTE = 2
MOST_RSS_GROWTH_KB = 256
MESSAGES_PER_SECOND = 40
CHECK_OFFSETS = (5, 25, 45)  # seconds into each minute; a check's answer comes 5 s after it is asked
QUIET_BEFORE_SAMPLE = 2.0  # seconds without messages before each minute's sample
CHECK_REQUEST = b'{"UPDATE":"Auto"}'
RECOGNISED_REPLY = "3ks."
SEARCH_RESPONSE = "#Dudu#Search response"
INFO_PAGE = "#Dudu#page info"


def _messages():
    """DEVICE_INFO messages, each of a phone of its own."""
    number = 0
    while True:
        number += 1
        imei = f"35693803{number % 10000000:07d}"
        yield f'{{"DEVICE_INFO":{{"IMEI":"{imei}","DEVICE":"K40R","APPVER":"2.1"}}}}'.encode()


def _exchange(path, message, timeout):
    """One connection, one message, its answer up to the terminating zero; None when none came."""
    try:
        with socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET) as connection:
            connection.settimeout(timeout)
            connection.connect(path)
            connection.send(message)
            answer = connection.recv(4096)
    except OSError:
        return None
    return answer.split(b"\0", 1)[0].decode(errors="replace") if answer else None


class MessageLoad:
    """Sends MESSAGES_PER_SECOND messages a second from a thread of its own while not paused."""

    def __init__(self, path):
        self._path = path
        self._running = threading.Event()
        self._stop = False
        self.sent = 0
        self.unanswered = 0
        self.sending_seconds = 0.0
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def resume(self):
        self._running.set()

    def pause(self):
        self._running.clear()

    def stop(self):
        self._stop = True
        self._running.set()
        self._thread.join(30)

    def _run(self):
        messages = _messages()
        period = 1.0 / MESSAGES_PER_SECOND
        while not self._stop:
            self._running.wait()
            began = due = time.monotonic()
            while self._running.is_set() and not self._stop:
                if _exchange(self._path, next(messages), 5) is None:
                    self.unanswered += 1
                self.sent += 1
                due += period
                pause = due - time.monotonic()
                if pause > 0:
                    time.sleep(pause)
                elif pause < -1:  # fallen behind by more than a second: the rate is not kept up
                    due = time.monotonic()
            self.sending_seconds += time.monotonic() - began


class CheckRequests:
    """Asks for checks, each on a thread of its own (the answer comes after the updater's pause)."""

    def __init__(self, path):
        self._path = path
        self._threads = []
        self._lock = threading.Lock()
        self.asked = 0
        self.acknowledged = 0

    def ask(self):
        thread = threading.Thread(target=self._ask, daemon=True)
        thread.start()
        self._threads.append(thread)

    def _ask(self):
        answer = _exchange(self._path, CHECK_REQUEST, 30)
        with self._lock:
            self.asked += 1
            self.acknowledged += answer == RECOGNISED_REPLY

    def wait(self):
        for thread in self._threads:
            thread.join(35)


def _status_fields(pid):
    fields = {}
    with open(f"/proc/{pid}/status", encoding="utf-8") as status:
        for line in status:
            name, _, rest = line.partition(":")
            fields[name] = rest.split()[0] if rest.split() else ""
    return fields


def _sample(pid):
    """(VmRSS in kB, threads, open descriptors) once the thread count has settled (the same at
    three readings in a row, 0.2 s apart), or after 5 s."""
    counts = []
    give_up_at = time.monotonic() + 5
    while time.monotonic() < give_up_at:
        counts.append(int(_status_fields(pid)["Threads"]))
        if len(counts) >= 3 and counts[-1] == counts[-2] == counts[-3]:
            break
        time.sleep(0.2)
    fields = _status_fields(pid)
    return int(fields["VmRSS"]), int(fields["Threads"]), len(os.listdir(f"/proc/{pid}/fd"))


def least_squares_slope(xs, ys):
    mean_x, mean_y = sum(xs) / len(xs), sum(ys) / len(ys)
    spread = sum((x - mean_x) ** 2 for x in xs)
    return sum((x - mean_x) * (y - mean_y) for x, y in zip(xs, ys)) / spread


def _minutes(context):
    text = os.environ.get(MINUTES_VARIABLE, "")
    if not text:
        return 4 if context.quick else 20
    if not text.isdigit() or int(text) <= FIRST_COUNTED_MINUTE:
        raise MeasureError(f"{MINUTES_VARIABLE} must be a whole number of minutes above {FIRST_COUNTED_MINUTE}")
    return int(text)


def _free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class FlickeringServer:
    """The reference server on one port, started and killed when asked."""

    def __init__(self, context, folder):
        self._context = context
        self._folder = folder
        self._package = write_noise(os.path.join(folder, "package.zip"), 4096)
        self.stats_log = os.path.join(folder, "stats-log.txt")
        self.port = _free_port()
        self._process = None

    @property
    def host(self):
        return f"127.0.0.1:{self.port}"

    def up(self, wanted):
        if wanted and self._process is None:
            self._process, _ = start_update_server(self._context.group, self._context.build, self._folder,
                                                   self._package, SUITE_VERSION, port=self.port,
                                                   stats_log=self.stats_log, request_log=False)
        elif not wanted and self._process is not None:
            self._context.group.stop(self._process)
            self._process = None

    def posts_received(self):
        try:
            with open(self.stats_log, "rb") as log:
                return sum(1 for _ in log)
        except OSError:
            return 0


def measure(context):
    minutes = _minutes(context)
    folder = context.folder("soak")
    server = FlickeringServer(context, folder)
    server.up(True)
    suite = Suite(os.path.join(folder, "suite"), context.build, check_url=f"http://{server.host}/update")
    trace_path = os.path.join(folder, "updater-trace.txt")
    with open(trace_path, "wb") as trace:
        updater = context.group.start([suite.updater], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=trace, env=suite.environment(stats_host=server.host))
    load, checks = None, CheckRequests(suite.socket_path)
    try:
        wait_for(lambda: _exchange(suite.socket_path, b"hello", 1) is not None or updater.poll() is not None, 15,
                 "the updater did not answer on its socket")
        load = MessageLoad(suite.socket_path)
        taken = _run_day(context, updater, load, checks, server, minutes, trace_path)
    finally:
        if load is not None:
            load.stop()
        checks.wait()
        server.up(False)
        context.group.stop(updater)
    answered, ended = _count_lines(trace_path, (SEARCH_RESPONSE, INFO_PAGE))
    return _line(taken, minutes, load, checks, answered, ended - answered, server.posts_received())


def _run_day(context, updater, load, checks, server, minutes, trace_path):
    """Runs the minutes' events; gives the samples, one per minute from minute 0."""
    events = []
    for minute in range(minutes + 1):
        if minute > 0:
            events.append((60 * minute - QUIET_BEFORE_SAMPLE, "pause", minute))
        events.append((60 * minute, "sample", minute))
        if minute < minutes:
            events += [(60 * minute + offset, "check", minute) for offset in CHECK_OFFSETS]
    events.sort()
    taken = []
    started = time.monotonic()
    for at, action, minute in events:
        pause = started + at - time.monotonic()
        if pause > 0:
            time.sleep(pause)
        if updater.poll() is not None:
            raise MeasureError(f"the updater ended ({updater.returncode}) in minute {minute}: "
                               f"{' / '.join(_tail(trace_path))}")
        if action == "pause":
            load.pause()
        elif action == "check":
            checks.ask()
        else:
            taken.append(_sample(updater.pid))
            if context.verbose:
                rss, threads, descriptors = taken[-1]
                state = "up" if minute % 2 == 0 else "gone"
                print(f"  soak minute {minute}: VmRSS {rss} kB, {threads} threads, {descriptors} descriptors; "
                      f"server {state} next", file=sys.stderr, flush=True)
            if minute < minutes:
                server.up(minute % 2 == 0)
                load.resume()
    return taken


def _count_lines(path, starts):
    counts = [0] * len(starts)
    with open(path, "rb") as trace:
        for raw in trace:
            line = raw.decode(errors="replace").rstrip("\r\n")
            for index, start in enumerate(starts):
                counts[index] += line == start
    return counts


def _tail(path, count=5):
    with open(path, "rb") as trace:
        trace.seek(0, os.SEEK_END)
        trace.seek(max(0, trace.tell() - 4096))
        return [line.decode(errors="replace") for line in trace.read().splitlines()[-count:]]


def _line(taken, minutes, load, checks, answered, failed, posts):
    counted = list(range(FIRST_COUNTED_MINUTE, minutes + 1))
    first, last = taken[FIRST_COUNTED_MINUTE], taken[minutes]
    rss_growth, thread_growth, descriptor_growth = (last[i] - first[i] for i in range(3))
    slope = least_squares_slope(counted, [taken[minute][0] for minute in counted])
    trend_rise = slope * (minutes - FIRST_COUNTED_MINUTE)
    rate = load.sent / load.sending_seconds if load.sending_seconds else 0.0
    detail = (f"minute {FIRST_COUNTED_MINUTE} → {minutes}: VmRSS {first[0]} → {last[0]} kB, trend {slope:+.1f} kB/min, "
              f"threads {thread_growth:+d}, descriptors {descriptor_growth:+d}; {load.sent} messages at {rate:.1f}/s, "
              f"{load.unanswered} unanswered; {checks.acknowledged} of {checks.asked} check requests taken, "
              f"{answered} checks answered, {failed} failed; {posts} statistics posts received")
    met = (rss_growth <= MOST_RSS_GROWTH_KB and trend_rise <= MOST_RSS_GROWTH_KB and thread_growth <= 0
           and descriptor_growth <= 0)
    target = (f"RSS growth and trend ≤ {MOST_RSS_GROWTH_KB} kB, threads and descriptors 0")
    return value_line(NAME, rss_growth, "kB", target, detail, met)
