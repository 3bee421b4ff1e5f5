#!/usr/bin/env python3
"""Escape cancels an erase in a real X server: a slow generated network is installed, a
mask painted with real pointer events, Ctrl+Return starts the erase, the brush ring still
follows the pointer beside the busy card while its bar moves, and Escape brings back the
window exactly as it was before the erase, long before the network would have finished. Screenshots land in --out.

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

# Far less than the slow network's prediction (tens of seconds), far more than a stop.
CANCEL_BOUND = 5.0
# Far more than an erase of the quick network takes, far less than the slow one's.
QUICK_ERASE = 8.0


def wait_for(session, wid, wanted, timeout):
    """Seconds until the window shows `wanted` exactly; None when it never does."""
    start = time.time()
    while time.time() - start < timeout:
        if np.array_equal(session.grab(wid), wanted):
            return time.time() - start
        time.sleep(0.05)
    return None


def until(condition, timeout):
    """Whether `condition` held within `timeout` seconds."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return False


def cancel(session):
    args, env = session.args, session.env
    support.run([os.path.join(args.bin, "skivo-cli"), "install",
                   os.path.join(args.fixtures, "lama_slow.onnx")], env=env)
    proc, wid, geometry, _ = session.start_with_photo()
    time.sleep(1.0)
    loaded = session.settle(wid)
    box = support.bounding_box(support.red_pixels(loaded))
    if box is None:
        raise support.Failure("the red ball of the photo is not on screen")
    origin = (geometry["X"], geometry["Y"])
    support.paint_over(session, wid, origin, box)
    rest = (origin[0] + box[2] + 60, origin[1] + box[1])
    session.xdotool("mousemove", *rest)
    painted = session.settle(wid)

    session.focus(wid)
    session.xdotool("key", "ctrl+Return")
    time.sleep(1.0)
    busy = session.grab(wid)
    session.screenshot(wid, "06-erase-busy.png")
    if np.array_equal(busy, painted):
        raise support.Failure("Ctrl+Return showed no busy card")

    # The bar moves with the pointer still: a later look at the window differs. A grab
    # takes its own time on a busy machine, so give the animation a few chances.
    for _ in range(8):
        time.sleep(0.25)
        if not np.array_equal(session.grab(wid), busy):
            break
    else:
        raise support.Failure("nothing moves on the busy card")

    # The ring moves while the network works: the pixels around the pointer change.
    ring = (slice(box[1] - 40, box[1] + 40), slice(box[2] + 20, box[2] + 100))
    session.xdotool("mousemove", rest[0], rest[1] + 120)
    time.sleep(0.5)
    moved = session.grab(wid)
    if np.array_equal(moved[ring], busy[ring]):
        raise support.Failure("the brush ring did not follow the pointer during the erase")
    session.xdotool("mousemove", *rest)
    time.sleep(0.3)

    session.xdotool("key", "Escape")
    took = wait_for(session, wid, painted, CANCEL_BOUND)
    session.screenshot(wid, "07-erase-cancelled.png")
    if took is None:
        raise support.Failure("Escape did not bring back the picture and mask within %.0f s"
                          % CANCEL_BOUND)
    print("cancel_xvfb: window as before the erase %.2f s after Escape" % took)

    support.quit_app(session, proc, wid)
    return cancel_while_comparing(session)


def delete_model(session, wid, origin):
    """Clicks the banner's Delete model and confirms it in the question that follows."""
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
    if not until(lambda: not session.find_windows(support.QUESTION_TITLE), 10):
        raise support.Failure("the Delete model question stayed")


def cancel_while_comparing(session):
    """Escape during an erase while comparing cancels the erase only: compare stays on, so
    the window is as it was before Ctrl+Return, and the next Escape leaves compare. The
    first erase (which compare needs) meets a quick network, the later ones the slow one,
    installed while the window is open."""
    def install(name):
        support.run([os.path.join(session.args.bin, "skivo-cli"), "install",
                     os.path.join(session.args.fixtures, name)], env=session.env)

    install("lama_constant.onnx")
    proc, wid, geometry, _ = session.start_with_photo("second.jpg")
    origin = (geometry["X"], geometry["Y"])
    park = (origin[0] + 20, origin[1] + geometry["HEIGHT"] - 12)  # the bottom bar: no ring
    session.xdotool("mousemove", *park)
    box = support.bounding_box(support.red_pixels(session.settle(wid)))
    if box is None:
        raise support.Failure("the red ball of the photo is not on screen")
    support.paint_over(session, wid, origin, box)
    session.focus(wid)
    session.xdotool("key", "ctrl+Return")
    session.expect_title(wid, "second.jpg* - Skivo")
    # The open window loads a model installed meanwhile only when it has none: the banner's
    # Delete model first (confirmed), then the slow network.
    delete_model(session, wid, origin)
    install("lama_slow.onnx")

    # Until an erase meets the slow network: the busy card stays up over the photo's middle.
    px0, py0, px1, py1 = support.photo_rect(session.settle(wid))
    middle = (slice((py0 + py1) // 2 - 20, (py0 + py1) // 2 + 20),
              slice((px0 + px1) // 2 - 60, (px0 + px1) // 2 + 60))

    def card_up(since):
        return not np.array_equal(session.grab(wid)[middle], since[middle])

    deadline = time.time() + 120
    while True:
        if time.time() > deadline:
            raise support.Failure("no erase met the slow network")
        support.paint_over(session, wid, origin, box)  # compare refuses strokes: paint first
        session.xdotool("mousemove", *park)
        session.xdotool("key", "ctrl+b")
        comparing = session.settle(wid)
        session.xdotool("key", "ctrl+Return")
        if not until(lambda: card_up(comparing), 2.0):
            continue  # over before the card was seen
        if not until(lambda: not card_up(comparing), QUICK_ERASE):
            break  # still busy: the slow one
        session.xdotool("key", "ctrl+b")  # compare off, to paint again
        time.sleep(0.3)
    session.screenshot(wid, "08-compare-erase-busy.png")

    session.xdotool("key", "Escape")
    took = wait_for(session, wid, comparing, CANCEL_BOUND)
    session.screenshot(wid, "09-compare-erase-cancelled.png")
    if took is None:
        raise support.Failure("Escape while comparing did not bring back the window of "
                              "before the erase within %.0f s" % CANCEL_BOUND)
    session.expect_title(wid, "second.jpg* - Skivo")
    print("cancel_xvfb: while comparing, window as before the erase %.2f s after Escape"
          % took)
    session.xdotool("key", "Escape")
    time.sleep(0.5)
    if np.array_equal(session.settle(wid), comparing):
        raise support.Failure("the second Escape did not leave compare")
    support.quit_app(session, proc, wid, unsaved=True,
                     question_shot="10-unsaved-after-cancel.png")
    return 0


def main():
    return support.main_of("cancel", "cancel", cancel, fixtures=True)


if __name__ == "__main__":
    sys.exit(main())
