"""What the runs of the real program in a real X server share: the tools, Xvfb and openbox,
an isolated environment, the window's lookup, grabs and screenshots, the generated photo,
real pointer strokes, quitting, and the frame of a run (its arguments, set-up and clean-up).
"""
import argparse
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

SCREEN = (1400, 950)
SKIP = 77
# How long a wait lasts before it gives up: only a run that would otherwise hang ends so.
# What the runs wait for takes a small part of it even on two loaded cores.
PATIENCE = 60.0

# The real program's windows: "Skivo" alone, or "NAME - Skivo" with a photo (its questions
# are titled "Skivo" alone).
MAIN_TITLE = "(^| - )Skivo$"
QUESTION_TITLE = "^Skivo$"


class Failure(Exception):
    pass


def until(condition, timeout=PATIENCE, every=0.05):
    """Whether `condition()` came true within `timeout` seconds (asked every `every`)."""
    deadline = time.monotonic() + timeout
    while True:
        if condition():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(every)


def run(cmd, env=None, check=True, capture=True):
    result = subprocess.run(cmd, env=env, check=False, text=True,
                            stdout=subprocess.PIPE if capture else None,
                            stderr=subprocess.PIPE if capture else None)
    if check and result.returncode != 0:
        raise Failure("%s failed (%d): %s" % (" ".join(cmd), result.returncode,
                                              (result.stderr or "").strip()))
    return result.stdout or ""


def find_tools(extra=()):
    tools = {name: shutil.which(name)
             for name in ("Xvfb", "xdotool", "xprop", "import", *extra)}
    # /usr/bin/convert is ImageMagick's; another convert may stand earlier in PATH.
    tools["convert"] = "/usr/bin/convert" if os.access("/usr/bin/convert", os.X_OK) else None
    missing = [name for name, path in tools.items() if not path]
    return tools, missing


