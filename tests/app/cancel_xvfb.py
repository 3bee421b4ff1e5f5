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
import xvfb_support as support  # noqa: E402

# Far less than the slow network's prediction (tens of seconds), far more than a stop.
CANCEL_BOUND = 5.0


def wait_for(session, wid, wanted, timeout):
    """Seconds until the window shows `wanted` exactly; None when it never does."""
    start = time.time()
    while time.time() - start < timeout:
        if np.array_equal(session.grab(wid), wanted):
            return time.time() - start
        time.sleep(0.05)
    return None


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
    return 0


def main():
    return support.main_of("cancel", "cancel", cancel, fixtures=True)


if __name__ == "__main__":
    sys.exit(main())
