#!/usr/bin/env python3
"""Erase quality on real photos, where the truth is known (on demand; ctest runs only its smoke
run).

    run.py SKIVO_CLI WORK_DIR [--model FILE] [--full-size] [--photos N] [--side PX]

For each of twelve real photos of Debian's plasma-workspace-wallpapers, scaled to 1536 pixels
on the long side, two holes: a region of the photo masked (the truth is the photo itself) and
an object cut from another photo, pasted in and masked (the truth is the photo without it).
Skivo (skivo-cli erase with the network installed from FILE, else the real LaMa network of
tests/support/real_model.py), OpenCV's Telea inpainting and a mean-colour fill each fill the
hole; in the hole, against the truth: PSNR and SSIM, and the mean error in the mask's soft
edge (where seams show). Prints a table, writes WORK_DIR/contact.png (input, mask, Skivo,
Telea, truth for every case) and ends
    quality: skivo_psnr= telea_psnr= skivo_ssim= telea_ssim= seam_max=
--full-size adds the same measure on a 37-megapixel photo erased at its full size. --photos
and --side take fewer photos or another size (the tests' smoke run: 2 photos at 256 pixels).
Exits 77 when no network can be had.
"""
import argparse
import math
import os
import shutil
import subprocess
import sys

import numpy as np

try:
    import cv2
except ImportError:
    # Debian's python3-opencv comes with the benchmark extras (scripts/bootstrap --bench).
    print("quality: skipped: OpenCV's Python module is missing (scripts/bootstrap --bench "
          "installs python3-opencv)", file=sys.stderr)
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
WALLPAPERS = "/usr/share/wallpapers"
# The real photographs among the package's wallpapers (the rest are drawings and renders).
PHOTOS = ["BytheWater", "ColdRipple", "ColorfulCups", "DarkestHour", "EveningGlow",
          "FallenLeaf", "Grey", "Kite", "MilkyWay", "Path", "Volna", "summer_1am"]
FEATHER = 8


def log(text):
    print(text, flush=True)


def largest(name):
    folder = os.path.join(WALLPAPERS, name, "contents", "images")
    files = [os.path.join(folder, f) for f in os.listdir(folder)]
    return max(files, key=lambda f: os.path.getsize(f))


def scaled(image, side):
    h, w = image.shape[:2]
    k = side / max(h, w)
    return cv2.resize(image, (round(w * k), round(h * k)), interpolation=cv2.INTER_AREA)


def soft_blob(h, w, cx, cy, rx, ry, angle, feather):
    """A rotated ellipse, 255 inside, falling to 0 over `feather` pixels outside its edge."""
    hard = np.zeros((h, w), np.uint8)
    cv2.ellipse(hard, (int(cx), int(cy)), (int(rx), int(ry)), angle, 0, 360, 255, -1)
    outside = cv2.distanceTransform(255 - hard, cv2.DIST_L2, 5)
    return np.clip(255.0 * (1.0 - outside / feather), 0, 255).astype(np.uint8)


def cases(photos, rng):
    """(name, input, mask, truth) for both kinds of hole of every photo."""
    for i, (name, truth) in enumerate(photos):
        h, w = truth.shape[:2]
        for kind in ("region", "object"):
            rx, ry = rng.uniform(0.06, 0.11) * w, rng.uniform(0.08, 0.14) * h
            cx, cy = rng.uniform(rx + 40, w - rx - 40), rng.uniform(ry + 40, h - ry - 40)
            angle = rng.uniform(0, 180)
            picture = truth.copy()
            if kind == "object":
                # Cut from the next photo, pasted with a hard edge as a real object sits.
                donor = photos[(i + 1) % len(photos)][1]
                dh, dw = donor.shape[:2]
                ox, oy = rng.uniform(rx, dw - rx), rng.uniform(ry, dh - ry)
                shape = np.zeros((h, w), np.uint8)
                cv2.ellipse(shape, (int(cx), int(cy)), (int(rx * 0.8), int(ry * 0.8)), angle,
                            0, 360, 255, -1)
                shift = np.float32([[1, 0, ox - cx], [0, 1, oy - cy]])
                moved = cv2.warpAffine(donor, shift, (w, h), flags=cv2.WARP_INVERSE_MAP,
                                       borderMode=cv2.BORDER_REFLECT)
                picture[shape > 0] = moved[shape > 0]
            # The user paints a little past the object's edge with a soft brush.
            mask = soft_blob(h, w, cx, cy, rx, ry, angle, FEATHER)
            yield f"{name}/{kind}", picture, mask, truth