def start_xvfb(xvfb, screen=SCREEN):
    read_end, write_end = os.pipe()
    proc = subprocess.Popen([xvfb, "-displayfd", str(write_end), "-screen", "0",
                             "%dx%dx24" % screen, "-nolisten", "tcp", "-noreset"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    # Xvfb writes the number once it takes connections.
    deadline = time.monotonic() + PATIENCE
    while not number.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([read_end], [], [], left)[0]:
            break
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        proc.kill()
        raise Failure("Xvfb did not report a display")
    return proc, ":" + number.decode().strip()


def start_window_manager(env):
    """openbox, as many Linux desktops run it; None when it is not installed."""
    openbox = shutil.which("openbox")
    if not openbox:
        print("note: openbox is not installed; running without a window manager")
        return None
    proc = subprocess.Popen([openbox, "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    # openbox manages the screen once it has named itself on the root window.
    if not until(lambda: window_manager_named(env) or proc.poll() is not None):
        raise Failure("openbox did not take the screen")
    if proc.poll() is not None:
        raise Failure("openbox ended at its start (%d)" % proc.returncode)
    return proc


def window_manager_named(env):
    """Whether a window manager has announced itself (_NET_SUPPORTING_WM_CHECK)."""
    result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return result.returncode == 0 and "window id" in result.stdout


def isolated_env(home):
    """The environment of a run whose home, data, settings, cache, runtime and temporary
    files all live in `home`, on the X11 platform."""
    env = dict(os.environ)
    for key in ("data", "config", "cache", "tmp", "runtime"):
        os.makedirs(os.path.join(home, key), mode=0o700)
    env.update(HOME=home,
               XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_CACHE_HOME=os.path.join(home, "cache"),
               TMPDIR=os.path.join(home, "tmp"),
               XDG_RUNTIME_DIR=os.path.join(home, "runtime"),
               QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    return env


# A real photograph (Debian's plasma-workspace-wallpapers).
REAL_PHOTO = "/usr/share/wallpapers/Path/contents/images/2560x1600.jpg"


def make_photo(convert, path, real=True):
    """The real forest photo when installed, else a landscape with a red ball to remove.
    Returns whether the photo was generated."""
    if real and os.path.exists(REAL_PHOTO):
        shutil.copy(REAL_PHOTO, path)
        return False
    run([convert, "-size", "1600x1000", "gradient:#4f93db-#d9ecff",
         "(", "-size", "1600x460", "gradient:#6aa84f-#2d6a2e", ")",
         "-geometry", "+0+560", "-composite",
         "-fill", "#fff4b8", "-draw", "circle 300,210 300,150",
         "-fill", "#d2261e", "-draw", "circle 1000,650 1000,575",
         "-attenuate", "0.35", "+noise", "Gaussian", "-quality", "92", path])
    return True


def launch(bin_dir, env, *args):
    return subprocess.Popen([os.path.join(bin_dir, "skivo"), *args], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


class Session:
    """One run's X server: its tools, environment, screenshot folder, arguments and home."""

    def __init__(self, tools, env, out, args=None, home=None):
        self.tools, self.env, self.out = tools, env, out
        self.args, self.home = args, home

    def xdotool(self, *args, check=True):
        return run([self.tools["xdotool"], *map(str, args)], env=self.env, check=check)

    def find_windows(self, title):
        return self.xdotool("search", "--onlyvisible", "--name", title, check=False).split()

    def others(self, title, besides):
        return [w for w in self.find_windows(title) if w not in map(str, besides)]

    def wait_window(self, title, timeout=PATIENCE, besides=()):
        """The first visible window whose title matches (other than those `besides`), or
        None when none comes."""
        found = []
        until(lambda: found.extend(self.others(title, besides)) or found, timeout, every=0.1)
        return found[0] if found else None

    def wait_no_window(self, title, timeout=PATIENCE, besides=()):
        """Whether no visible window's title matches (other than those `besides`) any more,
        within `timeout`."""
        return until(lambda: not self.others(title, besides), timeout, every=0.1)

    def geometry(self, wid):
        geometry = {}
        for line in self.xdotool("getwindowgeometry", "--shell", wid).splitlines():
            key, _, value = line.partition("=")
            geometry[key] = int(value) if value.isdigit() else value
        return geometry

    def placed(self, wid):
        """Where the window is on the screen, as xwininfo tells: x, y, width, height (under
        a window manager xdotool's geometry can be off by the frame)."""
        fields = {}
        for line in run(["xwininfo", "-id", str(wid)], env=self.env).splitlines():
            key, _, value = line.strip().partition(":")
            fields[key] = value.strip()
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                int(fields["Width"]), int(fields["Height"]))

    def frame(self, wid):
        """The window manager's frame around the window: x, y, width, height."""
        tree = run(["xwininfo", "-tree", "-id", str(wid)], env=self.env)
        parent = next(line.split()[3] for line in tree.splitlines()
                      if "Parent window id" in line)
        return self.placed(parent)

    def window(self, timeout=PATIENCE):
        wid = self.wait_window(MAIN_TITLE, timeout)
        if wid is None:
            raise Failure("the Skivo window did not appear")
        return wid, self.geometry(wid)

    def start(self, *args):
        """The program launched with `args`, and its window with its geometry."""
        proc = launch(self.args.bin, self.env, *args)
        wid, geometry = self.window()
        return proc, wid, geometry

    def start_with_photo(self, name="photo.jpg"):
        """The program launched with a generated photo in the home, once its title names the
        photo: the process, the window, its geometry and the photo's path."""
        photo = os.path.join(self.home, name)
        make_photo(self.tools["convert"], photo, real=False)
        proc, wid, geometry = self.start(photo)
        self.expect_title(wid, "%s - Skivo" % name)
        return proc, wid, geometry, photo

    def active_window(self):
        return self.xdotool("getactivewindow", check=False).strip()

    def title(self, wid):
        return self.xdotool("getwindowname", wid).strip()

    def expect_title(self, wid, expected, timeout=PATIENCE):
        if not until(lambda: self.title(wid) == expected, timeout, every=0.1):
            raise Failure("window title %r instead of %r" % (self.title(wid), expected))

    def grab(self, wid):
        """The window's pixels as an H x W x 3 array."""
        ppm = subprocess.run([self.tools["import"], "-window", wid, "-depth", "8", "ppm:-"],
                             env=self.env, check=True, stdout=subprocess.PIPE).stdout
        return decode_ppm(ppm)

    def screenshot(self, wid, name):
        path = os.path.join(self.out, name)
        run([self.tools["import"], "-window", wid, path], env=self.env)
        print("screenshot:", path)
        return path

    def settle(self, wid, timeout=PATIENCE):
        """Waits until the window shows the same picture twice in a row. Only where what
        is waited for has already shown (a title, a picture seen): an answer that is yet to
        come can follow a still moment."""
        deadline = time.monotonic() + timeout
        last = self.grab(wid)
        while time.monotonic() < deadline:
            time.sleep(0.4)
            now = self.grab(wid)
            if now.shape == last.shape and np.array_equal(now, last):
                return now
            last = now
        return last

    def wait_picture(self, wid, wanted, what, timeout=PATIENCE):
        """The window's first picture for which wanted(picture) holds; a Failure saying
        that `what` did not happen when none comes within `timeout`."""
        seen = []

        def look():
            seen[:] = [self.grab(wid)]
            return wanted(seen[0])
        if not until(look, timeout):
            raise Failure("%s within %.0f s" % (what, timeout))
        return seen[0]

    def wait_change(self, wid, since, what, region=(slice(None), slice(None)),
                    timeout=PATIENCE):
        """The window's first picture that differs from `since` in `region`."""
        return self.wait_picture(
            wid, lambda now: now.shape != since.shape or
            not np.array_equal(now[region], since[region]), what, timeout)

    def focused(self):
        return self.xdotool("getwindowfocus", check=False).strip()

    def focus(self, wid):
        """Gives the window the keyboard focus and waits until the server has it there."""
        self.xdotool("windowfocus", "--sync", wid, check=False)
        if not until(lambda: self.focused() == str(wid)):
            raise Failure("window %s did not take the keyboard focus" % wid)


def decode_ppm(data):
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    if int(fields[3]) != 255:
        raise Failure("expected an 8-bit screenshot")
    return np.frombuffer(data[pos:pos + width * height * 3], np.uint8).reshape(height, width, 3)


def photo_rect(img):
    """The photo's rectangle on the canvas: what differs from the canvas background."""
    h, w = img.shape[:2]
    rows = slice(int(h * 0.18), int(h * 0.9))
    area = img[rows].astype(int)
    background = area[5, 3]
    differs = np.abs(area - background).sum(axis=2) > 40
    box = bounding_box(differs)
    if box is None:
        raise Failure("no photo on the canvas")
    x0, y0, x1, y1 = box
    return x0, y0 + rows.start, x1, y1 + rows.start


def red_pixels(img):
    r, g, b = (img[..., i].astype(int) for i in range(3))
    return (r > 150) & (g < 90) & (b < 90)


def bounding_box(mask):
    ys, xs = np.nonzero(mask)
    if len(xs) == 0:
        return None
    return xs.min(), ys.min(), xs.max(), ys.max()


def paint_over(session, wid, origin, box, spacing=14):
    """A zig-zag stroke with the left button, covering the box (window coordinates)."""
    x0, y0, x1, y1 = box
    ox, oy = origin
    path = []
    y, leftwards = y0, False
    while y <= y1:
        xs = (x1, x0) if leftwards else (x0, x1)
        for t in np.linspace(0, 1, 12):
            path.append((int(xs[0] + (xs[1] - xs[0]) * t), int(y)))
        y += spacing
        leftwards = not leftwards
    args = ["mousemove", ox + path[0][0], oy + path[0][1], "mousedown", "1"]
    for x, y in path[1:]:
        args += ["mousemove", ox + x, oy + y, "sleep", "0.01"]
    args += ["mouseup", "1"]
    session.xdotool(*args)


def offer_on_clipboard(session, path, mime="image/png"):
    """Another program (xclip) owns the clipboard and offers the file's bytes as `mime`.
    xclip stays behind to serve them, holding no pipe of ours, until the server ends."""
    subprocess.run(["xclip", "-selection", "clipboard", "-t", mime, "-i", path],
                   env=session.env, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def wait_exit(proc, what, timeout=PATIENCE):
    """The program's output once it has ended; a Failure naming `what` when it does not."""
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.terminate()
        proc.wait(timeout=10)
        raise Failure("%s did not quit" % what)
    out, err = proc.communicate()
    if proc.returncode != 0:
        raise Failure("skivo exited with %d: %s" % (proc.returncode, err))
    return out, err


def quit_app(session, proc, wid, unsaved=False, question_shot="06-unsaved-question.png",
             paint=False):
    session.focus(wid)
    session.xdotool("key", "ctrl+q", check=False)
    if unsaved or paint:
        # An erase not yet saved, or paint not yet erased: the question comes first (titled
        # "Skivo" alone, while the window's title names the photo), and Don't Save (Alt+N)
        # or Discard Paint (Alt+D) lets the window close.
        question = session.wait_window(QUESTION_TITLE)
        if question is None:
            proc.terminate()
            proc.wait(timeout=10)
            raise Failure("Ctrl+Q did not ask about the unsaved work")
        session.settle(question)
        session.screenshot(question, question_shot)
        session.focus(question)
        session.xdotool("key", "alt+n" if unsaved else "alt+d", check=False)
    return wait_exit(proc, "Ctrl+Q")


def stop(proc):
    if proc is None:
        return
    proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()


def main_of(name, prefix, body, window_manager=False, needs_window_manager=None,
            fixtures=False, tools=(), add_arguments=None, screen=SCREEN):
    """A run's frame: parses --bin, --out (and --fixtures), skips (77) when a tool is
    missing, starts Xvfb (and openbox when `window_manager`; a skip when it is missing and
    `needs_window_manager` gives the reason) on a screen of `screen` pixels with a fresh
    isolated home, and calls
    body(session). Returns the exit code: 0, 1 on a Failure, or the skip."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--fixtures", required=fixtures, default="")
    if add_arguments:
        add_arguments(parser)
    args = parser.parse_args()

    found, missing = find_tools(tools)
    if missing:
        print("SKIPPED: the %s run needs %s (scripts/bootstrap installs them)"
              % (name, ", ".join(missing)))
        return SKIP
    os.makedirs(args.out, exist_ok=True)
    # Not "skivo-*": a Skivo started with the same temporary folder would take it for its
    # own leftovers.
    home = tempfile.mkdtemp(prefix="xvfb-%s-" % prefix)
    xvfb = wm = session = None
    try:
        env = isolated_env(home)
        xvfb, env["DISPLAY"] = start_xvfb(found["Xvfb"], screen)
        if window_manager or needs_window_manager:
            wm = start_window_manager(env)
            if wm is None and needs_window_manager:
                print("SKIPPED: %s; openbox is not installed" % needs_window_manager)
                return SKIP
        session = Session(found, env, args.out, args=args, home=home)
        return body(session) or 0
    except Failure as failure:
        print("FAILED:", failure, file=sys.stderr)
        if session is not None:  # the screen as the run gave up
            session.screenshot("root", "failed-%s.png" % os.path.basename(home))
        return 1
    finally:
        stop(wm)
        stop(xvfb)
        shutil.rmtree(home, ignore_errors=True)
