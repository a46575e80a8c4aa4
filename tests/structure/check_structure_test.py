#!/usr/bin/env python3
"""Runs check_structure.py on small scratch trees: a clean one passes, and each fault is
named by file and line."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_structure.py")

GRAPH_README = """# Scratch project

<!-- include-graph -->
```
platform          →
platform/desktop  → platform
util              → platform
```
<!-- /include-graph -->
"""

CLEAN_TREE = {
    "README.md": GRAPH_README,
    "src/CMakeLists.txt": "function(vesker_library name)\n  add_library(${name} STATIC ${ARGN})\nendfunction()\n"
                          "add_subdirectory(platform)\nadd_subdirectory(util)\n",
    "src/platform/CMakeLists.txt": "vesker_library(vesker_platform trace.cpp)\nadd_subdirectory(desktop)\n",
    "src/platform/trace.h": "#pragma once\n",
    "src/platform/trace.cpp": '#include "platform/trace.h"\n',
    "src/platform/desktop/CMakeLists.txt": "vesker_library(vesker_desktop window.cpp)\n"
                                           "target_sources(vesker_desktop PRIVATE extra.cpp)\n",
    "src/platform/desktop/window.h": "#pragma once\n",
    "src/platform/desktop/window.cpp": '#include "platform/desktop/window.h"\n#include "platform/trace.h"\n',
    "src/util/CMakeLists.txt": "vesker_library(vesker_util files.cpp)\n",
    "src/util/files.h": "#pragma once\n",
    "src/util/files.cpp": '#include "util/files.h"\n#include "platform/trace.h"\n#include <gtk/gtk.h>\n',
}

# (case, files changed or added on top of the clean tree, exit code, what the output must name)
CASES = [
    ("clean tree", {}, 0, []),
    ("forbidden include and foreign target_sources",
     {"src/platform/trace.cpp": '#include "platform/trace.h"\n\n#include "util/files.h"\n',
      "src/util/CMakeLists.txt": "vesker_library(vesker_util files.cpp)\ntarget_sources(vesker_platform PRIVATE more.cpp)\n"},
     1, ["src/platform/trace.cpp:3:", "src/util/CMakeLists.txt:2:"]),
    ("the deepest folder's rule applies",
     {"src/platform/trace.cpp": '#include "platform/trace.h"\n#include "platform/desktop/window.h"\n'},
     1, ["src/platform/trace.cpp:2:"]),
    ("a relative include is judged by the folder it reaches",
     {"src/util/files.cpp": '#include "util/files.h"\n#include "../platform/desktop/window.h"\n'},
     1, ["src/util/files.cpp:2:"]),
    ("a folder without an entry", {"src/extra/thing.cpp": "int thing;\n"}, 1, ["src/extra/: no entry"]),
    ("two libraries in one folder",
     {"src/util/CMakeLists.txt": "vesker_library(vesker_util files.cpp)\nadd_library(vesker_more STATIC more.cpp)\n"},
     1, ["src/util/CMakeLists.txt:2:"]),
    ("a README without the graph", {"README.md": "# Scratch project\n"}, 2, ["no include graph"]),
    ("a graph naming a folder without an entry",
     {"README.md": GRAPH_README.replace("util              → platform", "util → platfrom")}, 2, ["platfrom"]),
]


def write_tree(root, files):
    for relative_path, text in files.items():
        path = os.path.join(root, relative_path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)


def run_checker(root):
    return subprocess.run([sys.executable, CHECKER, "--root", root], capture_output=True, text=True, timeout=60)


class CheckStructureTest(unittest.TestCase):
    def test_cases(self):
        for name, changes, exit_code, named in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, {**CLEAN_TREE, **changes})
                result = run_checker(root)
                output = result.stdout + result.stderr
                self.assertEqual(result.returncode, exit_code, output)
                for text in named:
                    self.assertIn(text, output)
                if exit_code != 2:
                    reported = [line for line in result.stdout.splitlines() if line.startswith("src/")]
                    self.assertEqual(len(reported), len(named), output)


if __name__ == "__main__":
    unittest.main()
