# The app's tree as a screen reader reads it over the accessibility bus (pyatspi), for the end-to-end
# scripts that start the bus with e2e_start_a11y_bus (tests/support/e2e.sh puts this folder on PYTHONPATH).
import os
import time

import pyatspi

# How long one wait may last, in seconds: the end-to-end scripts' own limit (tests/support/e2e.sh), against a hang.
WAIT_LIMIT = float(os.environ.get("E2E_WAIT_LIMIT", "120"))


def app_of(pid):
    """The application node of the process `pid` on the bus, or None while it is not there."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        try:
            if a is not None and a.get_process_id() == pid:
                return a
        except Exception:
            pass
    return None


def walk(node, depth=0):
    """Every node under `node`, itself first, depth first (40 levels at most)."""
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def find(node, test):
    """The first node under `node` (itself included) that passes `test`, or None."""
    return next((n for n in walk(node) if test(n)), None)


def running(pid):
    """Whether the process `pid` is still running (not ended, nor left unreaped)."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rpartition(")")[2].split()[0] not in ("Z", "X")
    except (OSError, IndexError):
        return False


def read_until(pid, read, done=bool, seconds=None):
    """Calls read(app) every 0.2 s until done() holds of its answer, the app has ended, or `seconds` (the wait
    limit unless given) have passed (read(None) while the app is not on the bus yet); its last answer."""
    found = None
    deadline = time.time() + (WAIT_LIMIT if seconds is None else seconds)
    while time.time() < deadline:
        found = read(app_of(pid))
        if done(found) or not running(pid):
            break
        time.sleep(0.2)
    return found
