#!/usr/bin/env python3
"""Skivo end to end in a real X server: the installed network, a photo from the command line,
a mask painted with real pointer events, Ctrl+Return, and the before/after view. Screenshots
of each step land in --out.

    e2e_xvfb.py --bin BUILD/bin --out BUILD/screenshots [--fixtures DIR] [--network FILE|real]

--network installs that network instead of the generated clone-stamp stand-in; "real" takes
the real LaMa network from tests/support/real_model.py (run by $SKIVO_VENV_PYTHON), and the
run is skipped with its reason when that cannot be had. Exits 77 (skipped) when Xvfb, xdotool
or ImageMagick are missing.
"""
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_support import (QUESTION_TITLE, Failure, bounding_box, main_of,  # noqa: E402
                          make_photo, paint_over, photo_rect, quit_app, red_pixels, run,
                          until)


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
# box around the tree trunk that the run removes.# In fractions of the real photo's size, the box around the tree trunk that the run removes.
REAL_PHOTO_TARGET = (0.412, 0.08, 0.462, 0.71)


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

def shows_photo(img):
    """Whether the canvas shows a photo (a Failure from photo_rect means not yet)."""
    try:
        photo_rect(img)
        return True
    except Failure:
        return False


def arguments(parser):
    parser.add_argument("--generated-photo", action="store_true",
                        help="use the generated landscape even when the real photo is installed")
    parser.add_argument("--icon-theme", default="", help="e.g. Adwaita, to see themed icons")
    parser.add_argument("--network", default="",
                        help="a network file to install, or 'real' for the real LaMa network")


SKIP = 77


def chosen_network(args, home):
    """The network file to install, or None when the real one cannot be had (then the reason
    has been printed)."""
    if not args.network:
        network = os.path.join(home, "lama_clone.onnx")
        try:
            clone_network(network)
        except ImportError:
            network = os.path.join(args.fixtures, "lama_identity.onnx")
        return network
    if args.network != "real":
        return args.network
    python = os.environ.get("SKIVO_VENV_PYTHON", "")
    if not python:
        print("SKIPPED: no Python environment with the Hugging Face client (scripts/python-env)")
        return None
    fetcher = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                           "real_model.py")
    fetched = subprocess.run([python, fetcher], capture_output=True, text=True)
    if fetched.returncode != 0:
        print("SKIPPED:", fetched.stderr.strip())
        return None
    return fetched.stdout.strip().splitlines()[-1]


def export_from_window(session, wid, photo):
    """File > Export with the proposed name and quality: the full-size photo lands beside the
    original as NAME-edited.jpg, and the title loses its mark of unsaved work."""
    exported = os.path.splitext(photo)[0] + "-edited.jpg"
    session.focus(wid)
    session.xdotool("key", "ctrl+shift+e")
    dialog = session.wait_window("^Export$", besides=[wid])
    if dialog is None:
        raise Failure("Ctrl+Shift+E showed no Export dialog")
    session.settle(dialog)
    session.screenshot(dialog, "06-export-dialog.png")
    session.focus(dialog)
    session.xdotool("key", "Return")
    quality = session.wait_window("^Export as JPEG$", besides=[wid, dialog])
    if quality is None:
        raise Failure("the Export dialog's Return asked for no JPEG quality")
    session.settle(quality)
    session.screenshot(quality, "07-export-quality.png")
    session.focus(quality)
    session.xdotool("key", "Return")
    session.expect_title(wid, "photo.jpg - Skivo")
    if not until(lambda: os.path.exists(exported)):
        raise Failure("the export wrote no %s" % exported)
    session.screenshot(wid, "08-exported.png")
    return exported


def e2e(session):
    args, env, home, tools = session.args, session.env, session.home, session.tools
    if args.icon_theme:
        env["XDG_CURRENT_DESKTOP"] = "GNOME"  # Qt then asks for the theme below

    # 1. The first launch: no network yet, no photo; then the address prompt.
    proc, wid, geometry = session.start()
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
    # Titled "Skivo" like the window without a photo.
    prompt = session.wait_window(QUESTION_TITLE, besides=[wid])
    if prompt is None:
        raise Failure("Set address… showed no prompt")
    session.settle(prompt)
    session.screenshot("root", "01b-address-prompt.png")
    session.xdotool("key", "Escape")
    if not session.wait_no_window(QUESTION_TITLE, besides=[wid]):
        raise Failure("Escape did not close the address prompt")
    quit_app(session, proc, wid)

    # The network the app loads at start, installed the way a user would.
    network = chosen_network(args, home)
    if network is None:
        return SKIP
    print("network:", network)
    run([os.path.join(args.bin, "skivo-cli"), "install", network], env=env)
    if not os.path.exists(os.path.join(home, "data", "Skivo", "LaMa.ort")):
        raise Failure("skivo-cli install left no Skivo/LaMa.ort")


    # 2. A photo from the command line.
    photo = os.path.join(home, "photo.jpg")
    generated = make_photo(tools["convert"], photo, real=not args.generated_photo)
    proc, wid, geometry = session.start(photo)
    session.expect_title(wid, "photo.jpg - Skivo")
    session.wait_picture(wid, lambda img: red_pixels(img).any() if generated
                         else shows_photo(img), "the photo did not show on the canvas")
    loaded = session.settle(wid)
    session.screenshot(wid, "02-photo.png")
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
    session.expect_title(wid, "photo.jpg* - Skivo")  # an erase not yet saved
    erased = session.settle(wid)
    session.screenshot(wid, "04-erased.png")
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
    if len(buttons) != 11:
        raise Failure("found %d toolbar buttons instead of 11" % len(buttons))
    cx, cy = buttons[3]
    session.xdotool("mousemove", origin[0] + cx, origin[1] + cy, "click", "1")
    session.wait_change(wid, erased, "the Compare button changed nothing on screen")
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

    # 6. Leave the comparison and export the full-size photo; the work is then saved.
    session.focus(wid)
    session.xdotool("key", "Escape")
    session.wait_change(wid, compared, "Escape did not leave the comparison")
    exported = export_from_window(session, wid, photo)
    identify = "/usr/bin/identify"  # ImageMagick's, beside its convert
    size = run([identify, "-format", "%w %h", exported]).split()
    original = run([identify, "-format", "%w %h", photo]).split()
    print("exported %s: %s x %s (the photo: %s x %s)" % (exported, *size, *original))
    if size != original:
        raise Failure("the export is not the photo's full size")

    out, err = quit_app(session, proc, wid)
    if out.strip():
        raise Failure("the app printed to the terminal: %s" % out.strip())
    print("e2e: 9 screenshots in", args.out)
    return 0


def main():
    return main_of("end-to-end", "e2e", e2e, add_arguments=arguments)


if __name__ == "__main__":
    sys.exit(main())
