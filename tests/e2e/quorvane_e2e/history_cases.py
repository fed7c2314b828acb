"""The reports over a folder's retained scans: the folder is scanned three
times with files added, grown and removed between the scans; Storage
Growth lists the changed files with the signs of their changes, Scan
History lists the three scans with theirs, and Delete Selected removes the
oldest scan's database."""

import os

from . import accessible as ax
from . import browse_cases as browse
from . import overview_cases as overview
from . import report_cases as reports
from . import scan_files
from .errors import CaseFailed

MINUS = "\u2212"
EM_DASH = "\u2014"

# The folder's files (name -> bytes) at each scan. Between the first two
# one file goes, one comes and one grows, and the folder shrinks; between
# the last two one comes, the newcomer of the second scan goes and the same
# file grows again, and the folder grows.
SCANS = [
    {"keep.bin": 100_000, "grows.bin": 200_000, "goes.bin": 300_000},
    {"keep.bin": 100_000, "grows.bin": 250_000, "new.bin": 150_000},
    {"keep.bin": 100_000, "grows.bin": 600_000, "later.bin": 80_000},
]
# Storage Growth of the last scan against the one before it: the sign of
# each changed file's growth; unchanged files are not listed.
GROWTH_SIGNS = {"grows.bin": "+", "later.bin": "+", "new.bin": MINUS}
# Scan History, newest first: the sign each scan's change starts with.
HISTORY_SIGNS = ["+", MINUS, EM_DASH]


def lay_out(folder, files):
    """Makes the folder hold exactly `files`, keeping the bytes of a file
    that stays and appending to one that grows."""
    for name in os.listdir(folder):
        if name not in files:
            os.remove(os.path.join(folder, name))
    for name, size in files.items():
        path = os.path.join(folder, name)
        present = os.path.getsize(path) if os.path.exists(path) else 0
        with open(path, "ab") as stream:
            stream.write(os.urandom(size - present))


def row_menu_choose(window, row, item):
    focus = ax.FocusTracker()
    try:
        ax.press(ax.wait_for_node(row, "push button", "Row actions", timeout=5))
        focus.walk_menu_to(item, browse.MENU_STEPS)
    finally:
        focus.close()
    ax.press_key(ax.KEY_RETURN)


def finish_scan(session, app, window, answer, scans_before):
    """Waits for the scan's prompt, answers it, and waits until the scan is
    retained in History."""
    prompt = overview.wait_for_completion_prompt(session, app, window)
    ax.press(ax.wait_for_node(prompt, "push button", answer, timeout=5))
    ax.wait_for(lambda: len(scan_files.history_paths(session.data_folder)) > scans_before or None, 10,
                f"scan {scans_before + 1} to be retained in History")


def scan_three_times(session):
    """Scans the folder as each of SCANS, the last one opened in the
    browser; gives the application and its window."""
    folder = session.scratch(overview.FOLDER_NAME)
    lay_out(folder, SCANS[0])
    app = session.launch()
    window = app.window()
    overview.require_rows(window)
    overview.add_folder(app, folder)
    ax.press(overview.button_of_row_named(window, overview.FOLDER_NAME, "Scan", "Scan", 10))
    finish_scan(session, app, window, "Cancel", 0)
    for index, files in enumerate(SCANS[1:], start=1):
        lay_out(folder, files)
        row = overview.row_named(window, overview.FOLDER_NAME, "View", 10)
        row_menu_choose(window, row, "Rescan")
        finish_scan(session, app, window, "Yes" if index == len(SCANS) - 1 else "Cancel", index)
    browse.wait_for_listing(window, set(SCANS[-1]), f"the list of '{overview.FOLDER_NAME}'")
    ax.click_to_activate(window, browse.item_list(window))
    return app, window


def sign_of(change):
    return change[:1] if change else ""


def check_growth(app, window):
    growth = reports.open_report(app, window, "Storage Growth", "Storage Growth")
    table = ax.wait_for_node(growth, "table", "Fastest-growing locations", timeout=15)
    rows = ax.wait_for(lambda: reports.table_rows(table, 4) or None, 15, "the rows of Storage Growth")
    signs = {location: sign_of(change) for location, _, _, change in rows}
    if signs != GROWTH_SIGNS:
        raise CaseFailed(f"Storage Growth lists {rows}; expected the changes {GROWTH_SIGNS}")
    for location, previous, current, _ in rows:
        if (previous == EM_DASH) != (location not in SCANS[1]) or (current == EM_DASH) != (location not in SCANS[2]):
            raise CaseFailed(f"the row of '{location}' reads previous '{previous}', current '{current}'")
    reports.close_sheet(app, growth, "Storage Growth")


def check_history_and_delete_oldest(session, app, window):
    history = reports.open_report(app, window, "Scan History", "Scan History")
    table = ax.wait_for_node(history, "table", "Retained scans", timeout=15)
    rows = ax.wait_for(lambda: reports.table_rows(table, 4) if table.get_n_rows() == len(SCANS) else None, 15,
                       f"Scan History to list {len(SCANS)} scans")
    signs = [sign_of(change) for *_, change in rows]
    if signs != HISTORY_SIGNS or any(location != overview.FOLDER_NAME for _, location, _, _ in rows):
        raise CaseFailed(f"Scan History lists {rows}; expected changes starting {HISTORY_SIGNS}")

    files = scan_files.history_paths(session.data_folder)
    oldest = files[0]
    delete_selected = ax.wait_for_node(history, "push button", "Delete Selected", timeout=5)
    if ax.has_state(delete_selected, ax.Atspi.StateType.ENABLED):
        raise CaseFailed("Delete Selected is enabled with nothing selected")
    browse.select_row(table, len(SCANS) - 1)
    ax.wait_for(lambda: ax.has_state(delete_selected, ax.Atspi.StateType.ENABLED), 5,
                "Delete Selected to be enabled for the oldest scan")
    ax.press(delete_selected)
    alert = ax.wait_for(lambda: overview.alert_showing(app, "Delete this retained scan?"), 10,
                        "the question whether to delete the scan")
    ax.press(ax.wait_for_node(alert, "push button", "Delete", timeout=5))
    ax.wait_for(lambda: not os.path.exists(oldest) or None, 10, f"{oldest} to be removed")
    remaining = scan_files.history_paths(session.data_folder)
    if remaining != files[1:]:
        raise CaseFailed(f"History holds {remaining} after deleting {oldest} of {files}")
    ax.wait_for(lambda: table.get_n_rows() == len(SCANS) - 1 or None, 10, "Scan History to list the two scans left")
    reports.close_sheet(app, history, "Scan History")


def growth_and_history_over_three_scans(session):
    app, window = scan_three_times(session)
    check_growth(app, window)
    check_history_and_delete_oldest(session, app, window)


CASES = {
    "history": growth_and_history_over_three_scans,
}
