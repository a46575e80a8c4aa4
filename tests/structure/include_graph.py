"""Reads the allowed folder graph from the block between the markers in README.md."""

import re

BEGIN_MARKER = "<!-- include-graph -->"
END_MARKER = "<!-- /include-graph -->"
ENTRY = re.compile(r"^\s*([A-Za-z0-9_]+(?:/[A-Za-z0-9_]+)*)\s*(?:→|->)(.*)$")


class GraphError(Exception):
    """The README holds no graph, or one that cannot be read."""


def read_graph(readme_path):
    """Returns {folder: the folders it may include, in the README's order} from the marked block."""
    try:
        with open(readme_path, encoding="utf-8") as readme:
            lines = readme.read().splitlines()
    except OSError as error:
        raise GraphError(f"cannot read {readme_path}: {error.strerror}") from error
    block = _marked_block(lines, readme_path)
    graph = {}
    for number, text in block:
        folder, allowed = _parse_entry(text, readme_path, number)
        if folder in graph:
            raise GraphError(f"{readme_path}:{number}: {folder} has a second entry")
        graph[folder] = allowed
    _check_targets_are_entries(graph, readme_path)
    return graph


def _marked_block(lines, readme_path):
    """The numbered lines between the markers, without blank lines and code fences."""
    stripped = [line.strip() for line in lines]
    if BEGIN_MARKER not in stripped or END_MARKER not in stripped:
        raise GraphError(f"{readme_path} has no include graph between {BEGIN_MARKER} and {END_MARKER}")
    begin = stripped.index(BEGIN_MARKER)
    end = stripped.index(END_MARKER)
    if end < begin:
        raise GraphError(f"{readme_path}: {END_MARKER} comes before {BEGIN_MARKER}")
    return [(index + 1, lines[index]) for index in range(begin + 1, end)
            if stripped[index] and not stripped[index].startswith("```")]


def _parse_entry(text, readme_path, number):
    match = ENTRY.match(text)
    if not match:
        raise GraphError(f"{readme_path}:{number}: not of the form 'folder → folder folder …': {text.strip()}")
    return match.group(1), match.group(2).split()


def _check_targets_are_entries(graph, readme_path):
    for folder, allowed in graph.items():
        unknown = [target for target in allowed if target not in graph]
        if unknown:
            raise GraphError(f"{readme_path}: {folder} may include {' '.join(unknown)}, which has no entry itself")