def skivo_erase(cli, env, picture, mask, work, tag):
    source = os.path.join(work, f"{tag}-in.png")
    mask_path = os.path.join(work, f"{tag}-mask.png")
    out = os.path.join(work, f"{tag}-skivo.png")
    cv2.imwrite(source, picture)
    cv2.imwrite(mask_path, mask)
    model = os.path.join(env["XDG_DATA_HOME"], "Skivo", "LaMa.ort")
    done = subprocess.run([cli, "erase", source, mask_path, "-o", out, "--model", model],
                          env=env, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"quality: skivo-cli erase {tag} failed: {done.stderr.strip()}")
    return cv2.imread(out, cv2.IMREAD_COLOR)


def telea(picture, mask):
    return cv2.inpaint(picture, (mask > 0).astype(np.uint8) * 255, 5, cv2.INPAINT_TELEA)


def mean_fill(picture, mask):
    hole = mask > 0
    ring = cv2.dilate(hole.astype(np.uint8), np.ones((15, 15), np.uint8)).astype(bool) & ~hole
    filled = picture.copy()
    filled[hole] = picture[ring].mean(axis=0).round().astype(np.uint8)
    return filled


def psnr(a, b, where):
    diff = a[where].astype(np.float64) - b[where].astype(np.float64)
    mse = float(np.mean(diff * diff))
    return 99.0 if mse == 0 else 10 * math.log10(255.0 ** 2 / mse)


def ssim(a, b, where):
    """Mean SSIM (grey, 7 x 7 Gaussian windows) over the hole's pixels."""
    x = cv2.cvtColor(a, cv2.COLOR_BGR2GRAY).astype(np.float64)
    y = cv2.cvtColor(b, cv2.COLOR_BGR2GRAY).astype(np.float64)
    blur = lambda v: cv2.GaussianBlur(v, (7, 7), 1.5)  # noqa: E731
    mx, my = blur(x), blur(y)
    vx, vy, cxy = blur(x * x) - mx * mx, blur(y * y) - my * my, blur(x * y) - mx * my
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    s = ((2 * mx * my + c1) * (2 * cxy + c2)) / ((mx * mx + my * my + c1) * (vx + vy + c2))
    return float(s[where].mean())


def seam(a, truth, mask):
    """Mean absolute error (0..255) in the mask's soft edge, where a filled hole meets the
    photo it was not taken from."""
    band = (mask > 0) & (mask < 255)
    return float(np.abs(a[band].astype(np.float64) - truth[band].astype(np.float64)).mean())


def crop_of(image, mask, height=160):
    ys, xs = np.nonzero(mask)
    y0, y1, x0, x1 = ys.min(), ys.max(), xs.min(), xs.max()
    my, mx = (y1 - y0) // 2, (x1 - x0) // 2
    h, w = image.shape[:2]
    part = image[max(0, y0 - my):min(h, y1 + my), max(0, x0 - mx):min(w, x1 + mx)]
    if part.ndim == 2:
        part = cv2.cvtColor(part, cv2.COLOR_GRAY2BGR)
    k = height / part.shape[0]
    return cv2.resize(part, (max(1, round(part.shape[1] * k)), height))


def network(args, work):
    if args.model:
        return args.model
    fetched = subprocess.run([sys.executable, os.path.join(ROOT, "tests", "support",
                                                          "real_model.py")],
                             capture_output=True, text=True)
    if fetched.returncode != 0:
        log(fetched.stderr.strip())
        log("quality: skipped=no_real_network")
        sys.exit(77)
    return fetched.stdout.strip().splitlines()[-1]


