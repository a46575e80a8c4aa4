"""Checks that each folder's CMakeLists.txt defines at most one library and adds sources
only to targets it defines itself."""

import os
import re

COMMAND = re.compile(r"^[ \t]*(vesker_library|add_library|add_executable|target_sources)\s*\(\s*([A-Za-z0-9_.+-]+)",
                     re.IGNORECASE | re.MULTILINE)
LIBRARY_COMMANDS = ("vesker_library", "add_library")


def cmake_violations(src_root):
    messages = []
    for path in _cmake_files(src_root):
        messages += _file_violations(src_root, path)
    return messages


def _cmake_files(src_root):
    for directory, subdirectories, files in os.walk(src_root):
        subdirectories.sort()
        if "CMakeLists.txt" in files:
            yield os.path.join(directory, "CMakeLists.txt")


def _file_violations(src_root, path):
    shown = "src/" + os.path.relpath(path, src_root).replace(os.sep, "/")
    with open(path, encoding="utf-8", errors="replace") as cmake_file:
        text = cmake_file.read()
    commands = [(text.count("\n", 0, match.start()) + 1, match.group(1).lower(), match.group(2))
                for match in COMMAND.finditer(text)]
    defined = {name for _, command, name in commands if command != "target_sources"}
    messages = []
    first_library = None
    for number, command, name in commands:
        if command == "target_sources" and name not in defined:
            messages.append(f"{shown}:{number}: target_sources({name}) adds to a target this file does not "
                            "define; the rule is one library per folder, defined by the folder itself")
        elif command in LIBRARY_COMMANDS and first_library is None:
            first_library = name
        elif command in LIBRARY_COMMANDS:
            messages.append(f"{shown}:{number}: defines a second library {name} beside {first_library}; "
                            "the rule is one library per folder")
    return messages
