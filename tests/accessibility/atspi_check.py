#!/usr/bin/python3
"""Starts the window gallery (nirvo_screenshots --stay) with Qt's accessibility bridge on, dumps
what AT-SPI sees of it and fails when a window, a field or a button has no accessible name, or
when one of the program's windows is not reachable at all.
Run under a D-Bus session with the AT-SPI bus up and a display (atspi-check.sh does that)."""
import os
import select
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# Roles a user works with, and windows: each needs a name a screen reader can say.
NAMED_ROLES = {
    "frame", "dialog", "window", "push button", "toggle button", "check box", "radio button",
    "combo box", "text", "password text", "entry", "spin button", "list", "list box", "tree",
    "tree table", "table", "slider", "page tab", "menu", "menu item", "check menu item",
    "radio menu item",
}
# Windows of the program the gallery shows; each must be reachable by its caption.
EXPECTED_WINDOWS = [
    "Nirvo Internet Dialer", "Nirvo", "Properties", "About Nirvo", "Please Wait...",
    "Create New Folder", "Move Message", "Phoenbook", "Incoming Call",
    "Configuration File wasn't found!", "Outgoing Call", "Are you sure you want to unregister?",
    "You have a phone call", "Check Line",
]


def wait_ready(proc, seconds):
    # Reads the raw pipe: the gallery prints the pictures it saved before "ready".
    deadline = time.monotonic() + seconds
    seen = b""
    fd = proc.stdout.fileno()
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.5)
        if ready:
            chunk = os.read(fd, 4096)
            if not chunk:
                return False
            seen += chunk
            if b"ready\n" in seen:
                return True
        elif proc.poll() is not None:
            return False
    return False


def find_app(pid, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except gi.repository.GLib.Error:
                continue
        time.sleep(0.3)
    return None


def walk(node, depth, path, dump, missing):
    role = node.get_role_name()
    name = (node.get_name() or "").strip()
    dump.append("%s%s '%s'" % ("  " * depth, role, name))
    here = path + ["%s '%s'" % (role, name)]
    # A combo box's own drop-down list and edit field are spoken as part of the combo box.
    inside_combo = bool(path) and path[-1].startswith("combo box ") and role in ("list", "text")
    if role in NAMED_ROLES and not name and not inside_combo:
        missing.append(" > ".join(here))
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, depth + 1, here, dump, missing)


def main():
    gallery = sys.argv[1]
    Atspi.set_timeout(1500, 15000)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    with tempfile.TemporaryDirectory() as out:
        proc = subprocess.Popen([gallery, "--stay", out], stdout=subprocess.PIPE, env=env)
        try:
            if not wait_ready(proc, 120):
                print("FAIL: the window gallery did not come up")
                return 1
            app = find_app(proc.pid, 20)
            if app is None:
                print("FAIL: the program is not on the AT-SPI bus")
                return 1
            dump, missing = [], []
            walk(app, 0, [], dump, missing)
            print("\n".join(dump))
            windows = [app.get_child_at_index(i) for i in range(app.get_child_count())]
            captions = {(w.get_name() or "").strip() for w in windows if w is not None}
            absent = [c for c in EXPECTED_WINDOWS if c not in captions]
            for a in absent:
                print("FAIL: no window named '%s' (windows: %s)" % (a, sorted(captions)))
            for m in missing:
                print("FAIL: no accessible name: " + m)
            if absent or missing:
                return 1
            print("OK: %d windows, %d accessible objects, every one that needs a name has one"
                  % (len(captions), len(dump)))
            return 0
        finally:
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()


if __name__ == "__main__":
    sys.exit(main())
