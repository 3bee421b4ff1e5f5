#!/usr/bin/env python3
"""Skivo end to end in a real X server: the installed network, a photo from the command line,
a mask painted with real pointer events, Ctrl+Return, and the before/after view. Screenshots
of each step land in --out.

    e2e_xvfb.py --bin BUILD/bin --out BUILD/screenshots [--fixtures DIR]

Exits 77 (skipped) when Xvfb, xdotool or ImageMagick are missing.
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

SCREEN = (1400, 950)
SKIP = 77


class Failure(Exception):
    pass


def run(cmd, env=None, check=True, capture=True):
    result = subprocess.run(cmd, env=env, check=False, text=True,
                            stdout=subprocess.PIPE if capture else None,
                            stderr=subprocess.PIPE if capture else None)
    if check and result.returncode != 0:
        raise Failure("%s failed (%d): %s" % (" ".join(cmd), result.returncode,
                                              (result.stderr or "").strip()))
    return result.stdout or ""


def find_tools():
    tools = {name: shutil.which(name) for name in ("Xvfb", "xdotool", "import")}
    # /usr/bin/convert is ImageMagick's; another convert may stand earlier in PATH.
    tools["convert"] = "/usr/bin/convert" if os.access("/usr/bin/convert", os.X_OK) else None
    missing = [name for name, path in tools.items() if not path]
    return tools, missing


def start_xvfb(xvfb):
    read_end, write_end = os.pipe()
    proc = subprocess.Popen([xvfb, "-displayfd", str(write_end), "-screen", "0",
                             "%dx%dx24" % SCREEN, "-nolisten", "tcp", "-noreset"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.time() + 20
    while not number.endswith(b"\n") and time.time() < deadline:
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        proc.kill()
        raise Failure("Xvfb did not report a display")
    return proc, ":" + number.decode().strip()


def clone_network(path, shift=200):
    """A stand-in for LaMa with its signature: its prediction is the photo shifted right by
    `shift` pixels of the 512-pixel input, so a hole is filled with the texture beside it,
    like a clone stamp (the app keeps the prediction only under the mask)."""
    import onnx
    from onnx import TensorProto, helper, numpy_helper
    side = 512
    f32 = TensorProto.FLOAT
    nodes = [
        helper.make_node("Pad", ["image", "pads"], ["padded"], mode="reflect"),
        helper.make_node("Slice", ["padded", "starts", "ends", "axes"], ["shifted"]),
        helper.make_node("Mul", ["shifted", "k255"], ["output"]),
    ]
    graph = helper.make_graph(
        nodes, "skivo_e2e_clone",
        [helper.make_tensor_value_info("image", f32, [1, 3, side, side]),
         helper.make_tensor_value_info("mask", f32, [1, 1, side, side])],
        [helper.make_tensor_value_info("output", f32, [1, 3, side, side])],
        [numpy_helper.from_array(np.array([0, 0, 0, shift, 0, 0, 0, 0], np.int64), "pads"),
         numpy_helper.from_array(np.array([0], np.int64), "starts"),
         numpy_helper.from_array(np.array([side], np.int64), "ends"),
         numpy_helper.from_array(np.array([3], np.int64), "axes"),
         numpy_helper.from_array(np.float32(255), "k255")])
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])
    model.ir_version = 8
    onnx.checker.check_model(model)
    onnx.save(model, path)


# A real photograph (Debian's plasma-workspace-wallpapers) and, in fractions of its size, the
# box around the tree trunk that the run removes.
REAL_PHOTO = "/usr/share/wallpapers/Path/contents/images/2560x1600.jpg"
REAL_PHOTO_TARGET = (0.412, 0.08, 0.462, 0.71)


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


class Session:
    def __init__(self, tools, env, out):
        self.tools, self.env, self.out = tools, env, out

    def xdotool(self, *args, check=True):
        return run([self.tools["xdotool"], *map(str, args)], env=self.env, check=check)

    def window(self, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            # "Skivo" alone, or "NAME - Skivo" with a photo.
            ids = self.xdotool("search", "--onlyvisible", "--name", "(^| - )Skivo$",
                               check=False)
            if ids.split():
                wid = ids.split()[0]
                geometry = {}
                for line in self.xdotool("getwindowgeometry", "--shell", wid).splitlines():
                    key, _, value = line.partition("=")
                    geometry[key] = int(value) if value.isdigit() else value
                return wid, geometry
            time.sleep(0.2)
        raise Failure("the Skivo window did not appear")

    def title(self, wid):
        return self.xdotool("getwindowname", wid).strip()

    def expect_title(self, wid, expected):
        deadline = time.time() + 10
        while self.title(wid) != expected and time.time() < deadline:
            time.sleep(0.2)
        if self.title(wid) != expected:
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

    def settle(self, wid, timeout=20):
        """Waits until the window shows the same picture twice in a row."""
        deadline = time.time() + timeout
        last = self.grab(wid)
        while time.time() < deadline:
            time.sleep(0.4)
            now = self.grab(wid)
            if now.shape == last.shape and np.array_equal(now, last):
                return now
            last = now
        return last

    def focus(self, wid):
        self.xdotool("windowfocus", wid, check=False)
        time.sleep(0.3)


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


def ink_clusters(ink, min_gap=6):
    """Column ranges of a band's ink, split where at least min_gap empty columns lie."""
    cols = ink.any(axis=0)
    clusters, start, gap = [], None, 0
    for x, on in enumerate(list(cols) + [False] * min_gap):
        if on:
            if start is None:
                start = x
            gap = 0
        elif start is not None:
            gap += 1
            if gap >= min_gap:
                clusters.append((start, x - gap))
                start = None
    return clusters


