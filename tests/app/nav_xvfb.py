#!/usr/bin/env python3
"""Space+drag under a real X server (with openbox when installed): real key and pointer events
pan the photo and paint nothing. Screenshots land in --out.

    nav_xvfb.py --bin BUILD/bin --out BUILD/screenshots

Exits 77 (skipped) when Xvfb, xdotool or ImageMagick are missing.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_support import (Failure, bounding_box, main_of, photo_rect, quit_app,  # noqa: E402
                          red_pixels)

DRAG = (150, 40)


def ball_at(img):
    """The top left corner of the red ball's box; None when no red shows."""
    box = bounding_box(red_pixels(img))
    return None if box is None else box[:2]


def nav(session):
    proc, wid, geometry, _ = session.start_with_photo()
    ox, oy = geometry["X"], geometry["Y"]
    # The pointer rests on the bottom bar while pictures are taken, so no ring shows.
    rest = (ox + geometry["WIDTH"] // 2, oy + geometry["HEIGHT"] - 12)
    session.xdotool("mousemove", *rest)
    session.wait_picture(wid, lambda img: red_pixels(img).any(),
                         "the red ball of the photo did not show")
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
    # The generated photo's red ball, found before and after.
    bx0, by0, _, _ = bounding_box(red_pixels(before))
    session.wait_picture(wid, lambda img: ball_at(img) not in (None, (bx0, by0)),
                         "Space+drag did not move the photo")
    panned = session.settle(wid)
    session.screenshot(wid, "nav-02-space-panned.png")
    ax0, ay0, _, _ = bounding_box(red_pixels(panned))
    moved = (int(ax0 - bx0), int(ay0 - by0))
    print("photo moved by", moved, "for a drag of", DRAG)
    if abs(moved[0] - DRAG[0]) > 2 or abs(moved[1] - DRAG[1]) > 2:
        raise Failure("Space+drag moved the photo by %s instead of %s" % (moved, DRAG))

    # Back to the fitted view: the very picture of before, so nothing was painted.
    session.xdotool("key", "ctrl+0")
    session.wait_change(wid, panned, "Ctrl+0 changed nothing on screen")
    fitted = session.settle(wid)
    session.screenshot(wid, "nav-03-fitted-again.png")
    if not np.array_equal(fitted, before):
        changed = int((np.abs(fitted.astype(int) - before.astype(int)).sum(axis=2) > 0).sum())
        raise Failure("the fitted view differs from before the pan in %d pixels" % changed)
    session.expect_title(wid, "photo.jpg - Skivo")

    # The View menu by its access letter; Ctrl+1 from it shows one pixel per point.
    session.focus(wid)
    # The menu opens below the menu bar, over the toolbar and the canvas.
    below_bar = (slice(oy + 30, oy + geometry["HEIGHT"]), slice(None))
    closed = session.grab("root")
    session.xdotool("key", "alt+v")
    session.wait_change("root", closed, "Alt+V opened no menu", region=below_bar)
    session.settle("root")
    session.screenshot("root", "nav-04-view-menu.png")
    session.xdotool("key", "Escape")
    session.wait_picture("root", lambda img: np.array_equal(img[below_bar], closed[below_bar]),
                         "Escape did not close the View menu")
    session.xdotool("key", "ctrl+1")
    session.wait_change(wid, fitted, "Ctrl+1 changed nothing on screen")
    actual = session.settle(wid)
    session.screenshot(wid, "nav-05-actual-size.png")
    if np.array_equal(actual, fitted):
        raise Failure("Ctrl+1 changed nothing on screen")
    quit_app(session, proc, wid)
    print("nav: Space+drag panned by %s and painted nothing" % (moved,))
    return 0


def main():
    return main_of("Space-drag", "nav", nav, window_manager=True)


if __name__ == "__main__":
    sys.exit(main())
