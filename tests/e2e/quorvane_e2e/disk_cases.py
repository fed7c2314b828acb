"""Disk rows: removing a disk from the overview and adding it back through
the Add Hard Disk sheet."""

import os
import sqlite3

from . import accessible as ax
from . import browse_cases as browse
from . import overview_cases as overview
from . import scan_files
from .errors import CaseFailed
from .spare_disk import SpareDisk, leave_system_mount_namespace

# The file system's own label: the name the overview gives the disk, unlike
# the folder it is mounted on.
DISK_LABEL = "QV Spare Disk"
MOUNT_FOLDER = "spare-mount"


def disk_row(window, timeout):
    """The disk's row, once the overview names it by its label."""
    return ax.wait_for(lambda: next((node for node, name, _ in overview.rows(window) if name == DISK_LABEL), None),
                       timeout, f"an overview row '{DISK_LABEL}, …'")


def remove_from_row_menu(app, window, row):
    """The row menu's Remove, then Yes in the sheet that asks."""
    focus = ax.FocusTracker()
    try:
        ax.press(ax.wait_for_node(row, "push button", "Row actions", timeout=5))
        focus.walk_menu_to("Remove")
    finally:
        focus.close()
    ax.press_key(ax.KEY_RETURN)
    question = f"Are you sure you want to remove {DISK_LABEL}?"
    sheet = ax.wait_for(lambda: overview.alert_showing(app, question), 10, f"the sheet '{question}'")
    ax.press(ax.wait_for_node(sheet, "push button", "Yes", timeout=5))
    ax.wait_for(lambda: not any(name == DISK_LABEL for _, name, _ in overview.rows(window)), 10,
                f"the row of '{DISK_LABEL}' to go away")


def add_hard_disk_sheet(app, window):
    ax.press(ax.wait_for_node(window, "push button", "Add Hard Disk", timeout=5))
    return ax.wait_for_node(app.node(), "dialog", "Add Hard Disk", timeout=10)


def offered_disks(sheet):
    """The sheet's list and its items, each by the name it is spoken with."""
    disks = ax.wait_for_node(sheet, "list", "Hard disks", timeout=5)
    return disks, [(item, ax.name(item)) for item in ax.children(disks) if ax.role(item) == "list item"]


def choose_offered_disk(sheet):
    """Selects the disk's item in the list and presses Open."""
    def disk_item():
        disks, items = offered_disks(sheet)
        return next(((disks, item) for item, spoken in items if spoken.startswith(f"{DISK_LABEL}, ")), None)

    try:
        disks, item = ax.wait_for(disk_item, 5, f"an item named '{DISK_LABEL}, …' in the list")
    except CaseFailed as error:
        raise CaseFailed(f"{error}; the list offers {[spoken for _, spoken in offered_disks(sheet)[1]]}")
    browse.select_row(disks, item.get_index_in_parent())
    open_button = ax.wait_for_node(sheet, "push button", "Open", timeout=5)
    ax.wait_for(lambda: ax.has_state(open_button, ax.Atspi.StateType.ENABLED), 5,
                "Open to be enabled once a disk is selected")
    ax.press(open_button)


def saved_scan_root(session):
    """The folder the last saved scan is of; None while there is none."""
    try:
        return scan_files.read_scan(scan_files.cache_path(session.data_folder))[0]
    except (sqlite3.Error, TypeError):
        return None


# MARK: Cases

def add_removed_hard_disk(session):
    """A mounted disk removed from its row menu leaves the overview; the
    Add Hard Disk sheet offers it by its name, and choosing it brings its
    row back, ready to scan; the scan finishes and is kept."""
    leave_system_mount_namespace()
    contents = session.scratch("disk contents")
    browse.make_browse_tree(contents)
    disk = SpareDisk(os.path.join(session.root, "spare-disk.img"), session.scratch(MOUNT_FOLDER), DISK_LABEL,
                     contents)
    try:
        app = session.launch()
        window = app.window()
        overview.require_rows(window)
        remove_from_row_menu(app, window, disk_row(window, 10))

        sheet = add_hard_disk_sheet(app, window)
        choose_offered_disk(sheet)
        ax.wait_for(lambda: not ax.is_showing(sheet), 10, "the Add Hard Disk sheet to close")

        ax.press(overview.button_of_row_named(window, DISK_LABEL, "Scan", "Scan", 10))
        prompt = overview.prompt_text(DISK_LABEL)
        sheet = ax.wait_for(lambda: overview.alert_showing(app, prompt), overview.SCAN_TIMEOUT,
                            f"the prompt '{prompt}' after the scan")
        ax.press(ax.wait_for_node(sheet, "push button", "Cancel", timeout=5))
        overview.row_named(window, DISK_LABEL, "View", 10)
        try:
            ax.wait_for(lambda: saved_scan_root(session) == disk.mount_point, 10, f"a saved scan of {disk.mount_point}")
        except CaseFailed as error:
            raise CaseFailed(f"{error}; the saved scan is of {saved_scan_root(session)}")
    finally:
        disk.unmount()


CASES = {
    "add-hard-disk": add_removed_hard_disk,
}
