"""unpack, time ÷ unzip(1): the updater's unpack stage alone (bench-unpack: UnpackArchive from
the project's library) against `unzip -q -o ZIP -d DIR`, each run into a fresh folder that is
removed between runs (not timed). Both are timed as whole processes."""

import os
import shutil

from harness.context import remove_folder
from harness.inputs import MIB, files_and_bytes, make_mixed_tree, make_small_tree, zip_folder
from harness.processes import MeasureError
from harness.report import Target, pair_line
from harness.timing import interleave, median, run_timed


class UnpackMeasure:
    def __init__(self, name, target, input_name, make_tree):
        self.name = name
        self.target = target
        self.input_name = input_name
        self.make_tree = make_tree  # (context, folder) -> None

    def measure(self, context):
        if shutil.which("unzip") is None or shutil.which("zip") is None:
            raise MeasureError("zip or unzip not found (scripts/install-deps.sh installs them)")
        archive, contents = context.input(self.input_name, lambda folder: self._make_archive(context, folder))
        output = os.path.join(context.folder("unpacked"), "out")
        updater = [context.build.program("bench-unpack"), archive, output + "/"]
        unzip = ["unzip", "-q", "-o", archive, "-d", output]
        updater_times, unzip_times = interleave(lambda: _unpack(updater, output, contents),
                                                lambda: _unpack(unzip, output, contents),
                                                context.runs, self.input_name, context.verbose)
        ratio = median(updater_times) / median(unzip_times)
        return pair_line(self.name, ("updater", median(updater_times), "s"), ("unzip", median(unzip_times), "s"),
                         ratio, self.target)

    def _make_archive(self, context, folder):
        tree = os.path.join(folder, "tree")
        os.mkdir(tree)
        self.make_tree(context, tree)
        contents = files_and_bytes(tree)
        archive = zip_folder(tree, os.path.join(folder, "package.zip"))
        shutil.rmtree(tree)
        return archive, contents


def _unpack(command, output, contents):
    """Time of one unpack into a new `output` folder, which must then hold `contents` (number of
    files, total bytes) as the zipped tree did."""
    os.mkdir(output)
    seconds, _ = run_timed(command)
    found = files_and_bytes(output)
    remove_folder(output)
    if found != contents:
        raise MeasureError(f"{os.path.basename(command[0])} wrote {found[0]} files of {found[1]} bytes, "
                           f"not {contents[0]} of {contents[1]}")
    return seconds


def _mixed(context, tree):
    # 184 MiB of files make a zip of about 150 MiB (24 MiB: about 20 MiB).
    make_mixed_tree(tree, context.size(2000, 300), context.size(184 * MIB, 24 * MIB))


def _small(per_folder):
    return lambda context, tree: make_small_tree(tree, context.size(20000, 2000), per_folder)


MEASURES = [
    UnpackMeasure("unpack, 150 MiB zip / 2,000 mixed files, time ÷ unzip(1)", Target(False, 0.6), "mixed-zip",
                  _mixed),
    UnpackMeasure("unpack, 20,000 small files (100 per folder), time ÷ unzip(1)", Target(False, 1.0),
                  "small-files-zip", _small(100)),
    UnpackMeasure("unpack, 20,000 small files (all in one folder), time ÷ unzip(1)", Target(False, 1.0),
                  "one-folder-zip", _small(20000)),
]
