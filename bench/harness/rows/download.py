"""download of a 256 MiB package inside the real updater ÷ curl(1) from the same server.

The updater runs in a staged suite (background mode, offer in place, automatic update) against
the reference server; its stage time runs from the "#Dudu#page download" trace line (the
transfer starts right after it) to the "changeDownProcress('download','100')" line, each timed
as it arrives on the pipe. curl(1) fetches the same package from the same server, timed whole."""

import os
import shutil

from harness.context import remove_folder
from harness.inputs import MIB, make_setter_package
from harness.processes import MeasureError
from harness.report import Target, pair_line
from harness.servers import start_update_server
from harness.suite import Suite
from harness.timing import interleave, median, run_timed
from harness.update_run import run_update_to_end

NAME = "download of a 256 MiB package inside the real updater ÷ curl(1) from the same server, throughput"
TARGET = Target(at_least=True, value=1.0)
OFFERED_VERSION = "3.2.0.0"
START_LINE = "#Dudu#page download"
END_MARK = "changeDownProcress('download','100')"
UPDATE_DEADLINE = 300


def measure(context):
    if shutil.which("curl") is None:
        raise MeasureError("curl not found (scripts/install-deps.sh installs it)")
    size = context.size(256 * MIB, 32 * MIB)
    package = context.input("setter-package", lambda folder: make_setter_package(
        os.path.join(folder, "vesker-3.2.0.0.zip"), size))
    _, address = start_update_server(context.group, context.build, context.folder("download-server"), package,
                                     OFFERED_VERSION)
    url = f"http://{address}/packages/{os.path.basename(package)}"
    curl_output = os.path.join(context.folder("curl"), "package.zip")

    def updater_run():
        return _updater_stage_seconds(context, address)

    def curl_run():
        seconds, _ = run_timed(["curl", "-s", "-o", curl_output, url])
        if os.path.getsize(curl_output) != os.path.getsize(package):
            raise MeasureError("curl fetched a package of the wrong size")
        os.remove(curl_output)
        os.sync()
        return seconds

    updater, curl = interleave(updater_run, curl_run, context.runs, "download", context.verbose)
    ratio = median(curl) / median(updater)
    return pair_line(NAME, ("updater", median(updater), "s"), ("curl", median(curl), "s"), ratio, TARGET)


def _updater_stage_seconds(context, address):
    folder = context.folder("download-suite")
    suite = Suite(folder, context.build, check_url=f"http://{address}/update", check_soon=True, autoset=0)
    exit_code, trace = run_update_to_end(context, suite, suite.environment(stats_host=address), UPDATE_DEADLINE)
    started = trace.first(lambda line: line == START_LINE)
    finished = trace.first(lambda line: END_MARK in line)
    if started is None or finished is None:
        raise MeasureError(f"no download stage in the updater's trace (exit {exit_code}): "
                           f"{' / '.join(trace.tail())}")
    remove_folder(folder)
    return finished - started
