"""The Delete Queue: a file row queued from the Action menu, moved to the
Trash from the queue's panel and brought back with Undo Cleanup; a row
dragged onto the queue's bar; Select All queued, which stays in its
folder; what the question says deleting a hard-linked file saves; a queued file replaced since the scan, which stays
where it is; View Trash where nothing can open the Trash; Delete on the
list's outlined row, reached with Tab."""

import os
import re
import shutil
import subprocess
import urllib.parse

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from . import accessible as ax  # noqa: E402
from . import browse_cases as browse  # noqa: E402
from . import overview_cases as overview  # noqa: E402
from . import shell_cases as shell  # noqa: E402
from .errors import CaseFailed, CaseSkipped  # noqa: E402

QUEUED_FILE = "notes.txt"
DRAGGED_FILE = "notes.txt"
# The Delete Queue bar's tints while a row of the list is dragged, and while
# the drag is over the bar (QVCollectorDropView).
DRAG_AVAILABLE_TINT = (18, 36, 54)
DRAG_OVER_TINT = (26, 69, 120)
TINT_TOLERANCE = 3


def open_scanned_browse_tree(session):
    """The browse tree scanned and shown in the browser; gives the
    application, its window and the scanned folder's path."""
    app, window, _ = browse.scan_and_view(session, browse.make_browse_tree)
    browse.wait_for_listing(window, browse.ROOT_CHILDREN, f"the list of '{overview.FOLDER_NAME}'")
    ax.click_to_activate(window, browse.item_list(window))
    return app, window, session.scratch(overview.FOLDER_NAME)


def row_of(window, name):
    rows = browse.listed_names(browse.item_list(window))
    for row, shown in rows.items():
        if shown == name:
            return row
    raise CaseFailed(f"the list has no row '{name}': {sorted(rows.values())}")


def badge(window):
    """The Delete Queue's badge, named for what it holds."""
    return ax.wait_for_node(window, "push button", timeout=10,
                            where=lambda node: ax.name(node).endswith("collector") or ax.name(node) == "Collector empty")


def wait_for_alert(app, text, timeout=20):
    return ax.wait_for(lambda: overview.alert_showing(app, text), timeout, f"the sheet '{text}'")


def trash_folder(session):
    return os.path.join(session.environment["XDG_DATA_HOME"], "Trash")


def queue_file(window, name):
    """Action › "Add Selected Item to Delete Queue" on the list's row `name`:
    the row leaves the list and the badge tells the amount queued."""
    browse.select_row(browse.item_list(window), row_of(window, name))
    shell.choose_menu_item(window, "Action", "Add Selected Item to Delete Queue")
    browse.wait_for_listing(window, browse.ROOT_CHILDREN - {name}, f"the list without the queued '{name}'")
    ax.wait_for(lambda: "collected" in ax.name(badge(window)), 10, "the badge to show the queued amount")


def open_queue_panel(window, name):
    """Opens the queue's panel from its badge; gives its list once it shows
    the file `name`."""
    ax.press(badge(window))
    panel_list = ax.wait_for_node(window, "table", "Delete Queue items", timeout=10)
    ax.wait_for_node(panel_list, "table cell", name, timeout=10)
    return panel_list


def delete_queue_confirmed(app, window):
    """The queue's Delete, answered with Delete in its question."""
    ax.press(ax.wait_for_node(window, "push button", "Delete", timeout=10))
    question = wait_for_alert(app, "Delete 1 file?")
    ax.press(ax.wait_for_node(question, "push button", "Delete", timeout=5))


