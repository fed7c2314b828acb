"""Reading and driving the accessibility tree through libatspi."""

import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

from .errors import CaseFailed  # noqa: E402

POLL_SECONDS = 0.1
# How long one call on the bus may take. An action that opens a modal loop
# answers only when the loop ends; every wait here polls again anyway.
Atspi.set_timeout(1500, 3000)

# Roles a person operates; each must carry a name a screen reader can speak.
CONTROL_ROLES = frozenset({
    "push button", "toggle button", "check box", "radio button", "combo box",
    "text", "password text", "entry", "spin button", "slider", "dial",
    "menu item", "check menu item", "radio menu item", "page tab", "link",
    "list", "list box", "table", "tree", "tree table", "progress bar",
    "scroll bar", "menu button", "button",
})


def pump_events():
    """Hands the events the bus delivered to their listeners."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


class FocusTracker:
    """The node that last took the keyboard focus. Popup menus are no part of
    the application's tree: a reader meets their items as they take focus."""

    def __init__(self):
        self.focused = None
        self._listener = Atspi.EventListener.new(self._on_focus)
        self._listener.register("object:state-changed:focused")

    def _on_focus(self, event):
        if event.detail1:
            self.focused = event.source

    def close(self):
        self._listener.deregister("object:state-changed:focused")

    def wait_for_focus(self, where, timeout, what):
        return wait_for(lambda: self.focused if self.focused is not None and where(self.focused) else None,
                        timeout, what)

    def walk_menu_to(self, item_name, steps=6):
        """Presses the down arrow until the open popup menu's item of that
        name has the focus; a menu still opening takes the first keys."""
        for _ in range(steps):
            self.focused = None
            press_key(KEY_DOWN)
            try:
                item = self.wait_for_focus(lambda node: role(node).endswith("menu item"), 1, "a menu item")
            except CaseFailed:
                continue
            if name(item) == item_name:
                return item
        raise CaseFailed(f"the down arrow never reached a menu item '{item_name}'")


