"""Pop-up menus on the accessibility bus: while the browser's Tools menu or
an overview row's menu is open, a reader walking the application's tree
finds it with its items, as it finds the menu bar's menus; once closed, it
is gone from the tree."""

from . import accessible as ax
from . import browse_cases as browse
from . import overview_cases as overview
from .errors import CaseFailed

MENU_ROLES = ("popup menu", "menu")


def is_menu_named(node, menu_name):
    return ax.role(node) in MENU_ROLES and ax.name(node) == menu_name


def menu_in_tree(app, opener, menu_name, wanted_items):
    """Presses `opener`, then finds the open menu `menu_name` by walking the
    application's tree (not by following the focus) and checks that it
    holds each of `wanted_items`; closes it with Escape."""
    ax.press(opener)
    try:
        menu = ax.wait_for_node(app.node(), where=lambda node: is_menu_named(node, menu_name), timeout=10)
    except CaseFailed:
        raise CaseFailed(f"the open menu '{menu_name}' is nowhere in the application's accessibility tree")
    items = [ax.name(node) for node in ax.find_all(menu, where=lambda node: ax.role(node).endswith("menu item"))]
    missing = [item for item in wanted_items if item not in items]
    if missing:
        raise CaseFailed(f"the menu '{menu_name}' in the tree lacks {missing}; it holds {items}")
    ax.press_key(ax.KEY_ESCAPE)
    ax.wait_for(lambda: ax.find_first(app.node(), where=lambda node: is_menu_named(node, menu_name)) is None, 10,
                f"the menu '{menu_name}' to leave the tree once closed")


def pop_up_menus_in_tree(session):
    app, window, _ = browse.scan_and_view(session, browse.make_browse_tree)
    browse.wait_for_listing(window, browse.ROOT_CHILDREN, f"the list of '{overview.FOLDER_NAME}'")
    ax.click_to_activate(window, browse.item_list(window))
    menu_in_tree(app, ax.wait_for_node(window, "push button", "Tools", timeout=10), "Tools",
                 ["Find Big Files", "Scan History", "Export Summary Report"])

    ax.press_keys_with(ax.MODIFIER_CONTROL, ax.KEY_1)
    row = ax.wait_for(lambda: overview.find_scanned_row(window), 10,
                      f"the overview row '{overview.FOLDER_NAME}, View' after Ctrl+1")
    menu_in_tree(app, ax.wait_for_node(row, "push button", "Row actions", timeout=5), "Row actions",
                 ["Rescan", "Get Info", "Remove"])


CASES = {
    "pop-up-menus": pop_up_menus_in_tree,
}
