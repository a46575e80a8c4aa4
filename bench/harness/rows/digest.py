"""package MD5 ÷ md5sum(1), throughput: the updater's package check alone (bench-digest:
FileMatchesDigest from the project's library) against `md5sum FILE`, on a file of noise held
in the page cache. Both are timed as whole processes."""

import hashlib
import os

from harness.inputs import MIB, write_noise
from harness.processes import MeasureError
from harness.report import Target, pair_line
from harness.timing import interleave, median, run_timed

NAME = "package MD5 ÷ md5sum(1), throughput"
TARGET = Target(at_least=True, value=0.95)


def measure(context):
    size = context.size(256 * MIB, 32 * MIB)
    path = context.input("noise-file", lambda folder: write_noise(os.path.join(folder, "package.bin"), size))
    digest = _md5_of(path)  # also brings the whole file into the page cache

    def updater_run():
        return run_timed([context.build.program("bench-digest"), path, digest])[0]

    def md5sum_run():
        seconds, output = run_timed(["md5sum", path])
        if not output.startswith(digest):
            raise MeasureError(f"md5sum printed {output.split()[0]}, not {digest}")
        return seconds

    updater, md5sum = interleave(updater_run, md5sum_run, context.runs, "md5", context.verbose)
    ratio = median(md5sum) / median(updater)
    return pair_line(NAME, ("updater", median(updater), "s"), ("md5sum", median(md5sum), "s"), ratio, TARGET)


def _md5_of(path):
    digest = hashlib.md5()
    with open(path, "rb") as file:
        for block in iter(lambda: file.read(4 * MIB), b""):
            digest.update(block)
    return digest.hexdigest()
