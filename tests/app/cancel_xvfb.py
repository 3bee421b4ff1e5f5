#!/usr/bin/env python3
"""Escape cancels an erase in a real X server: a generated network that predicts until it is
stopped is installed, a mask painted with real pointer events, Ctrl+Return starts the erase,
the brush ring still follows the pointer beside the busy card while its bar moves, and
Escape brings back the window exactly as it was before the erase (only a working cancel can:
the network never finishes by itself). Screenshots land in --out.

    cancel_xvfb.py --bin BUILD/bin --out BUILD/screenshots --fixtures DIR

Exits 77 (skipped) when Xvfb, xdotool or ImageMagick are missing.
"""
import os
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_xvfb as e2e  # noqa: E402
import xvfb_support as support  # noqa: E402

ENDLESS = "lama_endless.onnx"


def wait_for(session, wid, wanted, what):
    """Seconds until the window shows `wanted` exactly; a Failure naming `what` when it
    never does."""
    start = time.monotonic()
    session.wait_picture(wid, lambda now: np.array_equal(now, wanted), what)
    return time.monotonic() - start


def cancel(session):
    args, env = session.args, session.env
    support.run([os.path.join(args.bin, "skivo-cli"), "install",
                 os.path.join(args.fixtures, ENDLESS)], env=env)
    proc, wid, geometry, _ = session.start_with_photo()
    session.wait_picture(
        wid, lambda now: support.bounding_box(support.red_pixels(now)) is not None,
        "the red ball of the photo did not show")
    loaded = session.settle(wid)
    box = support.bounding_box(support.red_pixels(loaded))
    origin = (geometry["X"], geometry["Y"])
    support.paint_over(session, wid, origin, box)
    rest = (origin[0] + box[2] + 60, origin[1] + box[1])
    session.xdotool("mousemove", *rest)
    painted = session.settle(wid)

    session.focus(wid)
    session.xdotool("key", "ctrl+Return")
    busy = session.wait_change(wid, painted, "Ctrl+Return showed no busy card")
    session.screenshot(wid, "06-erase-busy.png")

    # The bar moves with the pointer still: a later look at the window differs.
    session.wait_change(wid, busy, "nothing moved on the busy card")

    # The ring moves while the network works: the pixels around the pointer change.
    ring = (slice(box[1] - 40, box[1] + 40), slice(box[2] + 20, box[2] + 100))
    session.xdotool("mousemove", rest[0], rest[1] + 120)
    session.wait_change(wid, busy, "the brush ring did not follow the pointer during the erase",
                        region=ring)
    session.xdotool("mousemove", *rest)

    session.xdotool("key", "Escape")
    took = wait_for(session, wid, painted,
                    "Escape did not bring back the picture and mask")
    session.screenshot(wid, "07-erase-cancelled.png")
    print("cancel_xvfb: window as before the erase %.2f s after Escape" % took)

    # The cancelled erase left its paint on the mask, which Ctrl+Q asks about.
    support.quit_app(session, proc, wid, paint=True,
                     question_shot="07b-unerased-paint-question.png")
    return cancel_while_comparing(session)


def banner_buttons(session, wid):
    """How many buttons the banner shows now (0 while it shows none, or no banner)."""
    try:
        return len(e2e.banner_buttons(session.grab(wid)))
    except support.Failure:
        return 0


def delete_model(session, wid, origin):
    """Clicks the banner's Delete model and confirms it in the question that follows; returns
    once the banner has changed to offer a download."""
    buttons = e2e.banner_buttons(session.settle(wid))
    if len(buttons) != 1:
        raise support.Failure("the ready banner shows %d buttons instead of 1" % len(buttons))
    session.xdotool("mousemove", origin[0] + buttons[0][0], origin[1] + buttons[0][1],
                    "click", "1")
    question = session.wait_window(support.QUESTION_TITLE)
    if question is None:
        raise support.Failure("Delete model asked nothing")
    shown = session.settle(question)
    # Its buttons at the bottom right: Delete model, then Cancel.
    band = shown.shape[0] - 34, shown.shape[0] - 8
    clusters = e2e.ink_clusters(e2e.ink_of(shown, slice(*band)), min_gap=4)
    qx, qy = session.geometry(question)["X"], session.geometry(question)["Y"]
    x0, x1 = [c for c in clusters if c[1] - c[0] > 40][-2]
    session.xdotool("mousemove", qx + (x0 + x1) // 2, qy + sum(band) // 2, "click", "1")
    if not session.wait_no_window(support.QUESTION_TITLE):
        raise support.Failure("the Delete model question stayed")
    if not support.until(lambda: banner_buttons(session, wid) > 1):
        raise support.Failure("after Delete model the banner offers no download")


def cancel_while_comparing(session):
    """Escape during an erase while comparing cancels the erase only: compare stays on, so
    the window is as it was before Ctrl+Return, and the next Escape leaves compare. The
    first erase (which compare needs) meets a quick network, the next one the endless one,
    installed while the window is open."""
    def install(name):
        support.run([os.path.join(session.args.bin, "skivo-cli"), "install",
                     os.path.join(session.args.fixtures, name)], env=session.env)

    install("lama_constant.onnx")
    proc, wid, geometry, _ = session.start_with_photo("second.jpg")
    origin = (geometry["X"], geometry["Y"])
    park = (origin[0] + 20, origin[1] + geometry["HEIGHT"] - 12)  # the bottom bar: no ring
    session.xdotool("mousemove", *park)
    session.wait_picture(
        wid, lambda now: support.bounding_box(support.red_pixels(now)) is not None,
        "the red ball of the photo did not show")
    box = support.bounding_box(support.red_pixels(session.settle(wid)))
    support.paint_over(session, wid, origin, box)
    session.focus(wid)
    session.xdotool("key", "ctrl+Return")
    session.expect_title(wid, "second.jpg* - Skivo")
    # The open window loads a model installed meanwhile only when it has none: the banner's
    # Delete model first (confirmed), then the endless network, loaded once the banner is
    # the ready one again (one button).
    delete_model(session, wid, origin)
    install(ENDLESS)
    if not support.until(lambda: banner_buttons(session, wid) == 1):
        raise support.Failure("the window did not load the network installed meanwhile")

    support.paint_over(session, wid, origin, box)  # compare refuses strokes: paint first
    session.xdotool("mousemove", *park)
    painted = session.settle(wid)
    session.focus(wid)
    session.xdotool("key", "ctrl+b")
    session.wait_change(wid, painted, "Ctrl+B did not turn compare on")
    comparing = session.settle(wid)
    session.xdotool("key", "ctrl+Return")
    session.wait_change(wid, comparing, "Ctrl+Return while comparing showed no busy card")
    session.screenshot(wid, "08-compare-erase-busy.png")

    session.xdotool("key", "Escape")
    took = wait_for(session, wid, comparing, "Escape while comparing did not bring back the "
                    "window of before the erase")
    session.screenshot(wid, "09-compare-erase-cancelled.png")
    session.expect_title(wid, "second.jpg* - Skivo")
    print("cancel_xvfb: while comparing, window as before the erase %.2f s after Escape"
          % took)
    session.xdotool("key", "Escape")
    session.wait_change(wid, comparing, "the second Escape did not leave compare")
    support.quit_app(session, proc, wid, unsaved=True,
                     question_shot="10-unsaved-after-cancel.png")
    return 0


def main():
    return support.main_of("cancel", "cancel", cancel, fixtures=True)


if __name__ == "__main__":
    sys.exit(main())