def queue_trash_and_undo(session):
    """Action › "Add Selected Item to Delete Queue" queues the selected file;
    the badge's panel lists it; Delete, once confirmed, moves it to the
    Trash with its record; Undo Cleanup puts it back byte for byte."""
    app, window, folder = open_scanned_browse_tree(session)
    path = os.path.join(folder, QUEUED_FILE)
    with open(path, "rb") as stream:
        original = stream.read()

    queue_file(window, QUEUED_FILE)
    panel_list = open_queue_panel(window, QUEUED_FILE)
    ax.wait_for_node(panel_list, "table cell", f"Remove {QUEUED_FILE} from collection", timeout=10)

    delete_queue_confirmed(app, window)
    result = wait_for_alert(app, "Cleanup moved items to the Trash")

    trash = trash_folder(session)
    trashed = os.path.join(trash, "files", QUEUED_FILE)
    record = os.path.join(trash, "info", QUEUED_FILE + ".trashinfo")
    if os.path.exists(path) or not os.path.exists(trashed):
        raise CaseFailed(f"'{QUEUED_FILE}' is not in the Trash: {os.listdir(os.path.join(trash, 'files'))}")
    with open(record, encoding="utf-8") as stream:
        lines = stream.read().splitlines()
    expected_path = "Path=" + urllib.parse.quote(path, safe="/-_.~")
    if lines[:2] != ["[Trash Info]", expected_path] or not lines[2].startswith("DeletionDate="):
        raise CaseFailed(f"the Trash record reads {lines}, expected [Trash Info], {expected_path}, DeletionDate=…")

    ax.press(ax.wait_for_node(result, "push button", "Undo Cleanup", timeout=5))
    undone = wait_for_alert(app, "Cleanup undone")
    ax.press(ax.wait_for_node(undone, "push button", "OK", timeout=5))
    with open(path, "rb") as stream:
        if stream.read() != original:
            raise CaseFailed(f"'{QUEUED_FILE}' came back changed")
    if os.path.exists(record) or os.path.exists(trashed):
        raise CaseFailed("the Trash still holds the item or its record after Undo Cleanup")
    browse.wait_for_listing(window, browse.ROOT_CHILDREN, "the list with the file back")


def replace_with_other_file(path):
    """Puts a new file of another size under the path's name, as a program
    that saves by writing a copy and renaming it over the old one does;
    gives the new file's bytes."""
    with open(path, "rb") as stream:
        size = len(stream.read())
    content = os.urandom(size + 4096)
    with open(path + ".new", "wb") as stream:
        stream.write(content)
    os.replace(path + ".new", path)
    return content


def changed_file_stays(session):
    """A queued file replaced on disk after the scan by another of the same
    name is not the file the scan found: Delete leaves the new file where it
    is and in the queue, moves nothing to the Trash, and the queue's bar
    says why."""
    app, window, folder = open_scanned_browse_tree(session)
    path = os.path.join(folder, QUEUED_FILE)
    queue_file(window, QUEUED_FILE)
    replacement = replace_with_other_file(path)
    panel_list = open_queue_panel(window, QUEUED_FILE)

    delete_queue_confirmed(app, window)
    reason = f"\u201c{QUEUED_FILE}\u201d stays where it is: it has changed since the scan."
    ax.wait_for(lambda: overview.find_text(window, reason), 20, f"the queue's bar to read {reason!r}")
    with open(path, "rb") as stream:
        if stream.read() != replacement:
            raise CaseFailed(f"'{QUEUED_FILE}' is not the file put there after the scan")
    files = os.path.join(trash_folder(session), "files")
    if os.path.isdir(files) and os.listdir(files):
        raise CaseFailed(f"the Trash holds {os.listdir(files)} after a cleanup that moved nothing")
    if overview.alert_showing(app, "Cleanup moved items to the Trash") is not None:
        raise CaseFailed("the result sheet says items moved to the Trash")
    ax.wait_for_node(panel_list, "table cell", QUEUED_FILE, timeout=5)
    ax.wait_for(lambda: "collected" in ax.name(badge(window)), 5, "the badge to still show the queued amount")


