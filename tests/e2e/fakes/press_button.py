"""Presses a push button of a native window through the accessibility bus, the way a user
would click it. Run with Debian's /usr/bin/python3 (it has gi): press_button.py LABEL [SECONDS]
Waits up to SECONDS (default 15) for a button with exactly that label; prints "pressed" or
exits 1."""
import sys
import time

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402


DIALOG_ROLES = {Atspi.Role.ALERT, Atspi.Role.DIALOG, Atspi.Role.FILE_CHOOSER}


def find_button(node, label):
    try:
        if node.get_role() == Atspi.Role.PUSH_BUTTON and node.get_name() == label:
            return node
        children = [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except gi.repository.GLib.Error:
        return None
    for child in children:
        if child is not None and (found := find_button(child, label)):
            return found
    return None


def main() -> int:
    label = sys.argv[1]
    deadline = time.monotonic() + float(sys.argv[2] if len(sys.argv) > 2 else 15)
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is None or app.get_name() != 'tidewarden-desktop':
                continue
            button = None
            for j in range(app.get_child_count()):
                window = app.get_child_at_index(j)
                # Only dialogs: the main window's web content is a large tree of its own.
                if window is not None and window.get_role() in DIALOG_ROLES:
                    button = button or find_button(window, label)
            if button is not None and button.get_action_iface().do_action(0):
                print('pressed', flush=True)
                return 0
        time.sleep(0.1)
    print(f'no button {label!r}', flush=True)
    return 1


if __name__ == '__main__':
    sys.exit(main())
