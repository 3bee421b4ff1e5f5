#!/usr/bin/env python3
"""The keyboard focus after a dialog, under a real X server with openbox (when installed):
the open and save dialogs closed with Escape, the save dialog's overwrite question answered
Yes by key and by a click, and the About box, each leave the main window the active window
with its canvas taking the keys, so the next shortcut and the brush keys reach it. With a
screenshot of File > Open Recent."""
import os
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_support import Failure, main_of, make_photo, quit_app  # noqa: E402

# Each dialog: the keys that open it, and how it is closed.
DIALOGS = [
    ("open", "ctrl+o", "escape"),
    ("save", "ctrl+s", "escape"),
    ("overwrite", "ctrl+s", "replace-by-key"),
    ("overwrite-click", "ctrl+s", "replace-by-click"),
    ("about", "alt+h a", "escape"),
]
# The question's Yes button, from its right and bottom edges (its buttons sit at the right).
YES_FROM_CORNER = (140, 22)


def canvas_takes_keys(session, wid):
    """Whether "]" reaches the canvas: the bottom bar's brush size changes. "[" undoes it."""
    before = session.grab(wid)[-40:]
    session.xdotool("key", "bracketright")
    time.sleep(0.6)
    changed = not np.array_equal(session.grab(wid)[-40:], before)
    session.xdotool("key", "bracketleft")
    time.sleep(0.4)
    return changed


def replace(session, existing, by_click, shot):
    """Over an existing file: the dialog's own question, answered Yes."""
    session.xdotool("key", "ctrl+a")
    session.xdotool("type", "--delay", "20", existing)
    time.sleep(0.5)  # the dialog's completer looks at the folder as the name is typed
    session.xdotool("key", "Return")
    time.sleep(1.0)
    if shot:
        session.screenshot("root", "dialogs-overwrite-question.png")
    if not by_click:
        session.xdotool("key", "alt+y")
        return
    x, y, w, h = session.placed(session.active_window())
    session.xdotool("mousemove", x + w - YES_FROM_CORNER[0], y + h - YES_FROM_CORNER[1],
                    "sleep", "0.3", "click", "1")


def dialogs(session):
    home, tools = session.home, session.tools
    proc, wid, _, _ = session.start_with_photo()
    session.focus(wid)
    existing = os.path.join(home, "existing.png")
    make_photo(tools["convert"], existing, real=False)
    if not canvas_takes_keys(session, wid):
        raise Failure("the canvas does not take the keys at the start")
    for dialog, keys, closing in DIALOGS:
        session.xdotool("key", *keys.split())
        deadline = time.time() + 10
        while session.active_window() in ("", str(wid)) and time.time() < deadline:
            time.sleep(0.2)
        if session.active_window() in ("", str(wid)):
            raise Failure("the %s dialog did not take the focus" % dialog)
        time.sleep(0.3)
        session.screenshot("root", "dialogs-%s.png" % dialog)
        if closing == "escape":
            session.xdotool("key", "Escape")
        else:
            replace(session, existing, closing == "replace-by-click", dialog == "overwrite")
        deadline = time.time() + 10
        while session.active_window() != str(wid) and time.time() < deadline:
            time.sleep(0.2)
        if session.active_window() != str(wid):
            raise Failure("after the %s dialog the active window is %r, not Skivo's %s"
                          % (dialog, session.active_window(), wid))
        if not canvas_takes_keys(session, wid):
            raise Failure("after the %s dialog the canvas does not take the keys" % dialog)

    # File > Open Recent names the photo opened from the command line.
    closed = session.grab("root")
    session.xdotool("key", "alt+f", "r")
    time.sleep(0.8)
    opened = session.grab("root")
    session.screenshot("root", "dialogs-open-recent.png")
    session.xdotool("key", "Escape", "Escape")
    time.sleep(0.3)
    if np.array_equal(opened, closed):
        raise Failure("Alt+F, R opened no menu")
    quit_app(session, proc, wid)
    print("dialogs: the window has the focus back after the open and save dialogs, the "
          "overwrite question and the About box")
    return 0


def main():
    return main_of("dialog", "dialogs", dialogs, tools=("xwininfo",),
                   needs_window_manager="focus is the window manager's")


if __name__ == "__main__":
    sys.exit(main())
