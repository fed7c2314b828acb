"""The file finders of the browser's Tools menu on a scanned folder: the
largest files, a known group of duplicates, a search typed in the field,
the cleanup recommendations and the Guided Cleanup plan built from them,
a file handed from a finder to the Delete Queue, a search that leaves
out a queued folder, and Preview stepping through the selected files."""

import os

from . import accessible as ax
from . import browse_cases as browse
from . import overview_cases as overview
from . import report_cases as reports
from . import shell_cases as shell
from .errors import CaseFailed

# The fixture: the largest file, two identical photos, a report, and a
# folder-view metadata file, which is recommended for cleanup at any size.
PHOTO_BYTES = 400_000
LARGEST = "holiday.mov"
DUPLICATES = {"beach.jpg", "beach copy.jpg"}
REPORT = "Q3 Report.pdf"
FILES = {
    f"Videos/{LARGEST}": 3_000_000,
    "Documents/notes.txt": 120_000,
    f"Documents/{REPORT}": 60_000,
    "Music/song.ogg": 250_000,
}
METADATA_FILE = ".DS_Store"
METADATA_BYTES = 9_000
ROOT_CHILDREN = {"Videos", "Documents", "Music", "Photos"}
FINDER_LIST = "Files"


def make_finder_tree(root):
    photo = os.urandom(PHOTO_BYTES)
    browse.write_files(root, {**FILES, "Photos/beach.jpg": photo, "Photos/Backup/beach copy.jpg": photo,
                              f"Music/{METADATA_FILE}": METADATA_BYTES})


def open_finder(app, window, entry):
    """Tools › `entry`; gives the finder's sheet."""
    browse.choose_tools_entry(window, entry)
    return ax.wait_for_node(app.node(), "dialog", timeout=10,
                            where=lambda node: ax.find_first(node, "table", FINDER_LIST) is not None)


def rows_of(sheet):
    """The finder's rows: each a list of its cells' texts, the name without
    its marker."""
    table = ax.find_first(sheet, "table", FINDER_LIST)
    rows = []
    for row in range(table.get_n_rows()):
        cells = []
        for column in range(table.get_n_columns()):
            cell = table.get_accessible_at(row, column)
            cells.append(ax.text_of(cell) if cell is not None else "")
        _, separator, name = cells[0].partition(browse.NAME_SEPARATOR)
        cells[0] = name if separator else cells[0]
        rows.append(cells)
    return rows


def wait_for_rows(sheet, condition, what):
    last = []

    def holds():
        nonlocal last
        last = rows_of(sheet)
        return condition(last)

    try:
        ax.wait_for(holds, 20, what)
    except CaseFailed as error:
        raise CaseFailed(f"{error}; the finder lists {last}")
    return last


def close_finder(sheet):
    ax.press(ax.find_first(sheet, "push button", "Close"))
    ax.wait_for(lambda: not ax.is_showing(sheet), 10, "the finder to close")


def recommendations_and_guided_cleanup(app, window):
    """Clean Up Recommendations lists the metadata file and nothing else;
    Guided Cleanup lists its group unticked, and ticking it lets Review
    Selected Files open the plan with that file."""
    sheet = open_finder(app, window, "Clean Up Recommendations")
    wait_for_rows(sheet, lambda rows: [row[0] for row in rows] == [METADATA_FILE],
                  f"Clean Up Recommendations to list only {METADATA_FILE!r}")
    close_finder(sheet)

    guided = reports.open_report(app, window, "Guided Cleanup\u2026", "Guided Cleanup")
    groups = ax.wait_for_node(guided, "table", "Suggested cleanup groups", timeout=10)
    ax.wait_for(lambda: groups.get_n_rows() == 1 or None, 10, "Guided Cleanup to list one group")
    review = ax.wait_for_node(guided, "push button", "Review Selected Files", timeout=5)
    if ax.has_state(review, ax.Atspi.StateType.ENABLED):
        raise CaseFailed("Review Selected Files is enabled with no group ticked")
    reports.click(groups.get_accessible_at(0, 0))
    ax.wait_for(lambda: ax.has_state(review, ax.Atspi.StateType.ENABLED), 5,
                "Review Selected Files to be enabled once the group is ticked")
    ax.press(review)
    plan = ax.wait_for_node(app.node(), "dialog", timeout=10,
                            where=lambda node: ax.find_first(node, "table", FINDER_LIST) is not None
                            and ax.find_first(node, "table", "Suggested cleanup groups") is None)
    wait_for_rows(plan, lambda rows: [row[0] for row in rows] == [METADATA_FILE],
                  f"the cleanup plan to list {METADATA_FILE!r}")
    close_finder(plan)
    reports.close_sheet(app, guided, "Guided Cleanup")


