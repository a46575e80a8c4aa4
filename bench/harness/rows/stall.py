"""the longest main-loop stall during a whole signed 256 MiB update (download, the package's
checks, unpack, install).

The updater runs in a staged suite (background mode, offer in place, automatic update, the
vendor's public key configured) against the reference server signing what it serves, with
VESKER_STALL_PROBE set: a 5 ms timer on its main loop notes the longest wait past its period
and the updater writes it as its last trace line. The row gives the longest over the runs: a
window that does not repaint for that long is what a user would see."""

import os
import re
import subprocess

from harness.context import remove_folder
from harness.inputs import MIB, make_setter_package
from harness.processes import MeasureError
from harness.report import Target, value_line
from harness.servers import start_update_server
from harness.suite import Suite
from harness.update_run import run_update_to_end

NAME = "longest main-loop stall during a whole signed 256 MiB update (download, checks, unpack, install)"
TARGET = Target(at_least=False, value=50, unit="ms")
OFFERED_VERSION = "3.2.0.0"
STALL_LINE = re.compile(r"#Dudu#longest main-loop stall: (\d+) ms")
# A full package's setter is started and left to run once the unpack is whole; the updater ends.
UNPACKED_MARK = "changeDownProcress('unpress','100')"
FAILED_MARK = "showInfo('error'"
UPDATE_DEADLINE = 300


def measure(context):
    size = context.size(256 * MIB, 32 * MIB)
    package = context.input("setter-package", lambda folder: make_setter_package(
        os.path.join(folder, "vesker-3.2.0.0.zip"), size))
    key_folder = context.folder("stall-key")
    key_file = os.path.join(key_folder, "vendor.key")
    made = subprocess.run([context.build.sign_tool, "generate-key", key_file], capture_output=True, text=True)
    if made.returncode != 0:
        raise MeasureError(f"vesker-sign generate-key failed: {made.stderr.strip()}")
    _, address = start_update_server(context.group, context.build, context.folder("stall-server"), package,
                                     OFFERED_VERSION, extra_arguments=["--sign-key", key_file])
    stalls = [_longest_stall_ms(context, address, made.stdout.strip()) for _ in range(context.runs)]
    if context.verbose:
        print(f"stall: {stalls}", flush=True)
    return value_line(NAME, max(stalls), "ms", TARGET, extra=f"longest of {len(stalls)} runs")


def _longest_stall_ms(context, address, public_key):
    folder = context.folder("stall-suite")
    suite = Suite(folder, context.build, check_url=f"http://{address}/update", check_soon=True, autoset=0,
                  public_key=public_key)
    environment = dict(suite.environment(stats_host=address), VESKER_STALL_PROBE="1")
    exit_code, trace = run_update_to_end(context, suite, environment, UPDATE_DEADLINE)
    installed = (exit_code == 0 and trace.first(lambda line: UNPACKED_MARK in line) is not None
                 and trace.first(lambda line: FAILED_MARK in line) is None)
    found = [STALL_LINE.search(line) for line in trace.tail(20)]
    found = [match for match in found if match]
    if not installed or not found:
        raise MeasureError(f"the update did not install, or no stall was reported (exit {exit_code}): "
                           f"{' / '.join(trace.tail())}")
    remove_folder(folder)
    return int(found[-1].group(1))
