"""The browser: a scanned folder's list, entering a folder from it, going
back, opening a folder from its breadcrumb with the keyboard, and
returning to the overview."""

import os

from . import accessible as ax
from . import overview_cases as overview
from . import shell_cases
from .errors import CaseFailed

# Each entry is a file of that many bytes; folders are the names with a "/"
# in them. Sizes differ enough that no two rows tie.
SAMPLE_FILES = {
    "Fotos ñ/beach.jpg": 600_000,
    "Fotos ñ/Trips/map.png": 300_000,
    "Music/song.ogg": 200_000,
    "notes.txt": 90_000,
}
ROOT_CHILDREN = {"Fotos ñ", "Music", "notes.txt"}
ENTERED_FOLDER = "Fotos ñ"
ENTERED_CHILDREN = {"beach.jpg", "Trips"}
LIST_NAME = "Items"
# A list row's name cell reads "MARKER  NAME".
NAME_SEPARATOR = "  "


def write_files(root, contents):
    """Writes each relative path of `contents` below `root` with its bytes,
    or with that many random bytes where it maps to a number."""
    for relative, content in contents.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as stream:
            stream.write(os.urandom(content) if isinstance(content, int) else content)


def make_browse_tree(root):
    write_files(root, SAMPLE_FILES)


def item_list(window):
    return ax.wait_for_node(window, "table", LIST_NAME, timeout=10)


def listed_names(table):
    """Row number -> the item name each row of the list shows."""
    names = {}
    for row in range(table.get_n_rows()):
        cell = table.get_accessible_at(row, 0)
        text = ax.text_of(cell) if cell is not None else ""
        _, separator, shown = text.partition(NAME_SEPARATOR)
        if separator and shown:
            names[row] = shown
    return names


def wait_for_listing(window, expected, what):
    """The list shows exactly the expected names; returns row -> name."""
    last = {}

    def shows_expected():
        nonlocal last
        last = listed_names(item_list(window))
        return last if sorted(last.values()) == sorted(expected) else None

    try:
        return ax.wait_for(shows_expected, 10, what)
    except CaseFailed as error:
        raise CaseFailed(f"{error}; the list shows {sorted(last.values())}, expected {sorted(expected)}")


def select_row(table, row):
    """Selects the row as a reader's user does: through the list's own
    selection, which enters no folder (a click or Return does; see
    click_row and browse_with_the_keyboard)."""
    if not table.add_row_selection(row):
        raise CaseFailed(f"the list refused to select row {row}")


