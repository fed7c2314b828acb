#!/usr/bin/env python3
"""Checks that every library folder includes only its own headers and those
of the libraries it stands on.

Each folder is a library that stands on the libraries listed for it, and
through them on everything below: a file may include a header of its own
library or of one below it, never of one above it or beside it. A folder of
sources the list does not know fails the check too, so a new library is
placed when it is made.

Usage: check-layers.py [SOURCE_DIR]   (default: the folder above this one)
Prints one line per include that reaches up or sideways; exit status 1
when there is any.
"""

import os
import re
import sys

# The libraries each library stands on directly, ground first. A subfolder
# listed here is a library of its own; one not listed belongs to its
# parent's library. The libraries' links in CMake follow the same order.
STANDS_ON = {
    "platform": [],
    "platform/gui": ["platform"],
    "engine": ["platform"],
    "settings": ["engine"],
    "appearance": ["settings", "platform/gui"],
    "widgets": ["appearance"],
    "cleanup": ["widgets"],
    "reports": ["cleanup"],
    "overview": ["reports"],
    "browser/sunburst": ["appearance"],
    "browser": ["reports", "browser/sunburst"],
    "app": ["overview", "browser"],
}

# Folders that are no library of the application: they may include any.
OUTSIDE = {"tests", "tools", "bench", "docs", "build", ".git"}

SOURCE_SUFFIXES = (".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def below(library):
    """Every library `library` stands on, directly or through others."""
    found, todo = set(), list(STANDS_ON[library])
    while todo:
        other = todo.pop()
        if other not in found:
            found.add(other)
            todo.extend(STANDS_ON[other])
    return found


def library_of(relative_path):
    """The library folder a source path (relative, with "/") belongs to."""
    folder = os.path.dirname(relative_path)
    while folder:
        if folder in STANDS_ON:
            return folder
        folder = os.path.dirname(folder)
    return None


def source_files(root):
    for top in sorted(os.listdir(root)):
        if top in OUTSIDE or top.startswith(".") or top.startswith("build"):
            continue
        top_path = os.path.join(root, top)
        if not os.path.isdir(top_path):
            continue
        for folder, subfolders, files in os.walk(top_path):
            subfolders.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def violations(root):
    found = []
    for path in source_files(root):
        library = library_of(path)
        if library is None:
            found.append(f"{path}: in no library folder the layer check knows")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                included = library_of(match.group(1))
                if included is None or included == library:
                    continue
                if included not in below(library):
                    found.append(f"{path}:{number}: {library}/ includes \"{match.group(1)}\", "
                                 f"but {included}/ is not below it")
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = violations(os.path.abspath(root))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
