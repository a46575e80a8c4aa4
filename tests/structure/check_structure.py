#!/usr/bin/env python3
"""Checks the source tree against the folder graph written in README.md: which folders each
folder's files may include, one library per folder, and an entry for every folder.

usage: check_structure.py [--root PROJECT_ROOT]
Exit code: 0 when the tree keeps to the graph, 1 when it does not, 2 when the graph cannot be read."""

import argparse
import os
import sys

from cmake_rules import cmake_violations
from include_graph import GraphError, read_graph
from include_rules import folders_without_entry, include_violations


def main():
    parser = argparse.ArgumentParser(description="Checks src/ against README.md's include graph.")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), "..", ".."),
                        help="the project's root folder (holds README.md and src/)")
    root = os.path.abspath(parser.parse_args().root)
    src_root = os.path.join(root, "src")
    try:
        graph = read_graph(os.path.join(root, "README.md"))
    except GraphError as error:
        print(error, file=sys.stderr)
        return 2
    if not os.path.isdir(src_root):
        print(f"{src_root} is no folder", file=sys.stderr)
        return 2
    messages = [f"src/{name}/: no entry in README.md's include graph"
                for name in folders_without_entry(src_root, graph)]
    messages += include_violations(src_root, graph)
    messages += cmake_violations(src_root)
    for message in messages:
        print(message)
    print(f"{len(messages)} violation(s) of the folder graph" if messages else "the tree keeps to the folder graph")
    return 1 if messages else 0


if __name__ == "__main__":
    sys.exit(main())