def wait_for(condition, timeout, what):
    """Polls condition until it returns something truthy; fails naming what."""
    deadline = time.monotonic() + timeout
    while True:
        pump_events()
        try:
            value = condition()
        except GLib.Error:
            value = None
        if value:
            return value
        if time.monotonic() >= deadline:
            raise CaseFailed(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(POLL_SECONDS)


def desktop():
    return Atspi.get_desktop(0)


def name(node):
    try:
        return node.get_name() or ""
    except GLib.Error:
        return ""


def description(node):
    try:
        return node.get_description() or ""
    except GLib.Error:
        return ""


def role(node):
    try:
        return node.get_role_name() or ""
    except GLib.Error:
        return ""


def has_state(node, state):
    try:
        return node.get_state_set().contains(state)
    except GLib.Error:
        return False


def is_showing(node):
    return has_state(node, Atspi.StateType.SHOWING)


def children(node):
    try:
        count = node.get_child_count()
    except GLib.Error:
        return []
    found = []
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
        except GLib.Error:
            continue
        if child is not None:
            found.append(child)
    return found


def walk(root):
    """Every node under root with its path (role, name and place among its
    siblings of each node down to it), depth first, in order."""
    stack = [(root, (describe(root),))]
    while stack:
        node, path = stack.pop()
        yield node, path
        for index, child in reversed(list(enumerate(children(node)))):
            stack.append((child, path + (f"{describe(child)} #{index}",)))


def describe(node):
    return f"{role(node)} '{name(node)}'"


def find_all(root, role_name=None, node_name=None, showing=True, where=None):
    matches = []
    for node, _ in walk(root):
        if role_name is not None and role(node) != role_name:
            continue
        if node_name is not None and name(node) != node_name:
            continue
        if showing and not is_showing(node):
            continue
        if where is not None and not where(node):
            continue
        matches.append(node)
    return matches


def find_first(root, role_name=None, node_name=None, showing=True, where=None):
    matches = find_all(root, role_name, node_name, showing, where)
    return matches[0] if matches else None


def wait_for_node(root, role_name=None, node_name=None, timeout=10, showing=True, where=None):
    what = f"{role_name or 'any role'} named '{node_name}'" if node_name is not None else role_name
    return wait_for(lambda: find_first(root, role_name, node_name, showing, where), timeout, what)


def wait_until_gone(root, role_name=None, node_name=None, timeout=10):
    wait_for(lambda: find_first(root, role_name, node_name) is None, timeout,
             f"{role_name} '{node_name}' to go away")


def action_names(node):
    try:
        count = node.get_n_actions()
        return [node.get_action_name(index) for index in range(count)]
    except GLib.Error:
        return []


def do_named_action(node, wanted):
    """Runs the first action whose name is in wanted. An action that opens a
    modal loop answers only when the loop ends, so a late answer is no error."""
    names = action_names(node)
    for index, action in enumerate(names):
        if action.lower() in wanted:
            try:
                node.do_action(index)
            except GLib.Error as error:
                if "timeout" not in str(error).lower() and "timed out" not in str(error).lower():
                    raise CaseFailed(f"{describe(node)}: action '{action}' failed: {error}")
            return
    raise CaseFailed(f"{describe(node)} offers no action among {sorted(wanted)}; it has {names}")


def press(node):
    do_named_action(node, {"press", "click", "activate", "toggle"})


def text_of(node):
    """The text a reader speaks for a text or label node."""
    try:
        text = node.get_text_iface()
    except (GLib.Error, AttributeError):
        text = None
    if text is not None:
        try:
            return text.get_text(0, text.get_character_count())
        except GLib.Error:
            pass
    return name(node)


def set_text(node, value):
    editable = node.get_editable_text_iface()
    if editable is None:
        raise CaseFailed(f"{describe(node)} is not editable")
    if not editable.set_text_contents(value):
        raise CaseFailed(f"{describe(node)} refused the text '{value}'")


def choose_folder(application, folder, accept_title):
    """Types the folder's path into the open folder chooser (Qt's own
    dialog) and accepts it with the button of that title."""
    chooser = wait_for_node(application, "dialog", timeout=10,
                            where=lambda node: find_first(node, "push button", accept_title) is not None)
    set_text(file_name_field(chooser), folder)
    accept = find_first(chooser, "push button", accept_title)
    wait_for(lambda: has_state(accept, Atspi.StateType.ENABLED), 5, f"the chooser's {accept_title} button to be enabled")
    press(accept)
    wait_for(lambda: not is_showing(chooser), 10, "the folder chooser to close")


def file_name_field(chooser):
    fields = find_all(chooser, "text", where=lambda node: has_state(node, Atspi.StateType.EDITABLE))
    if not fields:
        raise CaseFailed("the folder chooser has no field to type a path into")
    # The chooser's own name field, where it is labelled; else its last field.
    for field in fields:
        if any(word in name(field).lower() for word in ("directory", "name", "folder")):
            return field
    return fields[-1]


def press_key(keysym):
    Atspi.generate_keyboard_event(keysym, None, Atspi.KeySynthType.SYM)


def click_to_activate(window, blank_area):
    """Clicks near the bottom of a node with nothing to click there, as a
    person clicks into a window to type into it, until the window is active."""
    extents = blank_area.get_extents(Atspi.CoordType.SCREEN)
    x = extents.x + extents.width // 2
    y = extents.y + extents.height - 4
    Atspi.generate_mouse_event(x, y, "b1c")
    wait_for(lambda: has_state(window, Atspi.StateType.ACTIVE), 5, f"{describe(window)} to become active")


def press_keys_with(modifiers, keysym):
    """Presses the key while the modifiers (an X modifier mask) are held;
    they are locked around the key and released after it, whatever happens."""
    Atspi.generate_keyboard_event(modifiers, None, Atspi.KeySynthType.LOCKMODIFIERS)
    try:
        press_key(keysym)
    finally:
        Atspi.generate_keyboard_event(modifiers, None, Atspi.KeySynthType.UNLOCKMODIFIERS)


KEY_ESCAPE = 0xFF1B
KEY_TAB = 0xFF09
KEY_SPACE = 0x0020
KEY_UP = 0xFF52
KEY_DOWN = 0xFF54
KEY_LEFT = 0xFF51
KEY_RETURN = 0xFF0D
KEY_1 = 0x0031
KEY_A = 0x0061
MODIFIER_CONTROL = 1 << 2
MODIFIER_ALT = 1 << 3


def dump_tree(root):
    lines = []
    for node, path in walk(root):
        states = []
        for state in (Atspi.StateType.SHOWING, Atspi.StateType.ENABLED, Atspi.StateType.FOCUSED,
                      Atspi.StateType.ACTIVE):
            if has_state(node, state):
                states.append(state.value_nick)
        lines.append("  " * (len(path) - 1) + f"{describe(node)} [{' '.join(states)}]")
    return "\n".join(lines) + "\n"
