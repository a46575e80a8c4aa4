"""bench/run's options, the order of the measures, and the table."""

import argparse
import os
import shutil
import sys
import tempfile
import traceback

from harness.build import Build, BuildError
from harness.context import Context
from harness.processes import MeasureError, ProcessGroup
from harness.report import error_line
from harness.rows import digest, download, memory, paint, service, soak, sockets, stall, unpack


def all_measures():
    """(name, measure(context) -> line) in the order of the table."""
    measures = [(download.NAME, download.measure)]
    measures += [(row.name, row.measure) for row in unpack.MEASURES]
    measures += [(digest.NAME, digest.measure)]
    measures += [(stall.NAME, stall.measure)]
    measures += [(row.name, row.measure) for row in sockets.MEASURES]
    measures += [(row.name, row.measure) for row in memory.MEASURES]
    measures += [(paint.NAME, paint.measure)]
    measures += [(row.name, row.measure) for row in service.MEASURES]
    measures += [(service.REPORTS_NAME, service.measure_reports)]
    measures += [(soak.NAME, soak.measure)]  # the longest, last
    return measures


def parse_options(arguments):
    parser = argparse.ArgumentParser(prog="bench/run", description="Measures the updater side by side with the "
                                     "tools users would pick instead; prints one line per measure.")
    parser.add_argument("--runs", type=int, default=5, help="timed runs of each side (interleaved), at least 1")
    parser.add_argument("--only", metavar="NAME", help="only the measures whose name contains NAME")
    parser.add_argument("--quick", action="store_true", help="smaller inputs and shorter runs, for a smoke run")
    parser.add_argument("--verbose", action="store_true", help="each run's values on standard error")
    options = parser.parse_args(arguments)
    if options.runs < 1:
        parser.error("--runs must be at least 1")
    return options


def main(arguments):
    options = parse_options(arguments)
    measures = [(name, run) for name, run in all_measures()
                if options.only is None or options.only.lower() in name.lower()]
    if not measures:
        print(f"bench/run: no measure's name contains {options.only!r}", file=sys.stderr)
        return 2
    build = Build(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
    try:
        build.make()
    except BuildError as error:
        print(f"bench/run: the build failed: {error}", file=sys.stderr)
        return 1
    quick = "; quick: smaller inputs, shorter runs" if options.quick else ""
    print(f"bench/run: {options.runs} interleaved runs of each side, medians{quick}", flush=True)
    return 0 if run_measures(build, options, measures) else 1


def run_measures(build, options, measures):
    """Prints a line for each measure; false when the harness itself broke on one."""
    lasting = ProcessGroup()
    scratch = tempfile.mkdtemp(prefix="vesker-bench-")
    harness_whole = True
    context = Context(build, scratch, options.runs, options.quick, options.verbose, lasting)
    try:
        for name, run in measures:
            try:
                line = run(context)
            except MeasureError as error:
                line = error_line(name, str(error))
            except Exception as error:  # a fault of the harness: say so, go on with the next row
                traceback.print_exc(file=sys.stderr)
                line = error_line(name, f"harness fault: {error!r}")
                harness_whole = False
            finally:
                context.group.stop_all()
            print(line, flush=True)
    finally:
        context.group.stop_all()
        lasting.stop_all()
        shutil.rmtree(scratch, ignore_errors=True)
    return harness_whole
