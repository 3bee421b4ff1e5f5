#!/usr/bin/env python3
"""On a 1366 x 768 laptop screen under a real X server with openbox: the first window and its
frame fit the screen, and a double click on Download model starts the download without
cancelling it (Cancel, which takes the button's place, ignores the second click); a later
click on Cancel ends it. The download goes to a port on this machine that takes the
connection and never answers, so it runs until it is stopped. Screenshots land in --out.

    laptop_xvfb.py --bin BUILD/bin --out BUILD/screenshots

Exits 77 (skipped) when Xvfb, xdotool, ImageMagick or openbox are missing.
"""
import os
import socket
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_support import Failure, main_of, quit_app  # noqa: E402

LAPTOP = (1366, 768)
# The banner's rightmost button ends this far from the window's right edge.
BUTTON_INSET = 30


def banner_button(picture):
    """The centre of the banner's rightmost button (window coordinates): between the first
    two dark edges of the column just inside the window's right edge, under the menus."""
    x = picture.shape[1] - BUTTON_INSET
    column = picture[:, x].astype(int).sum(axis=1)
    background = np.median(column[:40])
    dark = np.nonzero(column < background - 120)[0]
    if len(dark) < 2:
        raise Failure("no button at the banner's right end")
    top = dark[0]
    bottom = next((y for y in dark if y > top + 10), None)
    if bottom is None:
        raise Failure("the banner's button has no lower edge")
    return x, (top + bottom) // 2, bottom


def laptop(session):
    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen(4)
    config = os.path.join(session.env["XDG_CONFIG_HOME"], "Skivo")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "Skivo.conf"), "w") as f:
        f.write("[General]\nmodelURL=https://127.0.0.1:%d/LaMa.onnx\n" % silent.getsockname()[1])
    try:
        proc, wid, geometry = session.start()
        frame = session.frame(wid)
        fx, fy, fw, fh = frame
        if fx < 0 or fy < 0 or fx + fw > LAPTOP[0] or fy + fh > LAPTOP[1]:
            raise Failure("the first window's frame %s leaves the %d x %d screen" % (frame, *LAPTOP))
        start = session.settle(wid)
        session.screenshot("root", "laptop-01-first-window.png")

        bx, by, bottom = banner_button(start)
        region = (slice(0, bottom + 4), slice(None))
        ox, oy = geometry["X"], geometry["Y"]
        session.xdotool("mousemove", ox + bx, oy + by, "sleep", "0.3",
                        "click", "--repeat", "2", "--delay", "80", "1")
        session.wait_change(wid, start, "the double click on Download model left no download running", region)
        downloading = session.settle(wid)
        if np.array_equal(downloading[region], start[region]):
            raise Failure("the double click on Download model cancelled the download")
        session.screenshot(wid, "laptop-02-downloading.png")

        session.xdotool("click", "1")
        session.wait_picture(wid, lambda now: np.array_equal(now[region], start[region]),
                             "Cancel did not end the download")
        session.screenshot(wid, "laptop-03-cancelled.png")
        quit_app(session, proc, wid)
    finally:
        silent.close()
    print("laptop: the window's frame %s fits %d x %d; a double click kept the download"
          % (frame, *LAPTOP))
    return 0


def main():
    return main_of("laptop screen", "laptop", laptop, needs_window_manager="the frame is the "
                   "window manager's", screen=LAPTOP, tools=("xwininfo",))


if __name__ == "__main__":
    sys.exit(main())
