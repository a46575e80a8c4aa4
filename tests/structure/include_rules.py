"""Checks each source file's quoted includes against the allowed folder graph."""

import os
import re

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".hxx", ".c", ".cc", ".cpp", ".cxx", ".inc", ".inl", ".ipp")


def folder_of(relative_dir, graph):
    """The deepest graph entry that holds relative_dir (a path under src/), or None."""
    parts = [part for part in relative_dir.split("/") if part and part != "."]
    for depth in range(len(parts), 0, -1):
        candidate = "/".join(parts[:depth])
        if candidate in graph:
            return candidate
    return None


def folders_without_entry(src_root, graph):
    """Folders directly under src/ that the graph does not name."""
    return sorted(name for name in os.listdir(src_root)
                  if os.path.isdir(os.path.join(src_root, name)) and name not in graph)


def include_violations(src_root, graph):
    """One message per include that names a folder its file's folder may not include."""
    messages = []
    for relative_path in _source_files(src_root):
        folder = folder_of(os.path.dirname(relative_path), graph)
        if folder is None:
            continue  # reported as a folder without an entry
        for number, included in _quoted_includes(os.path.join(src_root, relative_path)):
            target = folder_of(os.path.dirname(_resolve(src_root, relative_path, included)), graph)
            if target is None or target == folder or target in graph[folder]:
                continue
            rule = f"{folder} → {' '.join(graph[folder]) or '(nothing)'}"
            messages.append(f'src/{relative_path}:{number}: #include "{included}" reaches {target}, '
                            f"but the rule is {rule}")
    return messages


def _source_files(src_root):
    for directory, subdirectories, files in os.walk(src_root):
        subdirectories.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(directory, name), src_root).replace(os.sep, "/")


def _quoted_includes(path):
    with open(path, encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, start=1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def _resolve(src_root, relative_path, included):
    """The included file's path under src/, found the way the compiler looks for a quoted
    include: beside the including file first, then from src/."""
    beside = os.path.normpath(os.path.join(os.path.dirname(relative_path), included))
    if os.path.isfile(os.path.join(src_root, beside)) and not beside.startswith(".."):
        return beside.replace(os.sep, "/")
    return included
