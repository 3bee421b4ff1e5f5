#!/usr/bin/env python3
"""Saving a photo larger than the working picture, in a real X server with openbox and real
keys: Ctrl+S writes a reduced copy, says so, and leaves the edit unsaved (the title keeps its
mark and Ctrl+Q still asks); the question's Save… exports the photo at its full size with
its metadata (checked with identify and exiftool) and only then quits. Paint not yet erased
is asked about too: Ctrl+Q asks Discard Paint / Cancel, Export asks whether to erase first.
Screenshots of each state land in --out.

    fullsave_xvfb.py --bin BUILD/bin --out BUILD/screenshots --fixtures DIR

Exits 77 (skipped) when Xvfb, xdotool, ImageMagick, exiftool or openbox are missing.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_support import (QUESTION_TITLE, Failure, main_of, paint_over,  # noqa: E402
                          photo_rect, run, until, wait_exit)

# Larger than the working picture's longest side (3072), as a camera's photo is.
PHOTO_SIZE = (4000, 2400)


def make_camera_photo(session, path):
    """A JPEG of PHOTO_SIZE with a camera's metadata: its make, model and place."""
    width, height = PHOTO_SIZE
    run([session.tools["convert"], "-size", "%dx%d" % PHOTO_SIZE, "gradient:#4f93db-#d9ecff",
         "-fill", "#d2261e", "-draw", "circle %d,%d %d,%d" % (width // 2, height // 2,
                                                              width // 2, height // 2 + 200),
         "-quality", "90", path])
    run([session.tools["exiftool"], "-q", "-overwrite_original", "-Make=Skivo Test Camera",
         "-Model=XV-1", "-GPSLatitude=46.55", "-GPSLatitudeRef=N", "-GPSLongitude=7.98",
         "-GPSLongitudeRef=E", path])


def metadata(session, path):
    out = run([session.tools["exiftool"], "-s3", "-Make", "-GPSLatitude#", "-GPSLongitude#",
               path])
    return out.strip().splitlines()


def image_size(session, path):
    return run([session.tools["identify"], "-format", "%wx%h", path]).strip()


def paint(session, wid, geometry):
    """A stroke over the middle of the picture."""
    session.xdotool("mousemove", geometry["X"] + 20, geometry["Y"] + geometry["HEIGHT"] - 12)
    x0, y0, x1, y1 = photo_rect(session.settle(wid))
    cx, cy = (x0 + x1) // 2, (y0 + y1) // 2
    paint_over(session, wid, (geometry["X"], geometry["Y"]), (cx - 30, cy - 20, cx + 30, cy + 20))
    session.xdotool("mousemove", geometry["X"] + 20, geometry["Y"] + geometry["HEIGHT"] - 12)


def question(session, wid, shot, title=QUESTION_TITLE):
    """The question that came up, once still, pictured and with the keys."""
    asked = session.wait_window(title, besides=[wid])
    if asked is None:
        raise Failure("no question came up for %s" % shot)
    session.settle(asked)
    session.screenshot("root", shot)
    session.focus(asked)
    return asked


def reduced_save_then_quit(session, photo):
    """Ctrl+S of the erased photo, then Ctrl+Q: the question's Save… exports the full photo."""
    s = session
    proc, wid, geometry = s.start(photo)
    name = os.path.basename(photo)
    s.expect_title(wid, "%s - Skivo" % name)
    paint(s, wid, geometry)
    s.focus(wid)
    s.xdotool("key", "ctrl+Return")
    s.expect_title(wid, "%s* - Skivo" % name)

    reduced = os.path.join(s.home, "reduced.png")
    s.xdotool("key", "ctrl+s")
    dialog = s.wait_window("^Save as PNG – Reduced Copy$", besides=[wid])
    if dialog is None:
        raise Failure("Ctrl+S showed no dialog titled as a reduced copy")
    s.settle(dialog)
    s.screenshot("root", "fullsave-reduced-save-dialog.png")
    s.focus(dialog)
    s.xdotool("key", "ctrl+a")
    s.xdotool("type", "--delay", "20", reduced)
    s.settle("root")
    s.xdotool("key", "Return")
    if not until(lambda: os.path.exists(reduced)):
        raise Failure("Ctrl+S wrote no %s" % reduced)
    if image_size(s, reduced) != "3072x1843":
        raise Failure("the reduced copy is %s, not the working picture" % image_size(s, reduced))
    # The copy is not the edit at full size: the mark stays.
    if not until(lambda: s.active_window() == str(wid)):
        raise Failure("the window did not take the keys back after Ctrl+S")
    s.expect_title(wid, "%s* - Skivo" % name)
    s.settle(wid)
    s.screenshot(wid, "fullsave-reduced-copy-saved.png")

    s.xdotool("key", "ctrl+q")
    question(s, wid, "fullsave-quit-question.png")
    s.xdotool("key", "alt+s")
    dialog = s.wait_window("^Export$", besides=[wid])
    if dialog is None:
        raise Failure("the question's Save… showed no Export dialog")
    s.settle(dialog)
    s.screenshot("root", "fullsave-question-export-dialog.png")
    s.focus(dialog)
    s.xdotool("key", "Return")  # the proposed name beside the photo
    quality = s.wait_window("^Export as JPEG$", besides=[wid, dialog])
    if quality is None:
        raise Failure("the export asked for no JPEG quality")
    s.focus(quality)
    s.xdotool("key", "Return")
    wait_exit(proc, "the question's Save…")
    exported = os.path.splitext(photo)[0] + "-edited.jpg"
    if not os.path.exists(exported):
        raise Failure("the question's Save… wrote no %s" % exported)
    size = image_size(s, exported)
    if size != "%dx%d" % PHOTO_SIZE:
        raise Failure("the export is %s, not the photo's full size" % size)
    kept = metadata(s, exported)
    if kept != metadata(s, photo) or not kept or kept[0] != "Skivo Test Camera":
        raise Failure("the export's metadata %r is not the photo's %r"
                      % (kept, metadata(s, photo)))
    print("exported %s: %s, metadata %s" % (os.path.basename(exported), size, kept))


def unerased_paint(session, photo):
    """Paint without an erase: Ctrl+Q and Export ask about it; Discard Paint quits."""
    s = session
    proc, wid, geometry = s.start(photo)
    name = os.path.basename(photo)
    s.expect_title(wid, "%s - Skivo" % name)
    paint(s, wid, geometry)
    s.focus(wid)
    s.xdotool("key", "ctrl+q")
    question(s, wid, "fullsave-unerased-paint-quit.png")
    s.xdotool("key", "Escape")
    if not (s.wait_no_window(QUESTION_TITLE) and
            until(lambda: s.active_window() == str(wid))):
        raise Failure("Cancel did not keep the window")
    if proc.poll() is not None:
        raise Failure("Cancel over the paint question closed the window")

    s.xdotool("key", "ctrl+shift+e")
    question(s, wid, "fullsave-unerased-paint-export.png", title="^Export$")
    s.xdotool("key", "Escape")
    if not until(lambda: s.active_window() == str(wid)):
        raise Failure("Cancel of the export's paint question did not give the keys back")

    s.xdotool("key", "ctrl+q")
    question(s, wid, "fullsave-unerased-paint-quit-again.png")
    s.xdotool("key", "alt+d")
    wait_exit(proc, "Discard Paint")


def fullsave(session):
    run([os.path.join(session.args.bin, "skivo-cli"), "install",
         os.path.join(session.args.fixtures, "lama_constant.onnx")], env=session.env)
    photo = os.path.join(session.home, "camera.jpg")
    make_camera_photo(session, photo)
    reduced_save_then_quit(session, photo)
    unerased_paint(session, photo)
    print("fullsave: a reduced copy leaves the edit unsaved, Save… exports the full photo, "
          "unerased paint is asked about")
    return 0


def main():
    return main_of("full-size saving", "fullsave", fullsave, fixtures=True,
                   needs_window_manager="the questions' focus is the window manager's",
                   tools=("identify", "exiftool", "xwininfo"))


if __name__ == "__main__":
    sys.exit(main())