def finders_find_and_queue(session):
    """Find Big Files lists the largest file first; Find Duplicates lists
    the two identical photos as one group; the cleanup tools offer the
    metadata file (see recommendations_and_guided_cleanup); a name typed into Search narrows
    the list to the report; Add to Delete Queue moves it into the queue."""
    app, window, _ = browse.scan_and_view(session, make_finder_tree)
    browse.wait_for_listing(window, ROOT_CHILDREN, f"the list of '{overview.FOLDER_NAME}'")

    sheet = open_finder(app, window, "Find Big Files")
    rows = wait_for_rows(sheet, lambda rows: len(rows) == 7, "the seven files in Find Big Files")
    if rows[0][0] != LARGEST:
        raise CaseFailed(f"Find Big Files lists {rows[0][0]!r} first, not {LARGEST!r}")
    close_finder(sheet)

    sheet = open_finder(app, window, "Find Duplicates")
    rows = wait_for_rows(sheet, lambda rows: {row[0] for row in rows} == DUPLICATES,
                         "the two photos in Find Duplicates")
    if any(row[1] != "2 duplicates" for row in rows):
        raise CaseFailed(f"the duplicates column reads {[row[1] for row in rows]}")
    close_finder(sheet)

    recommendations_and_guided_cleanup(app, window)

    sheet = open_finder(app, window, "Search\u2026")
    field = ax.wait_for_node(sheet, "text", "Search", timeout=5)
    ax.set_text(field, "photo")
    # The field's clear button is named, and empties the field.
    ax.press(ax.wait_for_node(sheet, "push button", "Clear", timeout=5))
    ax.wait_for(lambda: ax.text_of(field) == "", 5, "Clear to empty the search field")
    ax.set_text(field, "report")
    wait_for_rows(sheet, lambda rows: [row[0] for row in rows] == [REPORT], f"the search to list only {REPORT!r}")
    table = ax.find_first(sheet, "table", FINDER_LIST)
    if not table.add_row_selection(0):
        raise CaseFailed("the finder refused to select its row")
    ax.press(ax.wait_for_node(sheet, "push button", "Add to Delete Queue", timeout=5))
    wait_for_rows(sheet, lambda rows: not rows, "the queued file to leave the search's list")
    close_finder(sheet)

    # The Delete Queue holds the file: its badge tells the amount collected
    # ("61.4 KB collected. Expand collector"), and its panel lists it.
    ax.press(ax.wait_for_node(window, "push button", timeout=10,
                              where=lambda node: ax.name(node).endswith("Expand collector")
                              and "collected" in ax.name(node)))
    queue = ax.wait_for_node(window, "table", "Delete Queue items", timeout=10)
    # Open, the badge still tells the amount, and the bar's label reads it
    # whole although its number is drawn in the badge.
    badge = ax.wait_for_node(window, "push button", timeout=5,
                             where=lambda node: ax.name(node).endswith(". Collapse collector"))
    amount = ax.name(badge).split(" collected.")[0]
    if not amount or amount[0] not in "0123456789":
        raise CaseFailed(f"the open badge reads {ax.name(badge)!r}, without the amount")
    ax.wait_for_node(window, "label", f"{amount} collected", timeout=5)

    def queued_names():
        names = []
        for row in range(queue.get_n_rows()):
            for column in range(queue.get_n_columns()):
                cell = queue.get_accessible_at(row, column)
                if cell is not None:
                    names.append(ax.text_of(cell))
        return names

    ax.wait_for(lambda: any(REPORT in text for text in queued_names()), 10,
                f"the Delete Queue to list {REPORT!r}")