def measure(name, picture, mask, truth, skivo, rows):
    hole = mask > 0
    results = {"case": name}
    for label, filled in (("skivo", skivo), ("telea", telea(picture, mask)),
                          ("mean", mean_fill(picture, mask))):
        results[f"{label}_psnr"] = psnr(filled, truth, hole)
        results[f"{label}_ssim"] = ssim(filled, truth, hole)
        results[f"{label}_seam"] = seam(filled, truth, mask)
        results[f"{label}_image"] = filled
    rows.append(results)
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("work")
    parser.add_argument("--model")
    parser.add_argument("--full-size", action="store_true")
    parser.add_argument("--photos", type=int, default=len(PHOTOS),
                        choices=range(1, len(PHOTOS) + 1), metavar="N",
                        help=f"how many of the {len(PHOTOS)} photos")
    parser.add_argument("--side", type=int, default=1536, choices=range(64, 8193), metavar="PX",
                        help="the photos' long side")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    model = network(args, work)
    home = os.path.join(work, "home")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), TMPDIR=work)
    done = subprocess.run([args.cli, "install", model], env=env, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"quality: skivo-cli install {model} failed: {done.stderr.strip()}")
    log(f"network: {model}")

    photos = []
    for name in PHOTOS[:args.photos]:
        image = cv2.imread(largest(name), cv2.IMREAD_COLOR)
        if image is None:
            sys.exit(f"quality: no photo {name} (Debian's plasma-workspace-wallpapers)")
        photos.append((name, scaled(image, args.side)))
    rng = np.random.default_rng(7)
    rows, sheet = [], []
    for i, (name, picture, mask, truth) in enumerate(cases(photos, rng)):
        skivo = skivo_erase(args.cli, env, picture, mask, work, f"case{i:02d}")
        r = measure(name, picture, mask, truth, skivo, rows)
        sheet.append(np.hstack([crop_of(x, mask) for x in
                                (picture, mask, r["skivo_image"], r["telea_image"], truth)]))

    if args.full_size:
        # The beach photo brought to 8192 x 4608 (37.7 MP) and erased at that size.
        big = cv2.resize(cv2.imread(largest("Volna"), cv2.IMREAD_COLOR), (8192, 4608),
                         interpolation=cv2.INTER_CUBIC)
        h, w = big.shape[:2]
        mask = soft_blob(h, w, w * 0.4, h * 0.55, w * 0.05, h * 0.08, 30, FEATHER * 5)
        skivo = skivo_erase(args.cli, env, big, mask, work, "fullsize")
        r = measure("Volna at 8192 x 4608", big, mask, big, skivo, rows)
        sheet.append(np.hstack([crop_of(x, mask) for x in
                                (big, mask, r["skivo_image"], r["telea_image"], big)]))

    log(f"{'case':<26} {'Skivo PSNR':>10} {'Telea':>7} {'mean':>7}   {'Skivo SSIM':>10} "
        f"{'Telea':>6} {'mean':>6}   {'seam Skivo':>10} {'Telea':>6}")
    for r in rows:
        log(f"{r['case']:<26} {r['skivo_psnr']:10.2f} {r['telea_psnr']:7.2f} "
            f"{r['mean_psnr']:7.2f}   {r['skivo_ssim']:10.3f} {r['telea_ssim']:6.3f} "
            f"{r['mean_ssim']:6.3f}   {r['skivo_seam']:10.2f} {r['telea_seam']:6.2f}")
    mean = lambda key: float(np.mean([r[key] for r in rows]))  # noqa: E731
    worse = [r["case"] for r in rows
             if r["skivo_psnr"] <= max(r["telea_psnr"], r["mean_psnr"])]
    log(f"cases where Skivo's PSNR does not beat both baselines: {', '.join(worse) or 'none'}")
    width = max(row.shape[1] for row in sheet)
    sheet = [np.pad(row, ((0, 4), (0, width - row.shape[1]), (0, 0))) for row in sheet]
    contact = os.path.join(work, "contact.png")
    cv2.imwrite(contact, np.vstack(sheet))
    log(f"contact sheet (input, mask, Skivo, Telea, truth): {contact}")
    log(f"quality: skivo_psnr={mean('skivo_psnr'):.2f} telea_psnr={mean('telea_psnr'):.2f} "
        f"skivo_ssim={mean('skivo_ssim'):.3f} telea_ssim={mean('telea_ssim'):.3f} "
        f"mean_fill_psnr={mean('mean_psnr'):.2f} "
        f"seam_max={max(r['skivo_seam'] for r in rows):.2f}")


if __name__ == "__main__":
    main()
