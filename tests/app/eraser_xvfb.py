#!/usr/bin/env python3
"""The mask eraser in a real X server, with real pointer and key events: a band painted with
the left button, a right-button drag across it takes the paint away there, Ctrl+Z brings it
back, and E switches the left button to the eraser. Screenshots of each step land in --out.

    eraser_xvfb.py --bin BUILD/bin --out BUILD/screenshots

Exits 77 (skipped) when Xvfb, xdotool or ImageMagick are missing.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_support import Failure, main_of, photo_rect, quit_app, run  # noqa: E402

GREY = 128


def tinted(img):
    """Where the mask's red tint shows over the grey photo."""
    r, g = img[..., 0].astype(int), img[..., 1].astype(int)
    return r - g > 30


def grey(img):
    """Where the photo shows untouched."""
    diff = np.abs(img.astype(int) - GREY)
    return diff.max(axis=2) <= 6


def drag(session, origin, points, button):
    ox, oy = origin
    args = ["mousemove", ox + points[0][0], oy + points[0][1], "mousedown", button]
    for x, y in points[1:]:
        args += ["mousemove", ox + x, oy + y, "sleep", "0.01"]
    args += ["mouseup", button]
    session.xdotool(*args)


def line(a, b, steps=24):
    return [(int(a[0] + (b[0] - a[0]) * t), int(a[1] + (b[1] - a[1]) * t))
            for t in np.linspace(0, 1, steps)]


def share(mask, box):
    x0, y0, x1, y1 = box
    return float(mask[y0:y1, x0:x1].mean())


def eraser(session):
    home, tools = session.home, session.tools
    photo = os.path.join(home, "grey.png")
    run([tools["convert"], "-size", "800x500", "xc:rgb(%d,%d,%d)" % (GREY, GREY, GREY),
         photo])
    proc, wid, geometry = session.start(photo)
    session.expect_title(wid, "grey.png - Skivo")
    session.wait_picture(wid, lambda img: grey(img).mean() > 0.2,
                         "the grey photo did not show")
    loaded = session.settle(wid)
    origin = (geometry["X"], geometry["Y"])
    px0, py0, px1, py1 = photo_rect(loaded)
    cx, cy = (px0 + px1) // 2, (py0 + py1) // 2
    w = px1 - px0
    away = (px1 + 30, py0 - 20)  # the ring out of the way, over the margin

    # A horizontal band painted with the left button (a 48-pixel brush, about 30 points
    # wide at this zoom).
    drag(session, origin, line((px0 + w // 8, cy), (px1 - w // 8, cy)), 1)
    session.xdotool("mousemove", origin[0] + away[0], origin[1] + away[1])
    crossing = (cx - 4, cy - 4, cx + 4, cy + 4)
    left_part = (cx - w // 4 - 4, cy - 4, cx - w // 4 + 4, cy + 4)
    session.wait_picture(wid, lambda img: share(tinted(img), crossing) >= 0.99 and
                         share(tinted(img), left_part) >= 0.99,
                         "the painted band did not show")
    painted = session.settle(wid)
    session.screenshot(wid, "eraser-1-painted.png")

    # A right-button drag down across it: the paint goes where it passed, only there.
    drag(session, origin, line((cx, cy - 80), (cx, cy + 80)), 3)
    session.xdotool("mousemove", origin[0] + away[0], origin[1] + away[1])
    session.wait_picture(wid, lambda img: share(grey(img), crossing) >= 0.99,
                         "the right-button drag left paint where it passed")
    erased = session.settle(wid)
    session.screenshot(wid, "eraser-2-right-drag.png")
    print("crossing grey after the right drag: %.2f" % share(grey(erased), crossing))
    if share(tinted(erased), left_part) < 0.99:
        raise Failure("the right-button drag took paint away beside its path")
    if not np.array_equal(erased[:py0 - 40], painted[:py0 - 40]):
        raise Failure("the right-button drag changed the window above the canvas")

    # Ctrl+Z restores the band.
    session.focus(wid)
    session.xdotool("key", "ctrl+z")
    session.wait_picture(wid, lambda img: share(tinted(img), crossing) >= 0.99,
                         "Ctrl+Z did not bring the paint back")
    undone = session.settle(wid)
    session.screenshot(wid, "eraser-3-undone.png")

    # E: the left button erases; the ring shows it.
    session.xdotool("key", "e")
    # The bottom bar's Paint / Erase paint switch shows the mode.
    bar = (slice(-40, None), slice(None))
    session.wait_change(wid, undone, "E did not switch the bottom bar to Erase paint",
                        region=bar)
    x = cx + w // 4
    drag(session, origin, line((x, cy - 80), (x, cy + 80)), 1)
    session.xdotool("mousemove", origin[0] + x, origin[1] + cy + 40)
    session.wait_picture(wid, lambda img: share(grey(img), (x - 4, cy - 4, x + 4, cy + 4))
                         >= 0.99, "after E the left button did not erase")
    mode = session.settle(wid)
    session.screenshot(wid, "eraser-4-e-mode.png")
    if share(tinted(mode), crossing) < 0.99:
        raise Failure("the left-button eraser changed the band elsewhere")

    # Paint is left on the mask, which Ctrl+Q asks about.
    quit_app(session, proc, wid, paint=True, question_shot="eraser-5-paint-question.png")
    print("eraser: 5 screenshots in", session.out)
    return 0


def main():
    return main_of("eraser", "eraser", eraser)


if __name__ == "__main__":
    sys.exit(main())
