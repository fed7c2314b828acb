"""What the application keeps of a finished scan in its data folder."""

import glob
import os
import sqlite3

from .errors import CaseFailed

# Files at least this large always get an item of their own.
LARGE_FILE = 1024 * 1024


def cache_path(data_folder):
    return os.path.join(data_folder, "LastScan.sqlite")


def history_paths(data_folder):
    return sorted(glob.glob(os.path.join(data_folder, "History", "*.sqlite")))


def read_scan(path):
    """The root path and size of a scan file, and the size of every item by path."""
    connection = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    try:
        root_path, root_size = connection.execute(
            "SELECT m.root_path, i.size FROM scan_metadata m JOIN items i ON i.id = m.root_node_id").fetchone()
        sizes = dict(connection.execute("SELECT path, size FROM items"))
    finally:
        connection.close()
    return root_path, root_size, sizes


def check_scan_file(path, folder, expected_total, files):
    """The file holds the folder with the exact allocated size of the whole
    and of each file it lists; names of one file count it once."""
    try:
        root_path, root_size, sizes = read_scan(path)
    except (sqlite3.Error, TypeError) as error:
        raise CaseFailed(f"{path} cannot be read as a scan: {error}")
    problems = []
    if os.path.realpath(root_path) != os.path.realpath(folder):
        problems.append(f"its root is {root_path!r}, not {folder!r}")
    if root_size != expected_total:
        problems.append(f"its root size is {root_size}, the files occupy {expected_total}")
    # Small files may be kept together in one item, and a file's further
    # names get none; a file that has an item has its whole size there.
    by_identity = {}
    for file_path, (identity, allocated) in files.items():
        by_identity.setdefault(identity, (allocated, []))[1].append(file_path)
    for allocated, names in by_identity.values():
        present = [name for name in names if name in sizes]
        if len(present) > 1:
            problems.append(f"{present} are names of one file, each with an item")
        for name in present:
            if sizes[name] != allocated:
                problems.append(f"{name!r} holds {sizes[name]} bytes, the file occupies {allocated}")
        if not present and allocated >= LARGE_FILE:
            problems.append(f"no item for {names}")
    if problems:
        raise CaseFailed(f"{path}: " + "; ".join(problems))
