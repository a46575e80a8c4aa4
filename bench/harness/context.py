"""What every measure shares: the build, the scratch folder, the options, the virtual display
and the inputs already made; and the processes a measure starts, ended after it."""

import os
import shutil

from harness.display import start_display
from harness.processes import ProcessGroup


class Context:
    def __init__(self, build, scratch, runs, quick, verbose, lasting):
        self.build = build
        self.scratch = scratch
        self.runs = runs
        self.quick = quick
        self.verbose = verbose
        self.group = ProcessGroup()  # what the current measure started
        self._lasting = lasting  # what outlasts a measure: the display
        self._display = None
        self._inputs = {}
        self._folders = 0

    def folder(self, name):
        """A new empty folder in the scratch folder."""
        self._folders += 1
        path = os.path.join(self.scratch, f"{self._folders:03d}-{name}")
        os.makedirs(path)
        return path

    def display(self):
        """The private virtual display, started on first use."""
        if self._display is None:
            _, self._display = start_display(self._lasting, self.folder("display"))
        return self._display

    def input(self, name, make):
        """The input called `name`, made once by `make(folder)`, which gives its path."""
        if name not in self._inputs:
            self._inputs[name] = make(self.folder(name))
        return self._inputs[name]

    def size(self, full, quick):
        return quick if self.quick else full


def remove_folder(path):
    """Removes a run's output, then writes out what is still dirty so the next timed run does
    not pay for it."""
    shutil.rmtree(path, ignore_errors=True)
    os.sync()
