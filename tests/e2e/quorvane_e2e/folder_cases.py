"""Added folders across relaunches: one whose name is not UTF-8, and
folders on a mount that stopped answering."""

import os
import time

from . import accessible as ax
from . import browse_cases as browse
from . import overview_cases as overview
from . import scan_files
from . import shell_cases
from .dead_mount import DeadMount
from .errors import CaseFailed
from .spare_disk import leave_system_mount_namespace

# "café" with the é as the one Latin-1 byte 0xE9, which is not UTF-8: the
# overview shows it as U+FFFD, and the folder chooser finds the folder from
# that text.
ODD_NAME = b"caf\xe9 folder"
ODD_SHOWN = "caf\ufffd folder"


def ini_escaped(raw):
    """Bytes as the settings file writes them inside a value: quotes and
    backslashes escaped, control bytes and bytes above 0x7E as hex escapes
    (a hex digit right after one escaped as well, so it is not read into it)."""
    out = []
    hex_follows = False
    for byte in raw:
        char = chr(byte)
        if hex_follows and char in "0123456789abcdefABCDEF":
            out.append(f"\\x{byte:x}")
            continue
        hex_follows = False
        if byte == 0:
            out.append("\\0")
            hex_follows = True
        elif char in '"\\':
            out.append("\\" + char)
        elif byte <= 0x1F or byte >= 0x7F:
            out.append(f"\\x{byte:x}")
            hex_follows = True
        else:
            out.append(char)
    return "".join(out)


def list_folders_as_added_before(session, odd_folder, plain_folder):
    """The settings a run that added both folders left: the list of added
    folders as the program writes it, the path that is not UTF-8 kept as
    bytes. (Qt's folder chooser does not list such a name; a person adds
    it by dropping it from the file manager, which hands over its bytes.)"""
    folder = os.path.join(session.environment["XDG_CONFIG_HOME"], "Quorvane")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Quorvane.conf"), "w", encoding="utf-8") as stream:
        stream.write("[General]\n")
        stream.write(f"QVKnownFolderPaths=@ByteArray({ini_escaped(odd_folder)}), {plain_folder}\n")


def row_with_star(window, name, star, timeout=10):
    """The star button of the row `name` (the row offers Scan), once it is titled `star`."""
    return overview.button_of_row_named(window, name, "Scan", star, timeout)


def rows_named(window, name):
    return [node for node, shown, _ in overview.rows(window) if shown == name]


def choose_row_menu_item(app, window, name, title, item):
    row = overview.row_named(window, name, title, 10)
    focus = ax.FocusTracker()
    try:
        ax.press(ax.wait_for_node(row, "push button", "Row actions", timeout=5))
        focus.walk_menu_to(item)
    finally:
        focus.close()
    ax.press_key(ax.KEY_RETURN)


def relaunch(session, app):
    shell_cases.quit_from_menu(app)
    relaunched = session.launch()
    overview.require_rows(relaunched.window())
    return relaunched, relaunched.window()


def odd_name_folder_across_relaunches(session):
    """A folder whose name is not UTF-8, added in an earlier run, is
    starred, unstarred and removed; after each relaunch it is the one row
    it was (no second row for the text it is shown with), with its star as
    it was left, and once removed it stays off the list."""
    odd = os.path.join(os.fsencode(session.scratch()), ODD_NAME)
    os.makedirs(odd)
    plain = session.scratch("plain")
    list_folders_as_added_before(session, odd, plain)
    app = session.launch()
    window = app.window()
    overview.require_rows(window)
    row_with_star(window, ODD_SHOWN, "Star folder")
    row_with_star(window, "plain", "Star folder")

    choose_row_menu_item(app, window, ODD_SHOWN, "Scan", f"Star “{ODD_SHOWN}”")
    row_with_star(window, ODD_SHOWN, "Unstar folder")
    app, window = relaunch(session, app)
    row_with_star(window, ODD_SHOWN, "Unstar folder")
    if len(rows_named(window, ODD_SHOWN)) != 1:
        raise CaseFailed(f"after the relaunch the starred folder has {len(rows_named(window, ODD_SHOWN))} rows")

    # A press that reaches a row built anew meanwhile is lost: repeated
    # only while the star still reads as before.
    for _ in range(3):
        ax.press(row_with_star(window, ODD_SHOWN, "Unstar folder"))
        try:
            row_with_star(window, ODD_SHOWN, "Star folder", 8)
            break
        except CaseFailed:
            continue
    app, window = relaunch(session, app)
    row_with_star(window, ODD_SHOWN, "Star folder")
    if len(rows_named(window, ODD_SHOWN)) != 1:
        raise CaseFailed(f"after the relaunch the unstarred folder has {len(rows_named(window, ODD_SHOWN))} rows")

    choose_row_menu_item(app, window, ODD_SHOWN, "Scan", "Remove")
    question = f"Are you sure you want to remove {ODD_SHOWN}?"
    sheet = ax.wait_for(lambda: overview.alert_showing(app, question), 10, f"the sheet '{question}'")
    ax.press(ax.wait_for_node(sheet, "push button", "Yes", timeout=5))
    ax.wait_for(lambda: not rows_named(window, ODD_SHOWN), 10, f"the row of '{ODD_SHOWN}' to go away")
    app, window = relaunch(session, app)
    # The folders come back from one stored list: once the other one shows,
    # the removed one would have.
    row_with_star(window, "plain", "Star folder")
    if rows_named(window, ODD_SHOWN):
        raise CaseFailed(f"the removed folder '{ODD_SHOWN}' is listed again")
    shell_cases.quit_from_menu(app)


