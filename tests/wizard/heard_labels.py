#!/usr/bin/env python3
"""Prints what a screen reader hears of the labels in one window of a running program.

    heard_labels.py APPLICATION "WINDOW TITLE"

Reads the window over AT-SPI, as Orca does: one line for each label on show, its accessible
name with line breaks as spaces. Waits up to 20 seconds for the window to appear and for its
labels to settle (the image summaries come from a reading thread).
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def find_window(application, title):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_name() != application:
            continue
        for j in range(app.get_child_count()):
            window = app.get_child_at_index(j)
            if window is not None and window.get_name() == title:
                return window
    return None


def labels(node):
    heard = []
    if node.get_role() == Atspi.Role.LABEL and node.get_state_set().contains(Atspi.StateType.SHOWING):
        heard.append(" ".join((node.get_name() or "").split()))
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            heard.extend(labels(child))
    return heard


def main():
    application, title = sys.argv[1], sys.argv[2]
    Atspi.init()
    heard, settled_since = None, None
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        try:
            window = find_window(application, title)
            now = labels(window) if window is not None else None
        except GLib.Error:
            now = None  # a window going or coming while it is read
        if now and now == heard and not any("Reading..." in line for line in now):
            if time.monotonic() - settled_since > 0.5:
                break
        else:
            heard, settled_since = now, time.monotonic()
        time.sleep(0.1)
    if not heard:
        sys.exit(f'no window "{title}" of {application} over AT-SPI')
    print("\n".join(heard))


if __name__ == "__main__":
    main()
