#!/usr/bin/env python3
"""Runs one end-to-end case against the real quorvane binary.

    run_e2e.py BINARY CASE

The case gets its own X server (Xvfb), its own session bus (dbus-run-session)
with the accessibility bus it activates, and its own temporary home. It reads
and drives the application only through the accessibility tree, as a screen
reader would. Exit status: 0 passed, 1 failed, 77 skipped (the machine lacks a
facility the case needs: Xvfb, D-Bus, at-spi2-core, a mount). A screen or
control the case drives that the application lacks fails the case. Under
CI=true, where tools/install-deps.sh has installed every facility, a case that
would skip fails instead. A failed case keeps its folder with the
accessibility tree, a screenshot and the application's log.
"""

import argparse
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

SKIP = 77
FAIL = 1
# The whole case, start-up included; each case needs a few seconds. The case
# itself gives up earlier, so that it still keeps its evidence. On a busy
# machine the accessibility registry may take a while to answer: the case
# waits for it (ACCESSIBILITY_WAIT) before its own deadline starts, and a
# registry that never answers fails the case: at-spi2-core is there, so a
# silent registry is a fault to see, never a reason to pass without a run.
# CTest's limit for a case (tests/CMakeLists.txt) lies above CASE_TIMEOUT.
ACCESSIBILITY_WAIT = 120
CASE_DEADLINE = 75
CASE_TIMEOUT = ACCESSIBILITY_WAIT + CASE_DEADLINE + 45
SYSTEM_PYTHON = "/usr/bin/python3"
BUS_LAUNCHER_PATHS = ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher")


def skip_status(message):
    """Reports a case that cannot run here: skipped, or failed under CI=true,
    where the machine has every facility the cases need."""
    if os.environ.get("CI") == "true":
        print(f"FAILED: under CI=true a case may not skip: {message}", flush=True)
        return FAIL
    print(f"SKIPPED: {message}", flush=True)
    return SKIP


def skip(message):
    sys.exit(skip_status(message))


def has_atspi_bindings():
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi  # noqa: F401
    except (ImportError, ValueError):
        return False
    return True


def reexec_with_system_python():
    """A Python of its own (pyenv, venv) usually lacks the GObject bindings
    Debian installs for its own interpreter."""
    if os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON) and os.access(SYSTEM_PYTHON, os.X_OK):
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON] + sys.argv)


def missing_tools():
    missing = [tool for tool in ("Xvfb", "dbus-run-session") if shutil.which(tool) is None]
    if not any(os.access(path, os.X_OK) for path in BUS_LAUNCHER_PATHS):
        missing.append("at-spi-bus-launcher (at-spi2-core)")
    return missing


def start_x_server(log_path, attempts=3):
    """Xvfb on the first free display; returns the process and ':N'. Another
    server taking the same display at the same moment ends ours: try again.
    The server may write its display number more than once: the pipe stays
    open as long as the server runs, or a late write ends it."""
    for _ in range(attempts):
        read_end, write_end = os.pipe()
        with open(log_path, "ab") as log:
            server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                start_new_session=True)
        os.close(write_end)
        ready, _, _ = select.select([read_end], [], [], 15)
        words = os.read(read_end, 64).decode().split() if ready else []
        number = words[0] if words else ""
        server.display_pipe = read_end
        socket = f"/tmp/.X11-unix/X{number}"
        if number and server.poll() is None and os.path.exists(socket):
            return server, f":{number}"
        if server.poll() is None:
            server.kill()
        server.wait()
        os.close(read_end)
    return None, None