def click_row(table, row):
    """Clicks the row's name, as a person enters a folder from the list."""
    cell = table.get_accessible_at(row, 0)
    if cell is None:
        raise CaseFailed(f"the list has no row {row} to click")
    extents = cell.get_extents(ax.Atspi.CoordType.SCREEN)
    ax.Atspi.generate_mouse_event(extents.x + min(40, extents.width // 2), extents.y + extents.height // 2, "b1c")


def select_with_arrows(window, name):
    """Selects the row `name` of the list (which has the keys) with the
    arrow keys, which enter no folder: down through the rows, then up."""
    rows = len(listed_names(item_list(window)))
    for key in [ax.KEY_DOWN] * rows + [ax.KEY_UP] * rows:
        if selected_names(window) == [name]:
            return
        before = selected_names(window)
        ax.press_key(key)
        try:
            ax.wait_for(lambda: selected_names(window) != before or None, 2, "the selection to move")
        except CaseFailed:
            pass  # the last row already, going down
    if selected_names(window) != [name]:
        raise CaseFailed(f"the arrow keys never selected '{name}'")


def scan_browse_tree(session):
    """Makes the browse tree, adds it through Tools › "Scan Folder…", scans
    it from its row and gives the application, its window and the prompt
    shown once the scan ends."""
    folder = session.scratch(overview.FOLDER_NAME)
    make_browse_tree(folder)
    app = session.launch()
    window = app.window()
    overview.require_rows(window)
    overview.add_folder(app, folder)
    ax.press(overview.button_of_row_named(window, overview.FOLDER_NAME, "Scan", "Scan", 10))
    return app, window, overview.wait_for_completion_prompt(session, app, window)


def scan_and_view(session, make_tree, honour_file_modes=False):
    """Makes a tree with `make_tree(folder)`, adds it through Tools › "Scan
    Folder…", scans it from its row and answers Yes to the prompt; gives the
    application, its window and what `make_tree` returned."""
    folder = session.scratch(overview.FOLDER_NAME)
    made = make_tree(folder)
    app = session.launch(honour_file_modes=honour_file_modes)
    window = app.window()
    overview.require_rows(window)
    overview.add_folder(app, folder)
    ax.press(overview.button_of_row_named(window, overview.FOLDER_NAME, "Scan", "Scan", 10))
    prompt = overview.wait_for_completion_prompt(session, app, window)
    ax.press(ax.wait_for_node(prompt, "push button", "Yes", timeout=5))
    return app, window, made


def choose_tools_entry(window, entry, steps=16):
    """Opens the browser's Tools menu from its Tools button and chooses
    `entry`, walked to with the arrow keys as a keyboard user does (the
    menu's items are met as they take the focus)."""
    focus = ax.FocusTracker()
    try:
        ax.press(ax.wait_for_node(window, "push button", "Tools", timeout=10))
        focus.walk_menu_to(entry, steps)
    finally:
        focus.close()
    ax.press_key(ax.KEY_RETURN)


def browse_scanned_folder(session):
    """After a folder scan, answering Yes to its prompt opens the browser on
    the folder; a click on a
    folder row enters it, Alt+Left returns to the parent's list and Ctrl+1
    to the overview's rows."""
    app, window, sheet = scan_browse_tree(session)
    ax.press(ax.wait_for_node(sheet, "push button", "Yes", timeout=5))

    root_rows = wait_for_listing(window, ROOT_CHILDREN, f"the list of '{overview.FOLDER_NAME}'")
    # With no window manager to hand the focus back after the folder chooser
    # closes, the window takes the keys only once clicked into.
    ax.click_to_activate(window, item_list(window))
    entered_row = next(row for row, name in root_rows.items() if name == ENTERED_FOLDER)
    click_row(item_list(window), entered_row)
    wait_for_listing(window, ENTERED_CHILDREN, f"the list of '{ENTERED_FOLDER}' after a click on its row")

    ax.press_keys_with(ax.MODIFIER_ALT, ax.KEY_LEFT)
    wait_for_listing(window, ROOT_CHILDREN, f"the list of '{overview.FOLDER_NAME}' after Alt+Left")

    ax.press_keys_with(ax.MODIFIER_CONTROL, ax.KEY_1)
    ax.wait_for(lambda: overview.find_scanned_row(window), 10,
                f"the overview row '{overview.FOLDER_NAME}, View' after Ctrl+1")
    ax.wait_for(lambda: ax.find_first(window, "table", LIST_NAME) is None, 5, "the browser's list to hide")


# Presses of Tab that may pass before a wanted control has the focus.
TAB_STEPS = 40
# The browser's controls a keyboard user reaches with Tab from its list, in
# order, once a folder below the scanned one is open (Forward is disabled).
BROWSER_TAB_ORDER = ["Expand collector", "Tools", "Tools menu", "Back", "Disks and Folders",
                     overview.FOLDER_NAME, ENTERED_FOLDER, LIST_NAME]


def tab_to(focus, where, what, steps=TAB_STEPS):
    """Presses Tab until the node the focus lands on satisfies `where`."""
    for _ in range(steps):
        focus.focused = None
        ax.press_key(ax.KEY_TAB)
        try:
            node = focus.wait_for_focus(lambda node: True, 1, "the focus to move")
        except CaseFailed:
            continue
        if where(node):
            return node
    raise CaseFailed(f"Tab never reached {what}")


def focused_control_name(node):
    """The control a focus event names: a cell of the list stands for the list."""
    if ax.role(node) in ("table cell", "cell"):
        parent = node.get_parent()
        return ax.name(parent) if parent is not None else ""
    return ax.name(node)


def selected_names(window):
    table = item_list(window)
    names = listed_names(table)
    return sorted(name for row, name in names.items() if table.is_row_selected(row))


def browse_with_the_keyboard(session):
    """After a folder was scanned, the next launch is driven by the keyboard
    alone: Tab to the folder's View button and Space open the browser; the
    arrow keys move the list's selection without entering a folder; Return
    enters the one selected; Tab reaches every control of the browser in
    reading order; Space on Back returns to the scanned folder."""
    app, window, sheet = scan_browse_tree(session)
    ax.press(ax.wait_for_node(sheet, "push button", "Cancel", timeout=5))
    ax.wait_for(lambda: overview.find_scanned_row(window), 10, f"the overview row '{overview.FOLDER_NAME}, View'")
    shell_cases.quit_from_menu(app)

    app = session.launch()
    window = app.window()
    ax.wait_for(lambda: ax.has_state(window, ax.Atspi.StateType.ACTIVE), 10, "the window to become active")
    focus = ax.FocusTracker()
    try:
        ax.wait_for(lambda: overview.find_scanned_row(window), 10, f"the overview row '{overview.FOLDER_NAME}, View'")
        tab_to(focus, lambda node: ax.name(node) == "View" and ax.role(node) == "push button",
               f"the View button of '{overview.FOLDER_NAME}'")
        ax.press_key(ax.KEY_SPACE)
        root_rows = wait_for_listing(window, ROOT_CHILDREN, f"the list of '{overview.FOLDER_NAME}' after View")
        entered_row = next(row for row, name in root_rows.items() if name == ENTERED_FOLDER)
        ax.wait_for(lambda: focus.focused is not None and focused_control_name(focus.focused) == LIST_NAME, 5,
                    "the list to take the keys")

        # The arrows walk the rows and select them, entering none: down to
        # the row below the folder, then up onto the folder.
        below = root_rows[entered_row + 1]
        for _ in range(len(root_rows)):
            ax.press_key(ax.KEY_DOWN)
            if ax.wait_for(lambda: selected_names(window), 5, "a row selected by the down arrow") == [below]:
                break
        else:
            raise CaseFailed(f"the down arrow never selected '{below}'")
        ax.press_key(ax.KEY_UP)
        ax.wait_for(lambda: selected_names(window) == [ENTERED_FOLDER], 5,
                    f"'{ENTERED_FOLDER}' to be selected by the up arrow")
        # Once a later key has moved the selection, anything the up arrow
        # did on the folder would show.
        ax.press_key(ax.KEY_DOWN)
        ax.wait_for(lambda: selected_names(window) == [below], 5, f"'{below}' to be selected by the down arrow")
        if sorted(listed_names(item_list(window)).values()) != sorted(ROOT_CHILDREN):
            raise CaseFailed("the arrow keys entered a folder")
        ax.press_key(ax.KEY_UP)
        ax.wait_for(lambda: selected_names(window) == [ENTERED_FOLDER], 5,
                    f"'{ENTERED_FOLDER}' to be selected by the up arrow")
        ax.press_key(ax.KEY_RETURN)
        wait_for_listing(window, ENTERED_CHILDREN, f"the list of '{ENTERED_FOLDER}' after Return")

        reached = []
        for _ in range(len(BROWSER_TAB_ORDER)):
            focus.focused = None
            ax.press_key(ax.KEY_TAB)
            node = focus.wait_for_focus(lambda node: True, 3, "the focus to move on Tab")
            reached.append(focused_control_name(node))
        if reached != BROWSER_TAB_ORDER:
            raise CaseFailed(f"Tab reached {reached}, expected {BROWSER_TAB_ORDER}")

        tab_to(focus, lambda node: ax.name(node) == "Back", "Back")
        ax.press_key(ax.KEY_SPACE)
        wait_for_listing(window, ROOT_CHILDREN, f"the list of '{overview.FOLDER_NAME}' after Back")
    finally:
        focus.close()


def breadcrumb_keys_open_folder(session):
    """A breadcrumb reached with Tab opens its folder with Return, as it
    does with Space: from the entered folder, the scanned folder's
    breadcrumb brings its list back."""
    app, window, _ = scan_and_view(session, make_browse_tree)
    wait_for_listing(window, ROOT_CHILDREN, f"the list of '{overview.FOLDER_NAME}'")
    ax.click_to_activate(window, item_list(window))
    focus = ax.FocusTracker()
    try:
        for key, key_name in ((ax.KEY_RETURN, "Return"), (ax.KEY_SPACE, "Space")):
            root_rows = wait_for_listing(window, ROOT_CHILDREN, f"the list of '{overview.FOLDER_NAME}'")
            click_row(item_list(window), next(row for row, name in root_rows.items() if name == ENTERED_FOLDER))
            wait_for_listing(window, ENTERED_CHILDREN, f"the list of '{ENTERED_FOLDER}' after a click on its row")
            tab_to(focus, lambda node: ax.role(node) == "push button" and ax.name(node) == overview.FOLDER_NAME,
                   f"the breadcrumb '{overview.FOLDER_NAME}'")
            ax.press_key(key)
            wait_for_listing(window, ROOT_CHILDREN,
                             f"the list of '{overview.FOLDER_NAME}' after {key_name} on its breadcrumb")
    finally:
        focus.close()


MENU_STEPS = 10


def focused_menu_item_names(focus, steps=MENU_STEPS):
    """The names of the open popup menu's items, each read as the down arrow
    gives it the focus, until the focus comes round to the first again."""
    names = []
    for _ in range(steps):
        focus.focused = None
        ax.press_key(ax.KEY_DOWN)
        try:
            item = focus.wait_for_focus(lambda node: ax.role(node).endswith("menu item"), 1, "a menu item")
        except CaseFailed:
            continue
        if names and ax.name(item) == names[0]:
            break
        names.append(ax.name(item))
    return names


def row_menu_names(window, row):
    """Opens the row's "Row actions" menu and reads its items' names."""
    focus = ax.FocusTracker()
    try:
        ax.press(ax.wait_for_node(row, "push button", "Row actions", timeout=5))
        names = focused_menu_item_names(focus)
    finally:
        focus.close()
    ax.press_key(ax.KEY_ESCAPE)
    return names


def scan_history_sheet(app, window):
    """Tools › "Scan History…", once its sheet shows."""
    focus = ax.FocusTracker()
    try:
        ax.press(overview.tools_button(window))
        focus.walk_menu_to("Scan History…")
    finally:
        focus.close()
    ax.press_key(ax.KEY_RETURN)
    return ax.wait_for_node(app.node(), where=lambda node: ax.role(node) in ("dialog", "alert", "frame")
                            and ax.name(node) == "Scan History", timeout=10)


def scanned_folder_controls_named(session):
    """Once a folder is scanned: the results prompt, the browser with its
    breadcrumbs and history buttons, the folder's row and its menu, and the
    Scan History sheet have no control without a name."""
    app, window, sheet = scan_browse_tree(session)
    offenders = shell_cases.unnamed_controls(sheet)
    ax.press(ax.wait_for_node(sheet, "push button", "Yes", timeout=5))
    wait_for_listing(window, ROOT_CHILDREN, f"the list of '{overview.FOLDER_NAME}'")
    ax.click_to_activate(window, item_list(window))
    offenders += shell_cases.unnamed_controls(window)

    ax.press_keys_with(ax.MODIFIER_CONTROL, ax.KEY_1)
    row = ax.wait_for(lambda: overview.find_scanned_row(window), 10,
                      f"the overview row '{overview.FOLDER_NAME}, View' after Ctrl+1")
    offenders += shell_cases.unnamed_controls(window)

    names = row_menu_names(window, row)
    for wanted in ("Rescan", "Show in File Manager", "Get Info", "Remove"):
        if wanted not in names:
            raise CaseFailed(f"the row's menu has no item '{wanted}' among {names}")
    offenders += [f"row menu item {index + 1} of {names}" for index, shown in enumerate(names) if not shown.strip()]

    history = scan_history_sheet(app, window)
    offenders += shell_cases.unnamed_controls(history)
    unique = sorted(set(offenders))
    if unique:
        raise CaseFailed("controls without an accessible name:\n  " + "\n  ".join(unique))


def star_from_row_menu(session):
    """The row menu's "Star “NAME”" fills the row's star; the star button
    then takes it away again; Tab reaches the star and Space fills it."""
    folder = session.scratch(overview.FOLDER_NAME)
    make_browse_tree(folder)

    app = session.launch()
    window = app.window()
    overview.require_rows(window)
    overview.add_folder(app, folder)
    row = overview.row_named(window, overview.FOLDER_NAME, "Scan", 10)
    ax.wait_for_node(row, "push button", "Star folder", timeout=5)

    focus = ax.FocusTracker()
    try:
        ax.press(ax.wait_for_node(row, "push button", "Row actions", timeout=5))
        focus.walk_menu_to(f"Star “{overview.FOLDER_NAME}”")
    finally:
        focus.close()
    ax.press_key(ax.KEY_RETURN)

    # The menu closing makes the window active again, which brings the rows
    # up to date: the star pressed now is the same one, and one press does.
    ax.press(overview.button_of_row_named(window, overview.FOLDER_NAME, "Scan", "Unstar folder", 10))
    overview.button_of_row_named(window, overview.FOLDER_NAME, "Scan", "Star folder", 10)

    ax.click_to_activate(window, window)
    focus = ax.FocusTracker()
    try:
        tab_to(focus, lambda node: ax.role(node) == "push button" and ax.name(node) == "Star folder",
               "the row's star")
        ax.press_key(ax.KEY_SPACE)
    finally:
        focus.close()
    overview.button_of_row_named(window, overview.FOLDER_NAME, "Scan", "Unstar folder", 10)


CASES = {
    "browse": browse_scanned_folder,
    "browse-keyboard": browse_with_the_keyboard,
    "browse-breadcrumb-return": breadcrumb_keys_open_folder,
    "row-star": star_from_row_menu,
    "scanned-control-names": scanned_folder_controls_named,
}
