"""The application shell: its window, menus, Settings and About."""

from . import accessible as ax
from .errors import CaseFailed

# The menu bar's menus and an item each must hold.
MENU_ITEMS = [
    ("Quorvane", "About Quorvane"),
    ("Quorvane", "Settings…"),
    ("Quorvane", "Quit Quorvane"),
    ("File", "Scan Folder…"),
    ("Edit", "Undo"),
    ("Edit", "Select All"),
    ("View", "Enter Full Screen"),
    ("Go", "Back to Disks and Folders"),
    ("Window", "Minimize"),
    ("Help", "Quorvane Help"),
]


def menu_bar(window):
    return ax.wait_for_node(window, "menu bar", timeout=10)


def menu_titles(window):
    bar = menu_bar(window)
    return [ax.name(item) for item in ax.children(bar) if ax.role(item) == "menu item"]


def menu_item(window, menu, item):
    """The item of a menu bar menu, whether or not the menu is open."""
    bar = menu_bar(window)
    for title in ax.children(bar):
        if ax.name(title) != menu:
            continue
        found = ax.find_first(title, node_name=item, showing=False,
                              where=lambda node: ax.role(node).endswith("menu item"))
        if found is not None:
            return found
    return None


def choose_menu_item(window, menu, item):
    found = menu_item(window, menu, item)
    if found is None:
        raise CaseFailed(f"the menu bar has no item {menu} › {item}")
    ax.press(found)


def open_settings(app):
    window = app.window()
    choose_menu_item(window, "Quorvane", "Settings…")
    return ax.wait_for_node(app.node(), "dialog", "Settings", timeout=10)


def open_about(app):
    window = app.window()
    choose_menu_item(window, "Quorvane", "About Quorvane")
    return ax.wait_for_node(app.node(), "dialog", "About Quorvane", timeout=10)


def unnamed_controls(root):
    """Controls without a name, each by its path of roles and names: those
    showing, and the items of menus whether open or not."""
    offenders = []
    for node, path in ax.walk(root):
        kind = ax.role(node)
        if kind not in ax.CONTROL_ROLES or ax.name(node).strip():
            continue
        if ax.is_showing(node) or kind.endswith("menu item"):
            offenders.append(" › ".join(path))
    return offenders


def each_tab_shown(dialog):
    """Selects every tab of the dialog in turn, yielding after each."""
    tabs = ax.find_all(dialog, "page tab")
    if not tabs:
        yield None
        return
    for tab in tabs:
        if ax.action_names(tab):
            ax.press(tab)
        else:
            select_tab(tab)
        ax.wait_for(lambda: is_current_tab(tab), 5, f"tab '{ax.name(tab)}' to be the current one")
        yield tab


def is_current_tab(tab):
    # Qt marks the current tab as focused, other toolkits as selected.
    return ax.has_state(tab, ax.Atspi.StateType.SELECTED) or ax.has_state(tab, ax.Atspi.StateType.FOCUSED)


def select_tab(tab):
    parent = tab.get_parent()
    selection = parent.get_selection_iface() if parent is not None else None
    if selection is None:
        raise CaseFailed(f"{ax.describe(tab)} can be neither pressed nor selected")
    selection.select_child(tab.get_index_in_parent())


def quorvane_windows():
    return [node for application in ax.children(ax.desktop()) for node in ax.find_all(application, "frame", "Quorvane")]


# MARK: Cases

def window_appears(session):
    """The window titled "Quorvane" shows, with the menus a person looks
    for, and Quit ends it."""
    app = session.launch()
    window = app.window()
    if not ax.is_showing(window):
        raise CaseFailed("the window titled 'Quorvane' is not showing")
    titles = menu_titles(window)
    missing = [f"{menu} › {item}" for menu, item in MENU_ITEMS if menu_item(window, menu, item) is None]
    if missing:
        raise CaseFailed(f"menu items missing: {missing}; the menus are {titles}")
    quit_from_menu(app)


def quit_from_menu(app):
    """Quit Quorvane ends the process cleanly."""
    choose_menu_item(app.window(), "Quorvane", "Quit Quorvane")
    status = app.wait_for_exit()
    if status != 0:
        raise CaseFailed(f"Quit Quorvane ended the application with status {status}:\n{app.log()[-2000:]}")


def every_control_named(session):
    """The window, every tab of Settings and About: no control without a name."""
    app = session.launch()
    offenders = unnamed_controls(app.window())
    settings = open_settings(app)
    for tab in each_tab_shown(settings):
        offenders += unnamed_controls(settings)
    ax.press_key(ax.KEY_ESCAPE)
    ax.wait_until_gone(app.node(), "dialog", "Settings")
    about = open_about(app)
    offenders += unnamed_controls(about)
    unique = sorted(set(offenders))
    if unique:
        raise CaseFailed("controls without an accessible name:\n  " + "\n  ".join(unique))


def settings_opens_and_escape_closes(session):
    app = session.launch()
    settings = open_settings(app)
    titles = [ax.name(tab) for tab in ax.find_all(settings, "page tab")]
    if titles != ["Disk Access", "Settings", "Exclusions"]:
        raise CaseFailed(f"the Settings tabs are {titles}")
    ax.wait_for_node(settings, "push button", "Done", timeout=5)
    # Choosing Settings again brings the open sheet forward, never a second
    # one: Escape, which comes after, leaves no Settings sheet behind.
    choose_menu_item(app.window(), "Quorvane", "Settings…")
    ax.press_key(ax.KEY_ESCAPE)
    ax.wait_until_gone(app.node(), "dialog", "Settings")
    # Closed, not merely hidden behind: the menu opens it again, once.
    open_settings(app)
    shown = len(ax.find_all(app.node(), "dialog", "Settings"))
    if shown != 1:
        raise CaseFailed(f"{shown} Settings sheets show after choosing Settings twice, Escape and Settings again")