def run_outside(arguments):
    if not has_atspi_bindings():
        reexec_with_system_python()
        skip("the GObject bindings of libatspi are missing (python3-gi, gir1.2-atspi-2.0)")
    missing = missing_tools()
    if missing:
        skip("missing " + ", ".join(missing) + " (tools/install-deps.sh installs them)")
    if not os.access(arguments.binary, os.X_OK):
        print(f"FAILED: {arguments.binary} is not an executable", flush=True)
        return FAIL

    root = tempfile.mkdtemp(prefix=f"quorvane-e2e-{arguments.case}-")
    server, display = start_x_server(os.path.join(root, "xvfb.log"))
    if server is None:
        shutil.rmtree(root, ignore_errors=True)
        skip("Xvfb could not start a display")
    environment = dict(os.environ, DISPLAY=display)
    for variable in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE"):
        environment.pop(variable, None)
    # The buses' own chatter goes to a log of the case; the case reports on
    # standard output.
    with open(os.path.join(root, "session-bus.log"), "wb") as bus_log:
        inner = subprocess.Popen(
            ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__), "--inside", "--root", root,
             arguments.binary, arguments.case],
            env=environment, stdin=subprocess.DEVNULL, stderr=bus_log, start_new_session=True)
    from quorvane_e2e.session import end_process_group
    try:
        status = inner.wait(CASE_TIMEOUT)
    except subprocess.TimeoutExpired:
        print(f"FAILED: the case ran longer than {CASE_TIMEOUT} s; its folder: {root}", flush=True)
        status = FAIL
    finally:
        # The session bus, the accessibility bus and whatever they activated.
        end_process_group(inner)
        end_process_group(server)
        os.close(server.display_pipe)
    if status not in (0, SKIP):
        print_tail(os.path.join(root, "session-bus.log"))
    elif not arguments.keep:
        shutil.rmtree(root, ignore_errors=True)
    return status


def print_tail(path, size=3000):
    """What the buses, and a runner that broke before its case, wrote."""
    try:
        with open(path, encoding="utf-8", errors="replace") as stream:
            text = stream.read()[-size:].strip()
    except OSError:
        return
    if text:
        print(f"--- {path} ---\n{text}", flush=True)


def accessibility_bus_answers(timeout=ACCESSIBILITY_WAIT):
    from quorvane_e2e import accessible as ax
    try:
        ax.wait_for(lambda: ax.desktop().get_child_count() is not None, timeout, "the accessibility registry")
    except Exception:
        return False
    return True


def run_inside(arguments):
    from quorvane_e2e.cases import CASES
    from quorvane_e2e.errors import CaseFailed, CaseSkipped
    from quorvane_e2e.session import Session

    case = CASES.get(arguments.case)
    if case is None:
        print(f"FAILED: no case named '{arguments.case}'; cases: {', '.join(sorted(CASES))}", flush=True)
        return FAIL
    if not accessibility_bus_answers():
        print(f"FAILED: the accessibility registry did not answer within {ACCESSIBILITY_WAIT} s", flush=True)
        return FAIL
    session = Session(arguments.binary, arguments.root, os.environ["DISPLAY"])

    def give_up(*_):
        raise CaseFailed(f"the case ran longer than {CASE_DEADLINE} s")

    signal.signal(signal.SIGALRM, give_up)
    signal.alarm(CASE_DEADLINE)
    try:
        case(session)
        print(f"PASSED: {arguments.case}", flush=True)
        return 0
    except CaseSkipped as reason:
        return skip_status(reason)
    except Exception as error:
        if isinstance(error, CaseFailed):
            print(f"FAILED: {arguments.case}: {error}", flush=True)
        else:
            traceback.print_exc(file=sys.stdout)
        evidence = session.keep_evidence()
        print(f"The case's folder: {arguments.root}", flush=True)
        for path in evidence:
            print(f"  {path}", flush=True)
        for app in session.apps:
            log = app.log().strip()
            if log:
                print(f"--- log of quorvane pid {app.pid} ---\n{log[-4000:]}", flush=True)
        return FAIL
    finally:
        signal.alarm(0)
        session.stop_all()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary", help="the quorvane executable")
    parser.add_argument("case", help="the name of the case to run")
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--root", help=argparse.SUPPRESS)
    parser.add_argument("--keep", action="store_true", help="keep the case's folder even when it passes")
    arguments = parser.parse_args()
    arguments.binary = os.path.abspath(arguments.binary)
    sys.exit(run_inside(arguments) if arguments.inside else run_outside(arguments))


if __name__ == "__main__":
    main()