def ink_of(img, rows):
    part = img[rows].astype(int)
    background = np.median(part.reshape(-1, 3), axis=0)
    return np.abs(part - background).sum(axis=2) > 60


def banner_buttons(img):
    """Centres of the banner's buttons: the banner lies between the second and third lines
    that cross the whole window (under the menu bar, under the toolbar, under the banner)."""
    top = ink_of(img, slice(0, 200))
    lines = [y for y in range(top.shape[0]) if top[y].all()]
    lines = [y for i, y in enumerate(lines) if i == 0 or lines[i - 1] != y - 1]
    if len(lines) < 3:
        raise Failure("no banner found")
    a, b = lines[1] + 2, lines[2] - 1
    band = ink_of(img, slice(a, b))
    clusters = ink_clusters(band, min_gap=8)
    # The buttons are right of the text's wide gap: take clusters that are button-sized.
    centre_y = (a + b) // 2
    return [((x0 + x1) // 2, centre_y) for x0, x1 in clusters if x1 - x0 > 40 and x0 > 300]


def toolbar_buttons(img):
    """Centres of the toolbar's buttons, found from their icons: the first band of rows
    under the menu bar tall enough to be icons, split into column clusters."""
    top = img[:160].astype(int)
    background = np.median(top.reshape(-1, 3), axis=0)
    ink = np.abs(top - background).sum(axis=2) > 60
    rows = ink.sum(axis=1) > 0
    bands, start = [], None
    for y, on in enumerate(list(rows) + [False]):
        if on and start is None:
            start = y
        elif not on and start is not None:
            bands.append((start, y))
            start = None
    icon_band = next(((a, b) for a, b in bands if b - a >= 14), None)
    if icon_band is None:
        raise Failure("no toolbar icons found")
    clusters = ink_clusters(ink[icon_band[0]:icon_band[1]])
    centre_y = (icon_band[0] + icon_band[1]) // 2
    return [((a + b) // 2, centre_y) for a, b in clusters]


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


def isolated_env(home):
    """The environment of a run whose data, settings, cache and temporary files all live in
    `home`, on the X11 platform."""
    env = dict(os.environ)
    for key in ("data", "config", "cache", "tmp", "runtime"):
        os.makedirs(os.path.join(home, key), mode=0o700)
    env.update(XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_CACHE_HOME=os.path.join(home, "cache"),
               TMPDIR=os.path.join(home, "tmp"),
               XDG_RUNTIME_DIR=os.path.join(home, "runtime"),
               QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    return env


def launch(bin_dir, env, *args):
    return subprocess.Popen([os.path.join(bin_dir, "skivo"), *args], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def quit_app(session, proc, wid, unsaved=False):
    session.focus(wid)
    session.xdotool("key", "ctrl+q", check=False)
    if unsaved:
        # An erase not yet saved: the question comes first (titled "Skivo" alone, while the
        # window's title names the photo), and Don't Save (Alt+N) lets the window close.
        deadline = time.time() + 10
        ids = ""
        while not ids.split() and time.time() < deadline:
            ids = session.xdotool("search", "--onlyvisible", "--name", "^Skivo$", check=False)
            time.sleep(0.2)
        if not ids.split():
            proc.terminate()
            proc.wait(timeout=10)
            raise Failure("Ctrl+Q did not ask about the unsaved erase")
        question = ids.split()[0]
        session.settle(question)
        session.screenshot(question, "06-unsaved-question.png")
        session.focus(question)
        session.xdotool("key", "alt+n", check=False)
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.terminate()
        proc.wait(timeout=10)
        raise Failure("Ctrl+Q did not quit")
    out, err = proc.communicate()
    if proc.returncode != 0:
        raise Failure("skivo exited with %d: %s" % (proc.returncode, err))
    return out, err


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--fixtures", default="")
    parser.add_argument("--generated-photo", action="store_true",
                        help="use the generated landscape even when the real photo is installed")
    parser.add_argument("--icon-theme", default="", help="e.g. Adwaita, to see themed icons")
    args = parser.parse_args()

    tools, missing = find_tools()
    if missing:
        print("SKIPPED: the end-to-end run needs %s (scripts/bootstrap installs them)"
              % ", ".join(missing))
        return SKIP
    os.makedirs(args.out, exist_ok=True)
    home = tempfile.mkdtemp(prefix="skivo-e2e-")
    xvfb = None
    try:
        env = isolated_env(home)
        if args.icon_theme:
            env["XDG_CURRENT_DESKTOP"] = "GNOME"  # Qt then asks for the theme below
        xvfb, display = start_xvfb(tools["Xvfb"])
        env["DISPLAY"] = display
        session = Session(tools, env, args.out)

        # 1. The first launch: no network yet, no photo; then the address prompt.
        proc = launch(args.bin, env)
        wid, geometry = session.window()
        first = session.settle(wid)
        session.screenshot(wid, "01-empty-window.png")
        print("window geometry:", geometry)
        if geometry["WIDTH"] < 860 or geometry["HEIGHT"] < 560:
            raise Failure("window smaller than its minimum content: %s" % geometry)
        buttons = banner_buttons(first)
        if len(buttons) < 2:
            raise Failure("the banner shows %d buttons instead of 2" % len(buttons))
        set_url = buttons[-2]
        session.xdotool("mousemove", geometry["X"] + set_url[0], geometry["Y"] + set_url[1],
                        "click", "1")
        time.sleep(1.0)
        session.screenshot("root", "01b-address-prompt.png")
        session.xdotool("key", "Escape")
        time.sleep(0.5)
        quit_app(session, proc, wid)

        # The network the app loads at start, installed the way a user would.
        network = os.path.join(home, "lama_clone.onnx")
        try:
            clone_network(network)
        except ImportError:
            network = os.path.join(args.fixtures, "lama_identity.onnx")
        run([os.path.join(args.bin, "skivo-cli"), "install", network], env=env)
        if not os.path.exists(os.path.join(home, "data", "Skivo", "LaMa.ort")):
            raise Failure("skivo-cli install left no Skivo/LaMa.ort")


        # 2. A photo from the command line.
        photo = os.path.join(home, "photo.jpg")
        generated = make_photo(tools["convert"], photo, real=not args.generated_photo)
        proc = launch(args.bin, env, photo)
        wid, geometry = session.window()
        time.sleep(1.0)
        loaded = session.settle(wid)
        session.screenshot(wid, "02-photo.png")
        session.expect_title(wid, "photo.jpg - Skivo")
        if generated:
            box = bounding_box(red_pixels(loaded))
            if box is None:
                raise Failure("the red ball of the photo is not on screen")
            red_before = int(red_pixels(loaded).sum())
            pad = 14
            box = (box[0] - pad, box[1] - pad, box[2] + pad, box[3] + pad)
        else:
            px0, py0, px1, py1 = photo_rect(loaded)
            fx0, fy0, fx1, fy1 = REAL_PHOTO_TARGET
            box = (int(px0 + (px1 - px0) * fx0), int(py0 + (py1 - py0) * fy0),
                   int(px0 + (px1 - px0) * fx1), int(py0 + (py1 - py0) * fy1))
            red_before = None
        print("painting over", box)

        # 3. Paint the mask with real pointer events.
        origin = (geometry["X"], geometry["Y"])
        paint_over(session, wid, origin, box)
        session.xdotool("mousemove", origin[0] + box[2] + 60, origin[1] + box[1])
        painted = session.settle(wid)
        session.screenshot(wid, "03-mask-painted.png")
        if np.array_equal(painted, loaded):
            raise Failure("painting changed nothing on screen")

        # 4. Erase with Ctrl+Return.
        session.focus(wid)
        session.xdotool("key", "ctrl+Return")
        time.sleep(1.0)
        erased = session.settle(wid, timeout=60)
        session.screenshot(wid, "04-erased.png")
        session.expect_title(wid, "photo.jpg* - Skivo")  # an erase not yet saved
        if np.array_equal(erased, painted):
            raise Failure("Ctrl+Return changed nothing on screen")
        if red_before is not None:
            x0, y0, x1, y1 = box
            left = int(red_pixels(erased[y0:y1, x0:x1]).sum())
            print("red pixels of the ball: before %d, after the erase %d" % (red_before, left))
            if left > red_before * 0.05:
                raise Failure("the ball is still there after the erase")

        # 5. Compare: the toolbar toggle, then the split dragged onto the erased spot.
        buttons = toolbar_buttons(erased)
        if len(buttons) != 10:
            raise Failure("found %d toolbar buttons instead of 10" % len(buttons))
        cx, cy = buttons[3]
        session.xdotool("mousemove", origin[0] + cx, origin[1] + cy, "click", "1")
        time.sleep(0.5)
        split_x = (box[0] + box[2]) // 2
        split_y = box[3] + 40
        session.xdotool("mousemove", origin[0] + split_x + 80, origin[1] + split_y,
                        "mousedown", "1", "mousemove", origin[0] + split_x + 40,
                        origin[1] + split_y, "sleep", "0.05", "mousemove",
                        origin[0] + split_x, origin[1] + split_y, "mouseup", "1")
        session.xdotool("mousemove", origin[0] + split_x + 3, origin[1] + split_y - 60)
        compared = session.settle(wid)
        session.screenshot(wid, "05-compare.png")
        if np.array_equal(compared, erased):
            raise Failure("Compare changed nothing on screen")
        if red_before is not None:
            x0, y0, x1, y1 = box
            if int(red_pixels(compared[y0:y1, x0:x1]).sum()) < red_before * 0.2:
                raise Failure("the before side of the split does not show the ball")

        out, err = quit_app(session, proc, wid, unsaved=True)
        if out.strip():
            raise Failure("the app printed to the terminal: %s" % out.strip())
        print("e2e: 6 screenshots in", args.out)
        return 0
    except Failure as failure:
        print("FAILED:", failure, file=sys.stderr)
        return 1
    finally:
        if xvfb is not None:
            xvfb.terminate()
            try:
                xvfb.wait(timeout=10)
            except subprocess.TimeoutExpired:
                xvfb.kill()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