def about_shows_name_and_version(session):
    app = session.launch()
    about = open_about(app)
    labels = [ax.text_of(label) for label in ax.find_all(about, "label")]
    if "Quorvane" not in labels or not any(text.startswith("Version ") for text in labels):
        raise CaseFailed(f"About shows {labels}")
    ax.press(ax.wait_for_node(about, "push button", "Close", timeout=5))
    ax.wait_until_gone(app.node(), "dialog", "About Quorvane")


def second_launch_hands_over(session):
    """A second launch asks the running one to come forward and exits 0;
    the running one keeps its one window and goes on answering."""
    first = session.launch()
    first.window()
    second = session.launch()
    # Watched while the second runs: it must never show a window of its own.
    def second_has_ended():
        if len(quorvane_windows()) > 1:
            raise CaseFailed("the second launch shows a window of its own")
        return second.process.poll() is not None

    ax.wait_for(second_has_ended, 15, "the second launch to exit")
    status = second.process.returncode
    if status != 0:
        raise CaseFailed(f"the second launch exited with status {status}:\n{second.log()}")
    if first.process.poll() is not None:
        raise CaseFailed(f"the first instance exited with status {first.process.returncode}")
    if len(quorvane_windows()) != 1:
        raise CaseFailed(f"{len(quorvane_windows())} windows titled 'Quorvane' show after the second launch")
    open_settings(first)


def help_alert_answers(session):
    """Help shows its alert in a modal loop; its OK ends the loop and the
    application answers again."""
    app = session.launch()
    choose_menu_item(app.window(), "Help", "Quorvane Help")
    alert = ax.wait_for_node(app.node(), where=lambda node: ax.role(node) in ("dialog", "alert")
                             and ax.find_first(node, "label", "Quorvane Help") is not None, timeout=10)
    ax.press(ax.wait_for_node(alert, "push button", "OK", timeout=5))
    ax.wait_for(lambda: ax.find_first(app.node(), "label", "Quorvane Help") is None, 10, "the Help alert to close")
    open_settings(app)


def show_tab(dialog, title):
    tab = ax.wait_for_node(dialog, "page tab", title, timeout=5)
    ax.press(tab)
    ax.wait_for(lambda: is_current_tab(tab), 5, f"tab '{title}' to be the current one")


def listed(settings, table_name):
    table = ax.wait_for_node(settings, "table", table_name, timeout=5)
    return [ax.name(cell) for cell in ax.find_all(table, "table cell", showing=False)]


def listed_patterns(settings):
    return listed(settings, "Excluded File Patterns")


def listed_folders(settings):
    return listed(settings, "Excluded Folders")


def exclusions_kept(session):
    """A folder picked in the chooser of "Add Folder…" and a pattern typed
    into the alert of "Add Pattern…" are listed at once and again after the
    application quits and starts anew."""
    pattern = "*.iso"
    folder = session.scratch("Excluded ünïcode folder")
    app = session.launch()
    settings = open_settings(app)
    show_tab(settings, "Exclusions")
    ax.press(ax.wait_for_node(settings, "push button", "Add Folder…", timeout=5))
    ax.choose_folder(app.node(), folder, "Exclude")
    ax.wait_for(lambda: folder in listed_folders(settings), 5,
                f"'{folder}' in the folder list, not {listed_folders(settings)}")
    ax.press(ax.wait_for_node(settings, "push button", "Add Pattern…", timeout=5))
    alert = ax.wait_for_node(app.node(), where=lambda node: ax.role(node) in ("dialog", "alert")
                             and ax.find_first(node, "label", "Add File Pattern") is not None, timeout=10)
    offenders = unnamed_controls(alert)
    if offenders:
        raise CaseFailed("controls without an accessible name:\n  " + "\n  ".join(offenders))
    field = ax.wait_for_node(alert, "text", timeout=5, where=lambda node: ax.has_state(node, ax.Atspi.StateType.EDITABLE))
    ax.set_text(field, pattern)
    ax.press(ax.wait_for_node(alert, "push button", "Add", timeout=5))
    ax.wait_for(lambda: pattern in listed_patterns(settings), 5, f"'{pattern}' in the pattern list")
    ax.press(ax.wait_for_node(settings, "push button", "Done", timeout=5))
    ax.wait_until_gone(app.node(), "dialog", "Settings")
    quit_from_menu(app)

    relaunched = session.launch()
    settings = open_settings(relaunched)
    show_tab(settings, "Exclusions")
    ax.wait_for(lambda: listed_patterns(settings) == [pattern] and listed_folders(settings) == [folder], 5,
                f"after a new launch the lists to be ['{pattern}'] and ['{folder}'], "
                f"not {listed_patterns(settings)} and {listed_folders(settings)}")


CASES = {
    "window": window_appears,
    "control-names": every_control_named,
    "settings": settings_opens_and_escape_closes,
    "about": about_shows_name_and_version,
    "second-launch": second_launch_hands_over,
    "help": help_alert_answers,
    "exclusions": exclusions_kept,
}
