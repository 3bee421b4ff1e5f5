#!/usr/bin/env python3
"""The unsaved-work question in a real X server with openbox, asked by every way a picture
with an erase not yet saved can be closed or replaced (openbox's close button, Alt+F4 taken
by openbox, Ctrl+O, a drop from another program, Ctrl+V of an image another program put on
the clipboard), each with each answer: Cancel, and a cancelled or failed save, keep the
window, the title's mark and the picture; Don't Save goes on; Save exports the photo at its
full size and goes on once the file is written. Screenshots of the question from each way land in --out.

    unsaved_xvfb.py --bin BUILD/bin --out BUILD/screenshots --fixtures DIR [--ways close,...]

Exits 77 (skipped) when Xvfb, xdotool, xclip, ImageMagick or openbox are missing.
"""
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_support import (QUESTION_TITLE, Failure, main_of, make_photo,  # noqa: E402
                          offer_on_clipboard, paint_over, photo_rect, run, stop, until,
                          wait_exit)

# Where each way's proceeding leads: the window ends, or it shows another photo.
CLOSES = None
WAYS = {
    "close-button": CLOSES,
    "alt-f4": CLOSES,
    "open": "other.png - Skivo",
    "drop": "dropped.png - Skivo",
    "paste": "Untitled - Skivo",
}
# Whether each answer lets the way go on; a save that goes on writes its file.
ANSWERS = {
    "cancel": False,
    "save-cancelled": False,
    "save-failed": False,  # nobody, root included, creates files in /sys; another folder
                           # is offered and declined
    "dont-save": True,
    "save": True,
}
DRAG_SOURCE_AT = (1296, 790)  # right of the Skivo window, clear of it


