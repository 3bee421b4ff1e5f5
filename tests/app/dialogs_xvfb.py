#!/usr/bin/env python3
"""The keyboard focus after a dialog, under a real X server with openbox (when installed):
the open and save dialogs closed with Escape, and the save dialog's overwrite question
answered Yes, each leave the main window the active window, so the next shortcut reaches it."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_support import Failure, main_of, make_photo, quit_app  # noqa: E402


def dialogs(session):
    home, tools = session.home, session.tools
    proc, wid, _, _ = session.start_with_photo()
    session.focus(wid)
    existing = os.path.join(home, "existing.png")
    make_photo(tools["convert"], existing, real=False)
    for dialog in ("open", "save", "overwrite"):
        session.xdotool("key", "ctrl+o" if dialog == "open" else "ctrl+s")
        deadline = time.time() + 10
        while session.active_window() in ("", str(wid)) and time.time() < deadline:
            time.sleep(0.2)
        if session.active_window() in ("", str(wid)):
            raise Failure("the %s dialog did not take the focus" % dialog)
        session.screenshot("root", "dialogs-%s.png" % dialog)
        if dialog == "overwrite":
            # Over an existing file: the dialog's own question, answered Yes.
            session.xdotool("key", "ctrl+a")
            session.xdotool("type", existing)
            session.xdotool("key", "Return")
            time.sleep(1.0)
            session.screenshot("root", "dialogs-overwrite-question.png")
            session.xdotool("key", "alt+y")
        else:
            session.xdotool("key", "Escape")
        deadline = time.time() + 10
        while session.active_window() != str(wid) and time.time() < deadline:
            time.sleep(0.2)
        if session.active_window() != str(wid):
            raise Failure("after the %s dialog the active window is %r, not Skivo's %s"
                          % (dialog, session.active_window(), wid))
    quit_app(session, proc, wid)
    print("dialogs: the window has the focus back after the open and save dialogs")
    return 0


def main():
    return main_of("dialog", "dialogs", dialogs,
                   needs_window_manager="focus is the window manager's")


if __name__ == "__main__":
    sys.exit(main())
