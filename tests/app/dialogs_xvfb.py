#!/usr/bin/env python3
"""The keyboard focus after a dialog, under a real X server with openbox (when installed):
the open and save dialogs closed with Escape, and the save dialog's overwrite question
answered Yes, each leave the main window the active window, so the next shortcut reaches it."""
import argparse
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_xvfb import SKIP, Failure, Session, find_tools, launch, make_photo, quit_app, start_xvfb  # noqa: E402
from nav_xvfb import start_window_manager  # noqa: E402


def active_window(session):
    return session.xdotool("getactivewindow", check=False).strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    tools, missing = find_tools()
    if missing:
        print("SKIPPED: the dialog run needs %s (scripts/bootstrap installs them)"
              % ", ".join(missing))
        return SKIP
    os.makedirs(args.out, exist_ok=True)
    home = tempfile.mkdtemp(prefix="skivo-dialogs-")
    xvfb = wm = None
    try:
        env = dict(os.environ)
        for key in ("data", "config", "cache", "tmp", "runtime"):
            os.makedirs(os.path.join(home, key), mode=0o700)
        env.update(XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"),
                   TMPDIR=os.path.join(home, "tmp"),
                   XDG_RUNTIME_DIR=os.path.join(home, "runtime"),
                   QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)
        xvfb, display = start_xvfb(tools["Xvfb"])
        env["DISPLAY"] = display
        wm = start_window_manager(env)
        if wm is None:
            print("SKIPPED: focus is the window manager's; openbox is not installed")
            return SKIP
        session = Session(tools, env, args.out)

        photo = os.path.join(home, "photo.jpg")
        make_photo(tools["convert"], photo, real=False)
        proc = launch(args.bin, env, photo)
        wid, _ = session.window()
        session.expect_title(wid, "photo.jpg - Skivo")
        session.focus(wid)
        existing = os.path.join(home, "existing.png")
        make_photo(tools["convert"], existing, real=False)
        for dialog in ("open", "save", "overwrite"):
            session.xdotool("key", "ctrl+o" if dialog == "open" else "ctrl+s")
            deadline = time.time() + 10
            while active_window(session) in ("", str(wid)) and time.time() < deadline:
                time.sleep(0.2)
            if active_window(session) in ("", str(wid)):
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
            while active_window(session) != str(wid) and time.time() < deadline:
                time.sleep(0.2)
            if active_window(session) != str(wid):
                raise Failure("after the %s dialog the active window is %r, not Skivo's %s"
                              % (dialog, active_window(session), wid))
        quit_app(session, proc, wid)
        print("dialogs: the window has the focus back after the open and save dialogs")
        return 0
    except Failure as failure:
        print("FAILED:", failure, file=sys.stderr)
        return 1
    finally:
        for p in (wm, xvfb):
            if p is not None:
                p.terminate()
                try:
                    p.wait(timeout=10)
                except Exception:
                    p.kill()


if __name__ == "__main__":
    sys.exit(main())