class Desk:
    """The running program and the way to its next case."""

    def __init__(self, session):
        self.session = session
        self.proc = self.wid = self.geometry = None
        self.cases = 0
        self.pictured = set()  # the ways whose question has its screenshot
        home = session.home
        self.photo = os.path.join(home, "photo.png")
        make_photo(session.tools["convert"], self.photo, real=False)
        for name in ("other.png", "dropped.png"):
            make_photo(session.tools["convert"], os.path.join(home, name), real=False)
        self.source = subprocess.Popen(
            [os.path.join(session.args.bin, "test_drag_source"),
             os.path.join(home, "dropped.png")], env=session.env)
        source = session.wait_window("^Drag source$")
        if source is None:
            raise Failure("the drag source did not appear")
        session.xdotool("windowmove", "--sync", source, *DRAG_SOURCE_AT)
        geometry = session.geometry(source)
        self.source_point = (geometry["X"] + geometry["WIDTH"] // 2,
                             geometry["Y"] + geometry["HEIGHT"] // 2)

    def unsaved(self):
        """The window with one erase not yet saved, launched first when needed."""
        s = self.session
        if self.proc is None or self.proc.poll() is not None:
            self.proc, self.wid, self.geometry = s.start(self.photo)
            s.expect_title(self.wid, "photo.png - Skivo")
        title = s.title(self.wid)
        if "* - " not in title:
            ox, oy = self.geometry["X"], self.geometry["Y"]
            s.xdotool("mousemove", ox + 20, oy + self.geometry["HEIGHT"] - 12)
            x0, y0, x1, y1 = photo_rect(s.settle(self.wid))
            cx, cy = (x0 + x1) // 2, (y0 + y1) // 2
            paint_over(s, self.wid, (ox, oy), (cx - 30, cy - 30, cx + 30, cy + 30))
            s.focus(self.wid)
            s.xdotool("key", "ctrl+Return")
            s.expect_title(self.wid, title.replace(" - Skivo", "* - Skivo"))
        self.park()
        return s.title(self.wid)

    def park(self):
        """The pointer on the bottom bar, so no brush ring shows in a picture."""
        self.session.xdotool("mousemove", self.geometry["X"] + 20,
                             self.geometry["Y"] + self.geometry["HEIGHT"] - 12)

    def shown(self):
        """The window above its bottom bar (where a failed save says why): the menus, the
        toolbar with Undo's state, the banner and the picture."""
        return self.session.settle(self.wid)[:-60]

    def trigger(self, way):
        s = self.session
        s.focus(self.wid)
        if way == "close-button":
            # openbox's frame around the window: its close button at the title bar's end.
            frame = s.frame(self.wid)
            s.xdotool("mousemove", frame[0] + frame[2] - 12, frame[1] + 9, "click", "1")
        elif way == "alt-f4":
            s.xdotool("key", "alt+F4")
        elif way == "open":
            s.xdotool("key", "ctrl+o")
        elif way == "drop":
            cx = self.geometry["X"] + self.geometry["WIDTH"] // 2
            cy = self.geometry["Y"] + self.geometry["HEIGHT"] // 2
            resting = s.grab(self.wid)
            steps = ["mousemove", *self.source_point, "mousedown", "1"]
            for t in np.linspace(0, 1, 16)[1:]:
                steps += ["mousemove", int(self.source_point[0] + (cx - self.source_point[0]) * t),
                          int(self.source_point[1] + (cy - self.source_point[1]) * t),
                          "sleep", "0.05"]
            s.xdotool(*steps)
            # Let go once the window shows that it takes the drop (its highlight), so the
            # drag's messages between the two programs have gone both ways.
            s.wait_change(self.wid, resting, "the window did not show that it takes the drag")
            s.xdotool("mouseup", "1")
        elif way == "paste":
            offer_on_clipboard(s, os.path.join(s.home, "other.png"))
            s.xdotool("key", "ctrl+v")

    def answer(self, answer, save_as):
        """Answers the question; True when a save dialog took the answer's file name."""
        s = self.session
        question = s.wait_window(QUESTION_TITLE)
        if question is None:
            raise Failure("no question about the unsaved erase")
        s.settle(question)
        s.focus(question)
        if answer == "cancel":
            s.xdotool("key", "Escape")
            return
        if answer == "dont-save":
            s.xdotool("key", "alt+n")
            return
        s.xdotool("key", "alt+s")
        dialog = s.wait_window("^Export$")
        if dialog is None:
            raise Failure("Save… showed no export dialog")
        takes_keys(s, dialog, "the save dialog")
        if answer == "save-cancelled":
            s.xdotool("key", "Escape")
            return
        type_path(s, save_as)
        if answer == "save-failed":
            # The folder refuses the file: the export offers another one, declined here.
            refused = s.wait_window("^Can't Export Here$", besides=[self.wid, dialog])
            if refused is None:
                raise Failure("a folder refusing the export said nothing")
            s.settle(refused)
            if "refused" not in self.pictured:
                s.screenshot("root", "unsaved-export-folder-refused.png")
                self.pictured.add("refused")
            s.focus(refused)
            s.xdotool("key", "Escape")


def takes_keys(session, wid, what):
    """Waits until the window is the active one, which the keys go to."""
    if not until(lambda: session.active_window() == str(wid)):
        raise Failure("%s did not take the focus" % what)


def type_path(session, path):
    """Types a whole path into the file dialog that has the keys, as a person would."""
    session.xdotool("key", "ctrl+a")
    session.xdotool("type", "--delay", "20", path)
    session.settle("root")  # the dialog's completer looks at the folder as the name is typed
    session.xdotool("key", "Return")


def png_size(session, path):
    if not os.path.exists(path):
        return None
    return run([session.tools["identify"], "-format", "%wx%h", path]).strip()


def check_case(desk, way, answer):
    s = desk.session
    title = desk.unsaved()
    before = desk.shown()
    desk.cases += 1
    save_as = (os.path.join("/sys", "skivo-%d.png" % desk.cases) if answer == "save-failed"
               else os.path.join(s.home, "saved-%d.png" % desk.cases))
    desk.trigger(way)
    if way not in desk.pictured:
        question = s.wait_window(QUESTION_TITLE)
        if question is not None:
            s.settle(question)
            s.screenshot("root", "unsaved-%s.png" % way)
        desk.pictured.add(way)
    desk.answer(answer, save_as)
    goes_on = ANSWERS[answer]
    if answer == "save":
        until(lambda: os.path.exists(save_as))
        if png_size(s, save_as) != "1600x1000":
            raise Failure("%s / %s: the save wrote %s" % (way, answer, png_size(s, save_as)))
    elif os.path.exists(save_as):
        raise Failure("%s / %s: a file was written" % (way, answer))

    if not goes_on:
        # The answer is taken once the question and the save dialog are gone and the
        # window has the keys again.
        if not (s.wait_no_window(QUESTION_TITLE) and s.wait_no_window("^Export$")):
            raise Failure("%s / %s: the question or the save dialog stayed" % (way, answer))
        until(lambda: s.active_window() == str(desk.wid) or desk.proc.poll() is not None)
        if desk.proc.poll() is not None:
            raise Failure("%s / %s: the window closed" % (way, answer))
        s.expect_title(desk.wid, title)
        desk.park()
        if not np.array_equal(desk.shown(), before):
            raise Failure("%s / %s: the picture or the window changed" % (way, answer))
        if s.active_window() != str(desk.wid):
            raise Failure("%s / %s: the window lost the focus" % (way, answer))
        return
    if WAYS[way] is CLOSES:
        wait_exit(desk.proc, "%s / %s" % (way, answer))
        return
    if way == "open":
        dialog = s.wait_window("^Open Image$")
        if dialog is None:
            raise Failure("%s / %s: no open dialog" % (way, answer))
        takes_keys(s, dialog, "the open dialog")
        type_path(s, os.path.join(s.home, "other.png"))
    s.expect_title(desk.wid, WAYS[way])


def unsaved(session):
    ways = session.args.ways.split(",")
    for way in ways:
        if way not in WAYS:
            raise Failure("no way %r (%s)" % (way, ", ".join(WAYS)))
    run([os.path.join(session.args.bin, "skivo-cli"), "install",
         os.path.join(session.args.fixtures, "lama_constant.onnx")], env=session.env)
    desk = Desk(session)
    try:
        for way in ways:
            for answer in session.args.answers.split(","):
                print("case: %s / %s" % (way, answer))
                check_case(desk, way, answer)
        if desk.proc is not None and desk.proc.poll() is None:
            desk.proc.terminate()
            desk.proc.wait(timeout=10)
    finally:
        stop(desk.source)
        if desk.proc is not None and desk.proc.poll() is None:
            stop(desk.proc)
    print("unsaved: %d cases answered as expected" % desk.cases)
    return 0


def arguments(parser):
    parser.add_argument("--ways", default=",".join(WAYS))
    parser.add_argument("--answers", default=",".join(ANSWERS))


def main():
    return main_of("unsaved-work", "unsaved", unsaved, fixtures=True,
                   needs_window_manager="closing is the window manager's",
                   tools=("xclip", "identify", "xwininfo"), add_arguments=arguments)


if __name__ == "__main__":
    sys.exit(main())
