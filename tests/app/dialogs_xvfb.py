#!/usr/bin/env python3
"""The keyboard focus after a dialog, under a real X server with openbox (when installed):
the open and save dialogs closed with Escape, the save dialog's overwrite question answered
Yes by key and by a click, and the About box, each leave the main window the active window
with its canvas taking the keys, so the next shortcut and the brush keys reach it. With a
screenshot of File > Open Recent."""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_support import Failure, main_of, make_photo, quit_app, until  # noqa: E402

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


def brush_size(session, wid):
    """The bottom bar's brush slider and size, at its left (a message may show right of it)."""
    shown = session.grab(wid)
    return shown[-40:, :shown.shape[1] * 3 // 10]


def canvas_takes_keys(session, wid):
    """Whether "]" reaches the canvas: the bottom bar's brush size changes. "[" undoes it.
    First the bar must be enabled again (a save just confirmed may still run): the slider's
    groove shows its blue (grey while disabled)."""
    def enabled(bar):
        return (bar[..., 2].astype(int) - bar[..., 0]).max() > 80
    if not until(lambda: enabled(brush_size(session, wid))):
        raise Failure("the bottom bar stayed disabled")
    before = brush_size(session, wid)
    session.xdotool("key", "bracketright")
    changed = until(lambda: not np.array_equal(brush_size(session, wid), before))
    if not changed:
        return False
    session.xdotool("key", "bracketleft")
    if not until(lambda: np.array_equal(brush_size(session, wid), before)):
        raise Failure("[ did not bring the brush size back")
    return True


def replace(session, existing, by_click, shot):
    """Over an existing file: the dialog's own question, answered Yes."""
    dialog = session.active_window()
    before = written(existing)
    session.xdotool("key", "ctrl+a")
    session.xdotool("type", "--delay", "20", existing)
    session.settle("root")  # the dialog's completer looks at the folder as the name is typed
    session.xdotool("key", "Return")
    # The question (titled like the dialog) takes the focus.
    if not until(lambda: session.active_window() not in ("", dialog)):
        raise Failure("saving over %s asked nothing" % existing)
    session.settle(session.active_window())
    if shot:
        session.screenshot("root", "dialogs-overwrite-question.png")
    if not by_click:
        session.xdotool("key", "alt+y")
    else:
        x, y, w, h = session.placed(session.active_window())
        session.xdotool("mousemove", x + w - YES_FROM_CORNER[0], y + h - YES_FROM_CORNER[1],
                        "sleep", "0.3", "click", "1")
    # The save runs after the dialog has gone; it has ended once the file is new.
    if not until(lambda: written(existing) != before):
        raise Failure("saving over %s wrote nothing" % existing)


def written(path):
    """What tells one writing of the file from another."""
    info = os.stat(path)
    return info.st_ino, info.st_mtime_ns, info.st_size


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
        if not until(lambda: session.active_window() not in ("", str(wid))):
            raise Failure("the %s dialog did not take the focus" % dialog)
        session.settle(session.active_window())
        session.screenshot("root", "dialogs-%s.png" % dialog)
        if closing == "escape":
            session.xdotool("key", "Escape")
        else:
            replace(session, existing, closing == "replace-by-click", dialog == "overwrite")
        if not until(lambda: session.active_window() == str(wid)):
            raise Failure("after the %s dialog the active window is %r, not Skivo's %s"
                          % (dialog, session.active_window(), wid))
        if not canvas_takes_keys(session, wid):
            raise Failure("after the %s dialog the canvas does not take the keys" % dialog)

    # File > Open Recent names the photo opened from the command line.
    closed = session.grab("root")
    session.xdotool("key", "alt+f", "r")
    session.wait_change("root", closed, "Alt+F, R opened no menu")
    session.settle("root")
    session.screenshot("root", "dialogs-open-recent.png")
    session.xdotool("key", "Escape", "Escape")
    session.wait_picture("root", lambda img: np.array_equal(img, closed),
                         "Escape, Escape did not close the menus")
    quit_app(session, proc, wid)
    print("dialogs: the window has the focus back after the open and save dialogs, the "
          "overwrite question and the About box")
    return 0


def main():
    return main_of("dialog", "dialogs", dialogs, tools=("xwininfo",),
                   needs_window_manager="focus is the window manager's")


if __name__ == "__main__":
    sys.exit(main())