def without_url_launchers(session):
    """Qt opens a URL or folder with xdg-open, with the program $BROWSER or
    $DEFAULT_BROWSER names, or with a desktop's opener or a browser found on
    PATH. Without them, as on a machine with no file manager, nothing can
    open the Trash."""
    empty = os.path.join(session.root, "no-launchers")
    os.makedirs(empty, exist_ok=True)
    session.environment["PATH"] = empty
    for variable in ("BROWSER", "DEFAULT_BROWSER"):
        session.environment.pop(variable, None)


def view_trash_without_file_manager(session):
    """The result sheet's View Trash, where nothing can open the Trash,
    says so and names the folder the moved file is in."""
    without_url_launchers(session)
    app, window, _ = open_scanned_browse_tree(session)
    queue_file(window, QUEUED_FILE)
    open_queue_panel(window, QUEUED_FILE)
    delete_queue_confirmed(app, window)
    result = wait_for_alert(app, "Cleanup moved items to the Trash")
    ax.press(ax.wait_for_node(result, "push button", "View Trash", timeout=5))

    files = os.path.join(trash_folder(session), "files")
    if not os.path.exists(os.path.join(files, QUEUED_FILE)):
        raise CaseFailed(f"'{QUEUED_FILE}' is not in {files}")
    alert = wait_for_alert(app, "The Trash could not be shown.")
    expected = f"No application could open the Trash. The moved items are in \u201c{files}\u201d."
    if overview.find_text(alert, expected) is None:
        texts = [ax.text_of(node) for node in ax.find_all(alert, "label")]
        raise CaseFailed(f"the alert does not read {expected!r}; it reads {texts}")


def centre(node):
    extents = node.get_extents(Atspi.CoordType.SCREEN)
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def above(node, distance):
    """A point `distance` pixels above the node's top edge, at its middle."""
    extents = node.get_extents(Atspi.CoordType.SCREEN)
    return extents.x + extents.width // 2, extents.y - distance


def screen_colour(session, point):
    """The colour shown at `point` on the case's screen, as (red, green, blue)."""
    if shutil.which("import") is None:
        raise CaseSkipped("import (ImageMagick) is needed to see the drop bar's colour")
    result = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{point[0]}+{point[1]}", "-depth", "8",
                             "txt:-"], env=session.environment, capture_output=True, text=True, timeout=20)
    found = re.search(r"\((\d+),(\d+),(\d+)", result.stdout)
    if not found:
        raise CaseFailed(f"no colour read at {point}: {result.stdout}{result.stderr}")
    return tuple(int(value) for value in found.groups())


