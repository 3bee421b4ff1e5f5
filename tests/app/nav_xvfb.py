#!/usr/bin/env python3
"""Space+drag under a real X server (with openbox when installed): real key and pointer events
pan the photo and paint nothing. Screenshots land in --out.

    nav_xvfb.py --bin BUILD/bin --out BUILD/screenshots

Exits 77 (skipped) when Xvfb, xdotool or ImageMagick are missing.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_xvfb import (SKIP, Failure, Session, bounding_box, find_tools, launch,  # noqa: E402
                      make_photo, photo_rect, quit_app, red_pixels, start_xvfb)

DRAG = (150, 40)


def start_window_manager(env):
    """openbox, as many Linux desktops run it; None when it is not installed."""
    openbox = shutil.which("openbox")
    if not openbox:
        print("note: openbox is not installed; running without a window manager")
        return None
    proc = subprocess.Popen([openbox, "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    return proc


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    tools, missing = find_tools()
    if missing:
        print("SKIPPED: the Space-drag run needs %s (scripts/bootstrap installs them)"
              % ", ".join(missing))
        return SKIP
    os.makedirs(args.out, exist_ok=True)
    home = tempfile.mkdtemp(prefix="skivo-nav-")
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
        session = Session(tools, env, args.out)

        photo = os.path.join(home, "photo.jpg")
        make_photo(tools["convert"], photo, real=False)
        proc = launch(args.bin, env, photo)
        wid, geometry = session.window()
        session.expect_title(wid, "photo.jpg - Skivo")
        ox, oy = geometry["X"], geometry["Y"]
        # The pointer rests on the bottom bar while pictures are taken, so no ring shows.
        rest = (ox + geometry["WIDTH"] // 2, oy + geometry["HEIGHT"] - 12)
        session.xdotool("mousemove", *rest)
        time.sleep(1.0)
        before = session.settle(wid)
        session.screenshot(wid, "nav-01-photo.png")
        x0, y0, x1, y1 = photo_rect(before)
        start = (ox + (x0 + x1) // 2, oy + (y0 + y1) // 2)

        session.focus(wid)
        steps = ["mousemove", start[0], start[1], "sleep", "0.2", "keydown", "space",
                 "sleep", "0.3", "mousedown", "1"]
        for t in np.linspace(0, 1, 10)[1:]:
            steps += ["mousemove", int(start[0] + DRAG[0] * t), int(start[1] + DRAG[1] * t),
                      "sleep", "0.03"]
        steps += ["mouseup", "1", "sleep", "0.2", "keyup", "space", "sleep", "0.2",
                  "mousemove", rest[0], rest[1]]
        session.xdotool(*steps)
        panned = session.settle(wid)
        session.screenshot(wid, "nav-02-space-panned.png")
        # The generated photo's red ball, found before and after.
        bx0, by0, _, _ = bounding_box(red_pixels(before))
        ax0, ay0, _, _ = bounding_box(red_pixels(panned))
        moved = (int(ax0 - bx0), int(ay0 - by0))
        print("photo moved by", moved, "for a drag of", DRAG)
        if abs(moved[0] - DRAG[0]) > 2 or abs(moved[1] - DRAG[1]) > 2:
            raise Failure("Space+drag moved the photo by %s instead of %s" % (moved, DRAG))

        # Back to the fitted view: the very picture of before, so nothing was painted.
        session.xdotool("key", "ctrl+0")
        fitted = session.settle(wid)
        session.screenshot(wid, "nav-03-fitted-again.png")
        if not np.array_equal(fitted, before):
            changed = int((np.abs(fitted.astype(int) - before.astype(int)).sum(axis=2) > 0).sum())
            raise Failure("the fitted view differs from before the pan in %d pixels" % changed)
        session.expect_title(wid, "photo.jpg - Skivo")

        # The View menu by its access letter; Ctrl+1 from it shows one pixel per point.
        session.focus(wid)
        session.xdotool("key", "alt+v")
        time.sleep(0.8)
        menu = session.grab("root")
        session.screenshot("root", "nav-04-view-menu.png")
        session.xdotool("key", "Escape")
        time.sleep(0.5)
        if np.array_equal(menu[:geometry["HEIGHT"]], session.grab("root")[:geometry["HEIGHT"]]):
            raise Failure("Alt+V opened no menu")
        session.xdotool("key", "ctrl+1")
        actual = session.settle(wid)
        session.screenshot(wid, "nav-05-actual-size.png")
        if np.array_equal(actual, fitted):
            raise Failure("Ctrl+1 changed nothing on screen")
        quit_app(session, proc, wid)
        print("nav: Space+drag panned by %s and painted nothing" % (moved,))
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
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
