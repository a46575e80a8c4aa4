"""The peers that listen: the project's reference update server on 127.0.0.1 (offering one
package, or as the update service answering from a catalogue), and the raw SEQPACKET echo server
of bench/."""

import os
import re

from harness.processes import MeasureError, wait_for


def _first_line(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as output:
            line = output.readline()
    except OSError:
        return ""
    return line if line.endswith("\n") else ""


def start_update_server(group, build, folder, package, version, port=0, stats_log=None, request_log=True,
                        extra_arguments=()):
    """Starts the reference server offering `package` as `version` on `port` (0: any free one);
    gives (process, "host:port"). The statistics posts it takes go to `stats_log` when given
    (appended), else after its first line on its output; its request log goes to a file only
    when `request_log`. `extra_arguments` go after the others."""
    arguments = [build.update_server, "--port", str(port), "--host", "127.0.0.1", "--package", package,
                 "--version", version, *extra_arguments]
    if stats_log is not None:
        arguments += ["--stats-log", stats_log]
    return _start_listening(group, arguments, folder, request_log)


def start_catalogue_service(group, build, folder, catalogue, data_folder, database_url=None):
    """Starts the update service answering from `catalogue` on a free port of 127.0.0.1, its field
    store in `data_folder` (SQLite) or at `database_url` (PostgreSQL); its request log goes to
    server-log.txt in `folder`. Gives (process, "host:port")."""
    arguments = [build.update_server, "--port", "0", "--host", "127.0.0.1", "--releases", catalogue,
                 "--data", data_folder]
    if database_url is not None:
        arguments += ["--database", database_url]
    return _start_listening(group, arguments, folder, True)


def _start_listening(group, arguments, folder, request_log):
    os.makedirs(folder, exist_ok=True)
    output = os.path.join(folder, "server-output.txt")
    log = os.path.join(folder, "server-log.txt") if request_log else os.devnull
    with open(output, "wb") as stdout, open(log, "ab") as stderr:
        server = group.start(arguments, stdout=stdout, stderr=stderr)
    wait_for(lambda: _first_line(output) or server.poll() is not None, 10, "the update server did not start")
    found = re.search(r"http://([\d.]+:\d+)", _first_line(output))
    if not found:
        raise MeasureError(f"the update server did not say where it listens: {_first_line(output)!r}")
    return server, found.group(1)


def start_echo_server(group, build, socket_path, folder):
    output = os.path.join(folder, "echo-output.txt")
    with open(output, "wb") as stdout:
        server = group.start([build.program("bench-echo-server"), socket_path], stdout=stdout)
    wait_for(lambda: _first_line(output) or server.poll() is not None, 10, "the echo server did not start")
    if not _first_line(output).startswith("listening"):
        raise MeasureError("the echo server did not start")
    return server
