"""One private desktop per case: a temporary home, the application's
processes and what is kept of them when a case fails."""

import os
import shutil
import signal
import subprocess
import time

from . import accessible as ax
from .errors import CaseFailed, CaseSkipped

LAUNCH_TIMEOUT = 20
EXIT_TIMEOUT = 15


def private_environment(root, display):
    """The environment every process of a case runs in: its own home, data,
    settings and runtime folders, the X server of the case, and Qt's
    accessibility bridge switched on."""
    environment = dict(os.environ)
    for variable in ("QT_QPA_PLATFORM", "NO_AT_BRIDGE", "AT_SPI_BUS_ADDRESS",
                     "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "QT_ACCESSIBILITY"):
        environment.pop(variable, None)
    home = os.path.join(root, "home")
    folders = {
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "XDG_RUNTIME_DIR": os.path.join(root, "runtime"),
    }
    for path in folders.values():
        os.makedirs(path, mode=0o700, exist_ok=True)
    environment.update(folders)
    environment.update({
        "DISPLAY": display,
        "QT_QPA_PLATFORM": "xcb",
        "QT_ACCESSIBILITY": "1",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "GTK_A11Y": "atspi",
    })
    return environment


class App:
    """One launched quorvane process and its node in the accessibility tree."""

    def __init__(self, process, log_path):
        self.process = process
        self.log_path = log_path
        self._node = None

    @property
    def pid(self):
        return self.process.pid

    def node(self, timeout=LAUNCH_TIMEOUT):
        if self._node is None:
            self._node = ax.wait_for(self._find_node, timeout,
                                     f"quorvane (pid {self.pid}) on the accessibility bus")
        return self._node

    def _find_node(self):
        if self.process.poll() is not None:
            raise CaseFailed(f"quorvane exited with status {self.process.returncode} before it showed a window")
        for application in ax.children(ax.desktop()):
            try:
                if application.get_process_id() == self.pid:
                    return application
            except ax.GLib.Error:
                continue
        return None

    def window(self, timeout=LAUNCH_TIMEOUT):
        """The main window: the showing frame titled "Quorvane"."""
        return ax.wait_for_node(self.node(timeout), "frame", "Quorvane", timeout)

    def wait_for_exit(self, timeout=EXIT_TIMEOUT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise CaseFailed(f"quorvane (pid {self.pid}) still runs {timeout} s after it was asked to quit")

    def stop(self):
        if self.process.poll() is not None:
            return
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(5)

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as stream:
                return stream.read()
        except OSError:
            return ""


class Session:
    def __init__(self, binary, root, display):
        self.binary = binary
        self.root = root
        self.environment = private_environment(root, display)
        self.apps = []

    @property
    def data_folder(self):
        """Where the application keeps its own files."""
        return os.path.join(self.environment["XDG_DATA_HOME"], "Quorvane")

    def scratch(self, *names):
        """A folder of the case's own, outside the application's folders."""
        path = os.path.join(self.root, "scratch", *names)
        os.makedirs(path, exist_ok=True)
        return path

    def launch(self, honour_file_modes=False):
        """Starts the application. With `honour_file_modes`, a case run as
        root starts it without root's power to read and enter any folder,
        so that a folder of mode 000 stays closed to it as to a user."""
        log_path = os.path.join(self.root, f"quorvane-{len(self.apps) + 1}.log")
        command = [self.binary]
        if honour_file_modes and os.geteuid() == 0:
            setpriv = shutil.which("setpriv")
            if setpriv is None:
                raise CaseSkipped("setpriv (util-linux) is needed to run the application without root's file access")
            capabilities = "-dac_override,-dac_read_search"
            command = [setpriv, f"--inh-caps={capabilities}", f"--bounding-set={capabilities}", "--"] + command
        with open(log_path, "wb") as log:
            process = subprocess.Popen(command, env=self.environment, stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=subprocess.STDOUT, cwd=self.environment["HOME"])
        app = App(process, log_path)
        self.apps.append(app)
        return app

    def stop_all(self):
        for app in self.apps:
            app.stop()

    def keep_evidence(self):
        """Writes the accessibility tree, a screenshot and the application logs
        into the case's folder; returns what was written."""
        written = []
        tree_path = os.path.join(self.root, "accessible-tree.txt")
        try:
            with open(tree_path, "w", encoding="utf-8") as stream:
                stream.write(ax.dump_tree(ax.desktop()))
            written.append(tree_path)
        except Exception as error:  # the bus may be what failed
            written.append(f"(no tree: {error})")
        if shutil.which("import"):
            shot_path = os.path.join(self.root, "screen.png")
            result = subprocess.run(["import", "-window", "root", shot_path], env=self.environment,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)
            if result.returncode == 0:
                written.append(shot_path)
        written.extend(app.log_path for app in self.apps)
        return written


def live_group_members(group):
    """Processes of the group that still run; ended ones waiting to be reaped
    by their parent do not count."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as stream:
                fields = stream.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        # After the command: state, parent, process group.
        if fields[0] != "Z" and int(fields[2]) == group:
            members.append(int(entry))
    return members


def end_process_group(leader):
    """Ends the processes a case started in the process group that the
    Popen leader heads, and reaps the leader."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(leader.pid, sig)
        except ProcessLookupError:
            break
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            leader.poll()
            if not live_group_members(leader.pid):
                break
            time.sleep(0.05)
        else:
            continue
        break
    leader.wait()