def search_leaves_out_the_queue(session):
    """A folder in the Delete Queue hides its files from Search: every file
    name is found but the two photos inside the queued folder."""
    app, window, _ = browse.scan_and_view(session, make_finder_tree)
    browse.wait_for_listing(window, ROOT_CHILDREN, f"the list of '{overview.FOLDER_NAME}'")
    ax.click_to_activate(window, browse.item_list(window))
    browse.select_with_arrows(window, "Photos")
    shell.choose_menu_item(window, "Action", "Add Selected Item to Delete Queue")
    browse.wait_for_listing(window, ROOT_CHILDREN - {"Photos"}, "the list without the queued folder")

    sheet = open_finder(app, window, "Search\u2026")
    ax.set_text(ax.wait_for_node(sheet, "text", "Search", timeout=5), ".")
    expected = {os.path.basename(path) for path in FILES} | {METADATA_FILE}
    wait_for_rows(sheet, lambda rows: {row[0] for row in rows} == expected,
                  f"the search to list {sorted(expected)} and no photo of the queued folder")
    close_finder(sheet)


def preview_window(app):
    """The Preview window: a top-level window of the application, which
    Qt reports as a filler, as it does any plain widget."""
    return ax.wait_for(lambda: next((node for node in ax.children(app.node())
                                     if ax.name(node) == "Preview" and ax.is_showing(node)), None),
                       10, "the Preview window")


def wait_for_previewed(preview, name, position):
    """The preview shows the file `name` (its summary leads with the name)
    and reads `position` ("1 of 2") between its Previous and Next."""
    ax.wait_for_node(preview, "push button", "Previous", timeout=5)
    ax.wait_for_node(preview, "push button", "Next", timeout=5)
    ax.wait_for_node(preview, "label", position, timeout=10)
    last = []

    def summary_names_file():
        last[:] = [ax.text_of(node) for node in ax.find_all(preview, "label")]
        return any(text.split("\n")[0] == name for text in last)

    try:
        ax.wait_for(summary_names_file, 10, f"the preview to show {name!r} at {position!r}")
    except CaseFailed as error:
        raise CaseFailed(f"{error}; its labels read {last}")


def preview_steps_through_selection(session):
    """Find Big Files with two files selected: Space on its list (Preview)
    shows the first of them, with Previous, Next and "1 of 2"; Next shows
    the second, "2 of 2"."""
    app, window, _ = browse.scan_and_view(session, make_finder_tree)
    browse.wait_for_listing(window, ROOT_CHILDREN, f"the list of '{overview.FOLDER_NAME}'")
    sheet = open_finder(app, window, "Find Big Files")
    rows = wait_for_rows(sheet, lambda rows: len(rows) == 7, "the seven files in Find Big Files")
    first, second = rows[0][0], rows[1][0]

    focus = ax.FocusTracker()
    try:
        browse.tab_to(focus, lambda node: browse.focused_control_name(node) == FINDER_LIST,
                      f"the finder's list '{FINDER_LIST}'")
    finally:
        focus.close()
    table = ax.find_first(sheet, "table", FINDER_LIST)
    for row in (0, 1):
        if not table.add_row_selection(row):
            raise CaseFailed(f"the finder refused to select row {row}")
    ax.wait_for(lambda: table.is_row_selected(0) and table.is_row_selected(1), 5, "both rows to be selected")
    ax.press_key(ax.KEY_SPACE)

    preview = preview_window(app)
    wait_for_previewed(preview, first, "1 of 2")
    ax.press(ax.find_first(preview, "push button", "Next"))
    wait_for_previewed(preview, second, "2 of 2")


CASES = {
    "finders": finders_find_and_queue,
    "finder-search-queue": search_leaves_out_the_queue,
    "finder-preview-steps": preview_steps_through_selection,
}