def scan_folder_from_row(app, window, name):
    """Scans the folder from its row and dismisses the prompt that follows."""
    ax.press(overview.button_of_row_named(window, name, "Scan", "Scan", 10))
    prompt = overview.prompt_text(name)
    sheet = ax.wait_for(lambda: overview.alert_showing(app, prompt), overview.SCAN_TIMEOUT,
                        f"the prompt '{prompt}' after the scan")
    ax.press(ax.wait_for_node(sheet, "push button", "Cancel", timeout=5))
    ax.wait_for(lambda: overview.alert_showing(app, prompt) is None, 5, "the prompt to close")


def launch_beside_a_dead_mount(session):
    """Two added folders (granted as they were added, one scanned) lie on a
    mount that has stopped answering: the next launch shows its window at
    once and stays responsive, the scanned folder's row still offers its
    saved result (as one that may have changed), a folder elsewhere is
    scanned and saved, and Quit ends the application within 12 s."""
    leave_system_mount_namespace()
    share = session.scratch("share")
    for name in ("photos", "papers"):
        browse.make_browse_tree(os.path.join(share, name))
    app = session.launch()
    window = app.window()
    overview.require_rows(window)
    for name in ("photos", "papers"):
        overview.add_folder(app, os.path.join(share, name))
        overview.row_named(window, name, "Scan", 10)
    scan_folder_from_row(app, window, "photos")
    overview.row_named(window, "photos", "View", 10)
    shell_cases.quit_from_menu(app)

    dead = DeadMount(share)
    try:
        started = time.monotonic()
        app = session.launch()
        window = app.window()
        shown_after = time.monotonic() - started
        overview.row_named(window, "papers", "Scan", 10)
        photos = overview.row_named(window, "photos", "View", 10)
        print(f"window shown {shown_after:.1f} s after the launch", flush=True)

        # Responsive: Settings opens and closes.
        settings = shell_cases.open_settings(app)
        ax.press_key(ax.KEY_ESCAPE)
        ax.wait_for(lambda: not ax.is_showing(settings), 10, "Settings to close")

        # The saved result can still be opened, as one that may have changed.
        # The rows are built anew when the window becomes active again (as
        # it does once Settings closes): a press that reaches a row already
        # replaced is lost, and repeated only while no sheet came.
        question = "This folder may have changed"
        sheet = None
        for _ in range(3):
            ax.press(overview.button_of_row_named(window, "photos", "View", "View", 20))
            try:
                sheet = ax.wait_for(lambda: overview.alert_showing(app, question), 8, f"the sheet '{question}'")
                break
            except CaseFailed:
                continue
        if sheet is None:
            raise CaseFailed(f"View on the folder of the dead mount never showed '{question}'")
        ax.press(ax.wait_for_node(sheet, "push button", "Cancel", timeout=5))
        ax.wait_for(lambda: overview.alert_showing(app, question) is None, 5, "the sheet to close")
        del photos

        # A folder elsewhere is scanned and saved.
        saved_before = len(scan_files.history_paths(session.data_folder))
        elsewhere = session.scratch("elsewhere")
        browse.make_browse_tree(elsewhere)
        overview.add_folder(app, elsewhere)
        scan_folder_from_row(app, window, "elsewhere")
        ax.wait_for(lambda: len(scan_files.history_paths(session.data_folder)) > saved_before, 10,
                    "the scan of 'elsewhere' to be saved in History")

        started = time.monotonic()
        shell_cases.choose_menu_item(app.window(), "Quorvane", "Quit Quorvane")
        status = app.wait_for_exit(12)
        print(f"quit took {time.monotonic() - started:.1f} s", flush=True)
        if status != 0:
            raise CaseFailed(f"Quit ended the application with status {status}:\n{app.log()[-2000:]}")
    finally:
        dead.remove()


CASES = {
    "odd-name-folder": odd_name_folder_across_relaunches,
    "dead-mount-launch": launch_beside_a_dead_mount,
}
