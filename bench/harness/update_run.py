"""The background updater of a staged suite run through a whole update until it ends by itself."""

import subprocess

from harness.processes import MeasureError
from harness.timed_lines import TimedLines


def run_update_to_end(context, suite, environment, deadline):
    """Starts the suite's updater, waits for its end; gives (exit code, its timed trace lines)."""
    updater = context.group.start([suite.updater], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, env=environment)
    trace = TimedLines(updater.stderr)
    try:
        updater.wait(deadline)
    except subprocess.TimeoutExpired as error:
        raise MeasureError(f"the updater did not end its update within {deadline} s: "
                           f"{' / '.join(trace.tail())}") from error
    finally:
        context.group.stop(updater)
    trace.wait_for_end(10)
    return updater.returncode, trace
