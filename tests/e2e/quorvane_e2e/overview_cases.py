"""The overview: disk and folder rows, adding a folder, scanning it, and
what a finished scan leaves for the next launch."""

import os
import re

from . import accessible as ax
from . import scan_files
from . import shell_cases
from . import sizes
from .errors import CaseFailed

ROW_BUTTON_TITLES = ("Scan", "View", "Unlock", "Cancel", "Checking…")
SCAN_TIMEOUT = 30
FOLDER_NAME = "Sample ünïcode folder"


def rows(window):
    """Overview rows: nodes named "NAME, TITLE" for a primary button title,
    each with its name and title."""
    found = []
    for node, _ in ax.walk(window):
        label = ax.name(node)
        name, comma, title = label.rpartition(", ")
        if comma and title in ROW_BUTTON_TITLES and ax.is_showing(node):
            found.append((node, name, title))
    return found


def require_rows(window, timeout=10):
    return ax.wait_for(lambda: rows(window), timeout, "the overview's disk and folder rows")


def row_named(window, name, title, timeout):
    wanted = f"{name}, {title}"
    return ax.wait_for(lambda: next((node for node, *_ in rows(window) if ax.name(node) == wanted), None),
                       timeout, f"an overview row '{wanted}'")


def row_button(row, title):
    return ax.wait_for_node(row, "push button", title, timeout=5)


def button_of_row_named(window, name, title, button, timeout):
    """The row's button, with the row looked up anew on every try: the row
    is named with its main button's title, which changes with its state,
    and a disk row is built anew when the disks are listed again."""
    wanted = f"{name}, {title}"

    def find():
        for node, *_ in rows(window):
            if ax.name(node) == wanted:
                found = ax.find_first(node, "push button", button)
                if found is not None:
                    return found
        return None

    return ax.wait_for(find, timeout, f"a '{button}' button in the overview row '{wanted}'")


def tools_button(window):
    return ax.wait_for_node(window, "push button", "Tools", timeout=10)


def add_folder(app, folder):
    """Tools › "Scan Folder…", then the folder chooser with the path typed in."""
    window = app.window()
    focus = ax.FocusTracker()
    try:
        ax.press(tools_button(window))
        # The menu opens with no item chosen; the arrow keys walk to it.
        focus.walk_menu_to("Scan Folder…")
    finally:
        focus.close()
    ax.press_key(ax.KEY_RETURN)
    ax.choose_folder(app.node(), folder, "Add")


def prompt_text(name):
    return f"Do you want to view the scan results for “{name}”?"


def find_text(root, text):
    return ax.find_first(root, where=lambda node: ax.text_of(node) == text or ax.name(node) == text)


# MARK: Cases

def free_space_figure(row):
    """The figure under a disk row's bar, once the disk's figures are in."""
    return ax.wait_for(lambda: ax.find_first(row, "label", where=lambda node: ax.name(node).endswith(" available")),
                       10, f"a free-space figure named '… available' in {ax.describe(row)}")


def rows_have_scan_buttons(session):
    """Each row carries its primary button under the title the row is
    spoken with, and the disk the system runs from has a row, whose bar is
    spoken as the used space and the figure under it as the free space."""
    app = session.launch()
    window = app.window()
    found = require_rows(window)
    problems = []
    for node, name, title in found:
        if ax.find_first(node, "push button", title) is None:
            problems.append(f"row '{name}, {title}' has no '{title}' button")
    startup = next((node for node, name, _ in found if name == "Startup Disk"), None)
    if startup is None:
        problems.append(f"no row for the startup disk among {[ax.name(node) for node, *_ in found]}")
    else:
        spoken = ax.name(free_space_figure(startup))
        if not re.fullmatch(r"[0-9][0-9.,]* [KMGTP]?B available", spoken):
            problems.append(f"the free space is spoken as '{spoken}'")
        if ax.find_first(startup, node_name="Used space") is None:
            problems.append("the startup disk's bar is not named 'Used space'")
    if problems:
        raise CaseFailed("; ".join(problems))

    # The chevron beside Tools opens the same Tools menu.
    focus = ax.FocusTracker()
    try:
        ax.press(ax.wait_for_node(window, "push button", "Tools menu", timeout=5))
        focus.walk_menu_to("Scan History…")
    finally:
        focus.close()
    ax.press_key(ax.KEY_ESCAPE)


def scan_folder_saves_exact_sizes(session):
    """A folder added through Tools › "Scan Folder…" scans from its row; the
    saved scan holds its exact allocated size; the next launch offers View."""
    folder = session.scratch(FOLDER_NAME)
    sizes.make_sample_tree(folder)
    expected = sizes.allocated_size(folder)
    files = sizes.allocated_files(folder)

    app = session.launch()
    window = app.window()
    require_rows(window)
    add_folder(app, folder)
    row = row_named(window, FOLDER_NAME, "Scan", 10)
    ax.press(row_button(row, "Scan"))

    sheet = wait_for_completion_prompt(session, app, window)
    ax.press(ax.wait_for_node(sheet, "push button", "Cancel", timeout=5))
    ax.wait_for(lambda: find_text(app.node(), prompt_text(FOLDER_NAME)) is None, 5, "the prompt to close")

    cache = scan_files.cache_path(session.data_folder)
    ax.wait_for(lambda: os.path.exists(cache) and scan_files.history_paths(session.data_folder), 10,
                f"{cache} and a scan in History")
    for path in [cache] + scan_files.history_paths(session.data_folder):
        scan_files.check_scan_file(path, folder, expected, files)

    shell_cases.quit_from_menu(app)

    relaunched = session.launch()
    row = row_named(relaunched.window(), FOLDER_NAME, "View", 10)
    row_button(row, "View")


def find_scanned_row(window):
    return next((node for node, name, title in rows(window) if name == FOLDER_NAME and title == "View"), None)


def alert_showing(app, text):
    """The sheet or alert that shows the text, once it shows."""
    return ax.find_first(app.node(), where=lambda node: ax.role(node) in ("dialog", "alert")
                         and find_text(node, text) is not None)


def completion_prompt(app):
    """The sheet that asks to view the scan, once it shows."""
    return alert_showing(app, prompt_text(FOLDER_NAME))


def wait_for_completion_prompt(session, app, window):
    """The prompt after the scan, which asks to view it."""
    ax.wait_for(lambda: completion_prompt(app) or find_scanned_row(window), SCAN_TIMEOUT,
                f"the scan of '{FOLDER_NAME}' to finish")
    return ax.wait_for(lambda: completion_prompt(app), 5, f"the prompt '{prompt_text(FOLDER_NAME)}'")


CASES = {
    "overview-rows": rows_have_scan_buttons,
    "scan-folder": scan_folder_saves_exact_sizes,
}
