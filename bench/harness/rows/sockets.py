"""socket round trips/s, unknown command, trace going to a file ÷ a raw SEQPACKET echo server.

The real background updater (staged suite, manual mode, headless, standard error to a file)
serves its socket; bench-socket-load opens 1 or 8 connections and counts the round trips of
an unknown command in a fixed time. The peer is bench-echo-server, which answers a fixed
20-byte text on each message, one thread per connection."""

import os
import subprocess
import time

from harness.processes import MeasureError, wait_for
from harness.report import Target, pair_line
from harness.servers import start_echo_server
from harness.suite import Suite
from harness.timing import interleave, median, run_timed

MESSAGE = '{"X":1}'
UNKNOWN_COMMAND_REPLY = "not record command!"
NAME = "socket round trips/s, unknown command, trace going to a file, ÷ a raw SEQPACKET echo server"


class SocketMeasure:
    def __init__(self, clients, target):
        self.clients = clients
        self.target = target
        self.name = f"{NAME}, {clients} client{'s' if clients > 1 else ''}"

    def measure(self, context):
        folder = context.folder(f"socket-{self.clients}")
        updater_socket = _start_background_updater(context, folder)
        echo_socket = os.path.join(folder, "echo.socket")
        start_echo_server(context.group, context.build, echo_socket, folder)
        seconds = context.size(3, 1)

        def load(path):
            return lambda: _round_trips_per_second(context, path, self.clients, seconds)

        updater, echo = interleave(load(updater_socket), load(echo_socket), context.runs,
                                   f"socket {self.clients}", context.verbose)
        ratio = median(updater) / median(echo)
        return pair_line(self.name, ("updater", median(updater), "/s"), ("echo", median(echo), "/s"), ratio,
                         self.target)


def _start_background_updater(context, folder):
    suite = Suite(os.path.join(folder, "suite"), context.build, autoset=3)
    with open(os.path.join(folder, "updater-trace.txt"), "wb") as trace:
        updater = context.group.start([suite.updater], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=trace, env=suite.environment())
    wait_for(lambda: os.path.exists(suite.socket_path) or updater.poll() is not None, 15,
             "the updater did not open its socket")
    if updater.poll() is not None:
        raise MeasureError(f"the updater ended ({updater.returncode}) before it served its socket")
    reply = _first_reply(context, suite.socket_path)
    if reply != UNKNOWN_COMMAND_REPLY:
        raise MeasureError(f"the updater answered {reply!r} to {MESSAGE}")
    return suite.socket_path


def _first_reply(context, path):
    """The updater's answer, once it answers (the socket file can come just before it listens)."""
    for _ in range(20):
        try:
            return _load(context, path, 1, 0.2)["reply"]
        except MeasureError:
            time.sleep(0.25)
    return _load(context, path, 1, 0.2)["reply"]


def _round_trips_per_second(context, path, clients, seconds):
    return float(_load(context, path, clients, seconds)["per_second"])


def _load(context, path, clients, seconds):
    _, output = run_timed([context.build.program("bench-socket-load"), path, str(clients), str(seconds), MESSAGE],
                          timeout=seconds + 30)
    return dict(field.split("=", 1) for field in output.strip().split(" ", 3))


MEASURES = [SocketMeasure(1, Target(True, 0.8)), SocketMeasure(8, Target(True, 0.7))]
