#!/usr/bin/env python3
"""The clipboard of a real X server, shared with another program (xclip): Ctrl+C offers the
picture as image/png, which xclip reads back and which decodes to the picture's pixels; an
image xclip puts on the clipboard opens with Ctrl+V. Screenshots land in --out.

    clipboard_xvfb.py --bin BUILD/bin --out BUILD/screenshots

Exits 77 (skipped) when Xvfb, xdotool, xclip or ImageMagick are missing.
"""
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_support import (PATIENCE, Failure, decode_ppm, main_of,  # noqa: E402
                          make_photo, offer_on_clipboard, quit_app, run, until)

PASTED_COLOUR = (240, 150, 20)


def pixels(session, path):
    ppm = subprocess.run([session.tools["convert"], path, "-depth", "8", "ppm:-"],
                         check=True, stdout=subprocess.PIPE).stdout
    return decode_ppm(ppm)


def clipboard_png(session):
    """What the clipboard's owner gives for image/png, once it gives something."""
    got = []

    def ask():
        result = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"],
                                env=session.env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, timeout=PATIENCE)
        got[:] = [result.stdout] if result.returncode == 0 else []
        return got and got[0].startswith(b"\x89PNG")
    if not until(ask, every=0.3):
        raise Failure("the clipboard offers no image/png after Ctrl+C")
    return got[0]


def clipboard(session):
    # Eight bits a channel, so that both decoders agree on every pixel.
    generated = os.path.join(session.home, "generated.png")
    make_photo(session.tools["convert"], generated, real=False)
    photo = os.path.join(session.home, "clip.png")
    run([session.tools["convert"], generated, "-depth", "8", "PNG24:" + photo])
    proc, wid, geometry = session.start(photo)
    session.expect_title(wid, "clip.png - Skivo")
    session.settle(wid)
    session.focus(wid)
    session.xdotool("key", "ctrl+c")
    copied = os.path.join(session.home, "copied.png")
    with open(copied, "wb") as f:
        f.write(clipboard_png(session))
    targets = run(["xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"], env=session.env)
    print("clipboard targets:", " ".join(targets.split()))
    got, wanted = pixels(session, copied), pixels(session, photo)
    if got.shape != wanted.shape or not np.array_equal(got, wanted):
        raise Failure("the copied image/png (%s) is not the picture (%s)"
                      % (got.shape, wanted.shape))
    print("clipboard: Ctrl+C gave a %dx%d PNG equal to the picture" % (got.shape[1], got.shape[0]))

    # Another program's image, pasted: no question, as nothing is unsaved.
    other = os.path.join(session.home, "orange.png")
    run([session.tools["convert"], "-size", "640x400", "xc:rgb(%d,%d,%d)" % PASTED_COLOUR,
         other])
    offer_on_clipboard(session, other)
    session.xdotool("key", "ctrl+v")
    session.expect_title(wid, "Untitled - Skivo")
    session.xdotool("mousemove", geometry["X"] + 20, geometry["Y"] + geometry["HEIGHT"] - 12)

    def centre(img):
        h, w = img.shape[:2]
        return img[h // 2 - 20:h // 2 + 20, w // 2 - 20:w // 2 + 20].reshape(-1, 3).astype(int)
    try:
        session.wait_picture(wid, lambda img: np.abs(centre(img) - PASTED_COLOUR).max() <= 3,
                             "after Ctrl+V the canvas did not show the pasted image")
    finally:
        session.settle(wid)
        session.screenshot(wid, "clipboard-pasted.png")
    quit_app(session, proc, wid)
    return 0


def main():
    return main_of("clipboard", "clipboard", clipboard, tools=("xclip",))


if __name__ == "__main__":
    sys.exit(main())
