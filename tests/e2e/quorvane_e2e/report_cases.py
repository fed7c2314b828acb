"""The reports of the browser's Tools menu on a real scan: Storage Health
lists the folder's largest items, the largest first; Scan Issues lists
a folder the scan could not read, by its path; the File-Type Breakdown lists
the categories of the folder's files with their sizes, and hands a
category's files to the Delete Queue."""

import os
import stat

from . import accessible as ax
from . import browse_cases as browse
from . import overview_cases as overview
from .errors import CaseFailed

LOCKED_FOLDER = "Locked ñ"
# Sizes differ enough that the categories never tie.
TYPED_FILES = {
    "clip.mp4": 700_000,
    "photo.jpg": 300_000,
    "notes.txt": 90_000,
    "tool.py": 40_000,
}
# The folder the scan could not read is listed when its own blocks count.
ROOT_FILES = set(TYPED_FILES)
CATEGORIES = {"Videos", "Images", "Documents", "Developer Files"}
MENU_STEPS = 16


def make_report_tree(root):
    """Files of four types and a folder nobody may read or enter."""
    for name, size in TYPED_FILES.items():
        with open(os.path.join(root, name), "wb") as stream:
            stream.write(os.urandom(size))
    locked = os.path.join(root, LOCKED_FOLDER)
    os.makedirs(locked, exist_ok=True)
    with open(os.path.join(locked, "secret.bin"), "wb") as stream:
        stream.write(os.urandom(50_000))
    os.chmod(locked, 0)
    return locked


def open_browser_on_report_tree(session):
    """Scans the tree, run so that file modes bind the application even as
    root, and opens its result; gives the application, its window and the
    locked folder's path."""
    app, window, locked = browse.scan_and_view(session, make_report_tree, honour_file_modes=True)
    ax.wait_for(lambda: ROOT_FILES <= set(browse.listed_names(browse.item_list(window)).values()), 10,
                f"the list of '{overview.FOLDER_NAME}' to show {sorted(ROOT_FILES)}")
    ax.click_to_activate(window, browse.item_list(window))
    return app, window, locked


def open_report(app, window, entry, sheet_title):
    """Tools › `entry`, once its sheet shows."""
    browse.choose_tools_entry(window, entry, MENU_STEPS)
    return ax.wait_for_node(app.node(), where=lambda node: ax.role(node) in ("dialog", "frame")
                            and ax.name(node) == sheet_title, timeout=10)


def table_rows(table, columns):
    """The table's rows as tuples of their first `columns` cells' texts."""
    rows = []
    for row in range(table.get_n_rows()):
        cells = [table.get_accessible_at(row, column) for column in range(columns)]
        rows.append(tuple(ax.text_of(cell) or ax.name(cell) if cell is not None else "" for cell in cells))
    return rows


def close_sheet(app, sheet, title):
    ax.press(ax.wait_for_node(sheet, "push button", "Close", timeout=5))
    ax.wait_for(lambda: ax.find_first(app.node(), "dialog", title) is None, 10, f"the sheet '{title}' to close")


def click(node):
    """A click in the middle of the node, as the pointer gives it."""
    extents = node.get_extents(ax.Atspi.CoordType.SCREEN)
    ax.Atspi.generate_mouse_event(extents.x + extents.width // 2, extents.y + extents.height // 2, "b1c")


def queue_a_category(app, types, table, category):
    """A click on the category's row lists its files in a sheet; adding them
    to the Delete Queue there takes the category out of the breakdown."""
    row = next(row for row, (name, _) in enumerate(table_rows(table, 2)) if name == category)
    click(table.get_accessible_at(row, 0))
    title = f"{category} Files"
    files = ax.wait_for_node(app.node(), where=lambda node: ax.role(node) in ("dialog", "frame")
                             and ax.name(node) == title, timeout=10)
    listed = ax.wait_for_node(files, "table", "Files", timeout=10)
    ax.wait_for(lambda: listed.get_n_rows() > 0 or None, 10, f"the rows of '{title}'")
    for index in range(listed.get_n_rows()):
        listed.add_row_selection(index)
    ax.press(ax.wait_for_node(files, "push button", "Add to Delete Queue", timeout=5))
    ax.wait_for(lambda: category not in {row[0] for row in table_rows(table, 1)} or None, 10,
                f"'{category}' to leave the breakdown once its files were queued")
    close_sheet(app, files, title)


def check_storage_health(app, window):
    """Storage Health lists the folder's largest items, the largest file
    first, with their sizes."""
    health = open_report(app, window, "Storage Health Report", "Storage Health")
    table = ax.wait_for_node(health, "table", "Largest categories", timeout=10)
    rows = ax.wait_for(lambda: table_rows(table, 2) or None, 10, "the rows of Storage Health")
    largest = max(TYPED_FILES, key=TYPED_FILES.get)
    if rows[0][0] != largest or not rows[0][1].endswith("KB"):
        raise CaseFailed(f"Storage Health lists {rows}; expected {largest!r} first with its size")
    # A card's figure is heard by what it shows; its title is its description.
    scanned = ax.wait_for_node(health, "label", timeout=5,
                               where=lambda node: ax.description(node) == "SCANNED")
    if not ax.name(scanned).endswith(("KB", "MB")):
        raise CaseFailed(f"the SCANNED card reads {ax.name(scanned)!r} to a screen reader, not its size")
    close_sheet(app, health, "Storage Health")


def scan_issues_and_file_types(session):
    """Scan Issues lists the unreadable folder by its path with the system's
    reason; the File-Type Breakdown lists each category of the folder's
    files with its size, and a category's files go to the Delete Queue."""
    app, window, locked = open_browser_on_report_tree(session)
    try:
        check_storage_health(app, window)
        issues = open_report(app, window, "Scan Issues", "Scan Issues")
        table = ax.wait_for_node(issues, "table", "Scan Issues", timeout=10)
        rows = ax.wait_for(lambda: table_rows(table, 2) or None, 10, "the issues' rows")
        paths = [path for path, _ in rows]
        if locked not in paths:
            raise CaseFailed(f"Scan Issues does not list '{locked}' among {rows}")
        problem = next(problem for path, problem in rows if path == locked)
        if "denied" not in problem.lower():
            raise CaseFailed(f"the problem of '{locked}' reads '{problem}'")
        close_sheet(app, issues, "Scan Issues")

        types = open_report(app, window, "File Type Breakdown", "File-Type Breakdown")
        table = ax.wait_for_node(types, "table", "File types", timeout=10)
        listed = ax.wait_for(lambda: table_rows(table, 2) or None, 20, "the categories' rows")
        names = {name for name, _ in listed}
        if names != CATEGORIES:
            raise CaseFailed(f"the breakdown lists {sorted(names)}, expected {sorted(CATEGORIES)}")
        sizes = dict(listed)
        if not sizes["Videos"].endswith("KB") or sizes["Videos"] == sizes["Images"]:
            raise CaseFailed(f"the categories' sizes read {sizes}")
        first = listed[0][0]
        if first != "Videos":
            raise CaseFailed(f"the largest category, Videos, is not listed first: {listed}")
        queue_a_category(app, types, table, "Videos")
        close_sheet(app, types, "File-Type Breakdown")
    finally:
        # The case's folder is removed afterwards by a user who may need to
        # enter it.
        os.chmod(locked, stat.S_IRWXU)


CASES = {
    "reports": scan_issues_and_file_types,
}
