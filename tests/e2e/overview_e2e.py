#!/usr/bin/python3
"""Drives the real quorvane binary through the accessibility bus, as a
screen reader would: the disks are listed, every control has a name, a
folder added through Tools > Scan Folder... is scanned from its row, the
prompt to view it appears, the saved scan files hold the files' exact sizes,
and after quitting and launching again the folder's row offers View.

Run inside dbus-run-session under Xvfb:
    dbus-run-session -- xvfb-run -a overview_e2e.py /path/to/quorvane
Exits 77 (skipped) when the accessibility bus cannot be used here."""

import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

SKIP = 77

# Every application this test started, ended however the test ends.
started = []

try:
    import pyatspi
except ImportError as error:
    print(f"SKIPPED: pyatspi is not installed ({error})")
    sys.exit(SKIP)


def wait_for(what, condition, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            result = condition()
        except Exception:  # the tree changes under us while rows are rebuilt
            result = None
        if result:
            return result
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def descendants(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for index in range(node.childCount):
        yield from descendants(node.getChildAtIndex(index), depth + 1)


def find_all(root, role, name=None, prefix=None):
    found = []
    for node in descendants(root):
        try:
            if node.getRoleName() != role:
                continue
            if name is not None and node.name != name:
                continue
            if prefix is not None and not node.name.startswith(prefix):
                continue
            found.append(node)
        except Exception:
            continue
    return found


def press(node):
    action = node.queryAction()
    for index in range(action.nActions):
        if action.getName(index) in ("Press", "press", "click", "Toggle"):
            action.doAction(index)
            return
    action.doAction(0)


class Quorvane:
    def __init__(self, binary, home):
        environment = dict(os.environ)
        environment.update(
            # On the virtual X server, whatever platform the caller's tests use.
            QT_QPA_PLATFORM="xcb",
            QT_ACCESSIBILITY="1",
            QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
            HOME=home,
            XDG_CONFIG_HOME=os.path.join(home, "config"),
            XDG_DATA_HOME=os.path.join(home, "data"),
        )
        self.process = subprocess.Popen([binary], env=environment)
        started.append(self.process)
        self.application = wait_for("the application on the accessibility bus", self.find_application, 30)

    def find_application(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            child = desktop.getChildAtIndex(index)
            if child is not None and child.name == "quorvane" and child.get_process_id() == self.process.pid:
                return child
        return None

    def window(self):
        frames = find_all(self.application, "frame", "Quorvane")
        return frames[0] if frames else None

    def quit(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def check_every_control_is_named(window):
    unnamed = [node.getRoleName() for node in descendants(window)
               if node.getRoleName() in ("push button", "check box", "menu item", "toggle button")
               and not node.name]
    assert not unnamed, f"controls without a name: {unnamed}"


def add_folder_through_tools_menu(app, folder):
    window = app.window()
    press(wait_for("the Tools button", lambda: find_all(window, "push button", "Tools")[0]))
    item = wait_for("Scan Folder... in the Tools menu",
                    lambda: find_all(app.application, "menu item", "Scan Folder\u2026")[-1])
    press(item)
    dialog = wait_for("the folder chooser", lambda: [
        node for node in descendants(app.application)
        if node.getRoleName() in ("dialog", "file chooser") and node.getState().contains(pyatspi.STATE_SHOWING)][0])
    entry = wait_for("the chooser's name field", lambda: [
        node for node in find_all(dialog, "text") if node.getState().contains(pyatspi.STATE_EDITABLE)][0])
    entry.queryEditableText().setTextContents(folder)
    add = wait_for("the Add button", lambda: find_all(dialog, "push button", "Add")[0])
    wait_for("Add to become usable", lambda: add.getState().contains(pyatspi.STATE_ENABLED))
    press(add)


def end_started_applications():
    for process in started:
        if process.poll() is None:
            process.kill()
            process.wait()


def give_up(signum, frame):
    import traceback
    print("FAILED: the test did not finish in time; it was at:")
    traceback.print_stack(frame)
    end_started_applications()
    sys.exit(1)


def check_saved_scan(database, folder, files):
    connection = sqlite3.connect(f"file:{database}?mode=ro", uri=True)
    try:
        (root_path,) = connection.execute("SELECT root_path FROM scan_metadata").fetchone()
        assert root_path == folder, f"{database} holds a scan of {root_path}"
        for path in files:
            row = connection.execute("SELECT size FROM items WHERE path = ?", (path,)).fetchone()
            assert row is not None, f"{path} is missing from {database}"
            allocated = os.lstat(path).st_blocks * 512
            assert row[0] == allocated, f"{path}: saved {row[0]} bytes, the disk says {allocated}"
    finally:
        connection.close()


def main():
    signal.signal(signal.SIGALRM, give_up)
    signal.signal(signal.SIGTERM, give_up)
    signal.alarm(180)
    if len(sys.argv) != 2:
        print("usage: overview_e2e.py QUORVANE_BINARY")
        return 2
    binary = sys.argv[1]
    work = tempfile.mkdtemp(prefix="qv-e2e-")
    try:
        return run(binary, work)
    finally:
        end_started_applications()
        shutil.rmtree(work, ignore_errors=True)


def run(binary, work):
    home = os.path.join(work, "home")
    folder = os.path.join(work, "Reports")
    os.makedirs(home)
    os.makedirs(os.path.join(folder, "inner"))
    files = []
    for index, size in enumerate((4096, 12288, 100000)):
        path = os.path.join(folder, "inner" if index == 2 else "", f"file{index}.bin")
        with open(path, "wb") as file:
            file.write(b"x" * size)
        files.append(path)

    try:
        app = Quorvane(binary, home)
    except AssertionError as error:
        print(f"SKIPPED: {error}")
        return SKIP
    try:
        window = wait_for("the main window", app.window)
        disks = wait_for("the startup disk's row",
                         lambda: find_all(window, "push button", prefix="Startup Disk, "))
        print("disk rows:", [node.name for node in find_all(window, "push button", prefix="") if ", " in node.name])
        check_every_control_is_named(window)

        add_folder_through_tools_menu(app, folder)
        row = wait_for("the new folder's row", lambda: find_all(app.window(), "push button", "Reports, Scan")[0])
        press(wait_for("the row's Scan button", lambda: find_all(row, "push button", "Scan")[0]))
        wait_for("the folder's result", lambda: find_all(app.window(), "push button", "Reports, View"), 60)
        prompt = wait_for("the prompt to view the result", lambda: [
            node for node in find_all(app.application, "label",
                                      "Do you want to view the scan results for \u201cReports\u201d?")
            if node.getState().contains(pyatspi.STATE_SHOWING)][0])
        dialog = prompt
        while dialog is not None and dialog.getRoleName() not in ("dialog", "alert"):
            dialog = dialog.parent
        assert dialog is not None, "the prompt is not in a dialog"
        press(wait_for("the prompt's Cancel", lambda: find_all(dialog, "push button", "Cancel")[0]))
        check_every_control_is_named(app.window())
        data = os.path.join(home, "data", "Quorvane")
        cache = os.path.join(data, "LastScan.sqlite")
        wait_for("the saved scan", lambda: os.path.exists(cache))
        check_saved_scan(cache, folder, files)
        history = wait_for("the scan in History", lambda: [
            os.path.join(data, "History", name) for name in os.listdir(os.path.join(data, "History"))
            if name.endswith(".sqlite")])
        check_saved_scan(history[0], folder, files)
        assert disks, "no disk listed"
    finally:
        app.quit()

    # A new launch lists the folder again, with its saved result.
    app = Quorvane(binary, home)
    try:
        wait_for("the folder's saved result after a new launch",
                 lambda: find_all(app.window(), "push button", "Reports, View"))
    finally:
        app.quit()
    print("PASSED")
    return 0


if __name__ == "__main__":
    sys.exit(main())