def path(start, end, steps):
    return [(start[0] + (end[0] - start[0]) * step // steps, start[1] + (end[1] - start[1]) * step // steps)
            for step in range(1, steps + 1)]


def move_until_tinted(session, points, bar_point, tint, what):
    """Moves the pointer along `points`, a point per look at the bar, until
    the bar shows `tint` (its fade ended). At the last point the pointer
    nudges on the spot: the application merges motion that comes at once,
    and a drag begins, and enters the bar, only on motion it sees."""
    remaining = list(points)
    seen = []

    def moved_and_shown():
        x, y = remaining.pop(0) if len(remaining) > 1 else remaining[0]
        Atspi.generate_mouse_event(x + len(seen) % 2, y, "abs")
        seen.append(screen_colour(session, bar_point))
        return all(abs(a - b) <= TINT_TOLERANCE for a, b in zip(seen[-1], tint))

    try:
        ax.wait_for(moved_and_shown, 10, what)
    except CaseFailed as failure:
        raise CaseFailed(f"{failure}: the drop bar at {bar_point} showed {seen[-1:]}, not {tint}") from None


def drag_onto_bar(session, start, end, bar_point):
    """A left-button drag with the pointer, as a hand does it. The bar shows
    when the drag has begun and when it is over the bar: each leg of the
    way goes on once the bar shows the last one arrived."""
    Atspi.generate_mouse_event(start[0], start[1], "abs")
    Atspi.generate_mouse_event(start[0], start[1], "b1p")
    # Well past the distance that begins a drag, still over the list.
    lifted = (start[0], start[1] - 40)
    move_until_tinted(session, path(start, lifted, 4), bar_point, DRAG_AVAILABLE_TINT, "the drag of the row to begin")
    move_until_tinted(session, path(lifted, end, 12), bar_point, DRAG_OVER_TINT,
                      "the drag to be over the Delete Queue's bar")
    Atspi.generate_mouse_event(end[0], end[1], "b1r")


def drop_row_on_bar(session):
    """A file row dragged onto the Delete Queue's bar joins the queue and
    nothing else happens (no scan starts, nothing moves)."""
    app, window, folder = open_scanned_browse_tree(session)
    table = browse.item_list(window)
    cell = table.get_accessible_at(row_of(window, DRAGGED_FILE), 0)
    label = ax.wait_for_node(window, where=lambda node: ax.text_of(node) == "Drag and drop files here to collect them",
                             timeout=10)
    drag_onto_bar(session, centre(cell), centre(label), above(label, 8))
    browse.wait_for_listing(window, browse.ROOT_CHILDREN - {DRAGGED_FILE}, "the list without the dropped file")
    ax.wait_for(lambda: "collected" in ax.name(badge(window)), 10, "the badge to show the dropped file")
    if os.path.exists(os.path.join(trash_folder(session), "files")) and os.listdir(os.path.join(trash_folder(session), "files")):
        raise CaseFailed("a drop moved something to the Trash")
    # A drop that reached the window instead would have left the browser
    # for a scan of the folder within its own handling, which is over once
    # the badge shows the file: no later moment could see more.
    if ax.find_first(window, "table", browse.LIST_NAME) is None:
        raise CaseFailed("the drop left the browser for a scan of the folder")


def queue_cells(window):
    """The cells of the Delete Queue's list wherever it is, shown or not."""
    return [cell for table in ax.find_all(window, "table", "Delete Queue items", showing=False)
            for cell in ax.find_all(table, "table cell", showing=False)]


def collapsed_panel_hides_its_cells(session):
    """The badge collapses the Delete Queue's panel: then not one cell of
    its list reports itself showing (a screen reader would read out a
    panel nobody sees); opened again, the queued file's cell shows."""
    app, window, _ = open_scanned_browse_tree(session)
    queue_file(window, QUEUED_FILE)
    open_queue_panel(window, QUEUED_FILE)

    ax.press(badge(window))
    ax.wait_for(lambda: "Expand" in ax.name(badge(window)), 10, "the badge to offer to expand the panel")
    ax.wait_for(lambda: not [cell for cell in queue_cells(window) if ax.is_showing(cell)], 10,
                "every cell of the collapsed panel to report itself hidden")

    open_queue_panel(window, QUEUED_FILE)


KEY_DELETE = 0xFFFF


def delete_key_takes_back_the_outlined_row(session):
    """Tab reaches the Delete Queue's list, which outlines its current row;
    Delete there, with nothing selected, takes that row back out of the
    queue: the badge empties and the file returns to the browser's list."""
    app, window, _ = open_scanned_browse_tree(session)
    queue_file(window, QUEUED_FILE)
    open_queue_panel(window, QUEUED_FILE)
    focus = ax.FocusTracker()
    try:
        browse.tab_to(focus, lambda node: browse.focused_control_name(node) == "Delete Queue items",
                      "the Delete Queue's list")
        ax.press_key(KEY_DELETE)
    finally:
        focus.close()
    ax.wait_for(lambda: ax.name(badge(window)) == "Collector empty", 10, "the badge to show an empty queue")
    browse.wait_for_listing(window, browse.ROOT_CHILDREN, f"the list with '{QUEUED_FILE}' back")


def make_hard_linked_tree(root):
    """The browse tree, with a second name of notes.txt outside the scanned
    folder and a second name of the song beside it in Music; gives the
    folder."""
    browse.make_browse_tree(root)
    elsewhere = os.path.join(os.path.dirname(root), "elsewhere")
    os.makedirs(elsewhere, exist_ok=True)
    os.link(os.path.join(root, QUEUED_FILE), os.path.join(elsewhere, QUEUED_FILE))
    os.link(os.path.join(root, "Music", "song.ogg"), os.path.join(root, "Music", "song again.ogg"))
    return root


def savings_of_hard_links(session):
    """The question says what deleting frees: nothing for a file whose
    other name stays outside the queue; the whole amount for a folder that
    holds both names of its file. Cancel leaves everything in place."""
    app, window, folder = browse.scan_and_view(session, make_hard_linked_tree)
    browse.wait_for_listing(window, browse.ROOT_CHILDREN, f"the list of '{overview.FOLDER_NAME}'")
    for name, saving in ((QUEUED_FILE, "Zero KB"), ("Music", None)):
        # The list takes the keys again after the question and the menu.
        ax.click_to_activate(window, browse.item_list(window))
        browse.select_with_arrows(window, name)
        shell.choose_menu_item(window, "Action", "Add Selected Item to Delete Queue")
        browse.wait_for_listing(window, browse.ROOT_CHILDREN - {name}, f"the list without '{name}'")
        ax.wait_for(lambda: "collected" in ax.name(badge(window)), 10, "the badge to show the queued amount")
        amount = ax.name(badge(window)).split(" collected.")[0]
        ax.press(ax.wait_for_node(window, "push button", "Delete", timeout=10))
        question = wait_for_alert(app, "Delete 1 file?")
        expected = f"1 file will be deleted, saving you {saving or amount}. It will be moved to the Trash."
        if overview.find_text(question, expected) is None:
            raise CaseFailed(f"the question about '{name}' does not read {expected!r}")
        ax.press(ax.wait_for_node(question, "push button", "Cancel", timeout=5))
        ax.wait_for(lambda: overview.alert_showing(app, "Delete 1 file?") is None, 10, "the question to close")
        shell.choose_menu_item(window, "Action", "Remove All Items from Delete Queue")
        browse.wait_for_listing(window, browse.ROOT_CHILDREN, "the list with everything back")
    if not os.path.exists(os.path.join(folder, QUEUED_FILE)):
        raise CaseFailed("Cancel moved the file")


GROUP_NAME = "smaller objects\u2026"
SMALL_FILES = 300


def make_grouped_tree(root):
    """The browse tree with many one-byte files beside its items, which the
    list shows as one group row."""
    browse.make_browse_tree(root)
    for index in range(SMALL_FILES):
        with open(os.path.join(root, f"small {index:03d}.txt"), "wb") as stream:
            stream.write(b"x")
    return root


def select_all_and_queue(session):
    """Ctrl+A and Action › "Add Selected Item to Delete Queue" queue every
    item the list shows; the group row, which cannot be queued, stays, and
    the browser stays in the folder rather than walking into the group."""
    app, window, folder = browse.scan_and_view(session, make_grouped_tree)
    browse.wait_for_listing(window, browse.ROOT_CHILDREN | {GROUP_NAME}, f"the list of '{overview.FOLDER_NAME}'")
    ax.click_to_activate(window, browse.item_list(window))
    ax.press_keys_with(ax.MODIFIER_CONTROL, ax.KEY_A)
    shell.choose_menu_item(window, "Action", "Add Selected Item to Delete Queue")
    ax.wait_for(lambda: "collected" in ax.name(badge(window)), 10, "the badge to show the queued amount")
    browse.wait_for_listing(window, {GROUP_NAME}, "the list with the group alone")
    if ax.find_first(window, "push button", GROUP_NAME) is not None:
        raise CaseFailed(f"the browser walked into '{GROUP_NAME}' after the queueing")
    ax.wait_for_node(window, "push button", overview.FOLDER_NAME, timeout=5)
    for name in browse.ROOT_CHILDREN:
        if not os.path.exists(os.path.join(folder, name)):
            raise CaseFailed(f"queueing moved '{name}'")


QUEUED_AT_ONCE = 12
# The panel's colour (QVCollectorPanelView) and how much lighter a remove
# control's dot or cross is at its middle.
PANEL_FILL = (41, 51, 61)
CONTROL_LIGHTER_BY = 60


def make_many_files_tree(root):
    """Files of sizes that differ, more than the queue's panel shows."""
    for index in range(QUEUED_AT_ONCE):
        with open(os.path.join(root, f"file{index:02d}.bin"), "wb") as stream:
            stream.write(os.urandom(20_000 * (index + 1)))
    return root


def undrawn_remove_controls(session, panel_list):
    """The rows shown in the panel whose remove control (the first column's
    dot, a cross while hovered) is not drawn: the middle of the cell shows
    the bare panel."""
    missing = []
    table = panel_list.get_extents(Atspi.CoordType.SCREEN)
    for row in range(panel_list.get_n_rows()):
        control = panel_list.get_accessible_at(row, 0)
        name = panel_list.get_accessible_at(row, 1)
        if control is None or not ax.is_showing(control):
            continue
        x, y = centre(control)
        # A row the panel's edge cuts off above or below its middle.
        if not table.y + 4 <= y <= table.y + table.height - 4:
            continue
        colour = screen_colour(session, (x, y))
        if sum(colour) - sum(PANEL_FILL) < CONTROL_LIGHTER_BY:
            missing.append(f"row {row + 1} '{ax.text_of(name) if name else ''}' shows {colour}")
    return missing


def many_rows_queued_at_once_keep_their_controls(session):
    """Every row queued at once (Select All and the Action menu) shows its
    remove control in the opened panel, at the top and scrolled to its end."""
    app, window, folder = browse.scan_and_view(session, make_many_files_tree)
    names = {f"file{index:02d}.bin" for index in range(QUEUED_AT_ONCE)}
    browse.wait_for_listing(window, names, f"the list of '{overview.FOLDER_NAME}'")
    ax.click_to_activate(window, browse.item_list(window))
    ax.press_keys_with(ax.MODIFIER_CONTROL, ax.KEY_A)
    shell.choose_menu_item(window, "Action", "Add Selected Item to Delete Queue")
    ax.wait_for(lambda: "collected" in ax.name(badge(window)), 10, "the badge to show the queued amount")
    panel_list = open_queue_panel(window, "file11.bin")
    for place in ("top", "end"):
        if place == "end":
            x, y = centre(panel_list)
            for _ in range(QUEUED_AT_ONCE):
                Atspi.generate_mouse_event(x, y, "b5c")
            ax.wait_for(lambda: ax.is_showing(panel_list.get_accessible_at(QUEUED_AT_ONCE - 1, 1)), 10,
                        "the panel to scroll to its last row")
        missing = [[]]

        def all_drawn():
            missing[0] = undrawn_remove_controls(session, panel_list)
            return not missing[0]

        try:
            ax.wait_for(all_drawn, 5, f"every row at the panel's {place} to show its remove control")
        except CaseFailed:
            raise CaseFailed(f"at the panel's {place}, rows without their remove control: {missing[0]}") from None


CASES = {
    "delete-queue-many-at-once": many_rows_queued_at_once_keep_their_controls,
    "delete-queue": queue_trash_and_undo,
    "delete-queue-drop": drop_row_on_bar,
    "delete-queue-collapse": collapsed_panel_hides_its_cells,
    "delete-queue-keyboard": delete_key_takes_back_the_outlined_row,
    "delete-queue-hard-links": savings_of_hard_links,
    "delete-queue-changed-file": changed_file_stays,
    "delete-queue-view-trash": view_trash_without_file_manager,
    "delete-queue-select-all": select_all_and_queue,
}
