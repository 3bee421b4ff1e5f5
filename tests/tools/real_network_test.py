#!/usr/bin/env python3
"""The real LaMa network through Skivo: installed by skivo-cli, its binding, the installed .ort
against the original .onnx, a second runtime (onnxruntime's Python package) on the same input,
and a real erase of a real photo.

    real_network_test.py --bin BUILD/bin --work DIR --photo JPEG [--model FILE] [--try-download]

--model names the network file (a stand-in, to try the test itself); without it the file comes
from tests/support/real_model.py, which exits 77 with its reason when the network cannot be
had here, and so does this test. --try-download first lets skivo-cli fetch the built-in
default by itself, as a user's Skivo would, and says what happened.
"""
import argparse
import os
import shutil
import subprocess
import sys

import numpy as np

SKIP = 77
SIDE = 512
HERE = os.path.dirname(os.path.abspath(__file__))
# Bounds on 0..255 (the network's output scale). The installed .ort is compiled with graph
# rewrites and level ALL, which reorder float sums: it may differ from the basic level by
# rounding, never by a visible step.
ORT_VS_ONNX = 1.0
SECOND_RUNTIME = 1.0


def run(command, env, timeout=3600):
    done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=timeout)
    return done.returncode, done.stdout, done.stderr


def fail(text):
    print("real_network_test: FAILED: " + text, file=sys.stderr)
    sys.exit(1)


def predictions(path):
    out = np.fromfile(path, np.float32).reshape(3, SIDE, SIDE)
    # Exports differ in scale: LaMa's own returns 0..255, some 0..1.
    return out * 255.0 if out.max() <= 1.5 else out


def python_prediction(model, inputs):
    import onnxruntime
    rgba = np.fromfile(os.path.join(inputs, "rgba.raw"), np.uint8).reshape(SIDE, SIDE, 4)
    mask = np.fromfile(os.path.join(inputs, "mask.raw"), np.uint8).reshape(SIDE, SIDE)
    image = (rgba[:, :, :3].transpose(2, 0, 1).astype(np.float32) / np.float32(255))[None]
    hole = (mask >= 128).astype(np.float32)[None, None]
    options = onnxruntime.SessionOptions()
    options.graph_optimization_level = onnxruntime.GraphOptimizationLevel.ORT_ENABLE_BASIC
    session = onnxruntime.InferenceSession(model, options, providers=["CPUExecutionProvider"])
    out = session.run(["output"], {"image": image, "mask": hole})[0][0]
    return (out * 255.0 if out.max() <= 1.5 else out), onnxruntime.__version__


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--photo", required=True)
    parser.add_argument("--model")
    parser.add_argument("--try-download", action="store_true")
    args = parser.parse_args()
    if not os.path.isfile(args.photo):
        print(f"real_network_test: no photo at {args.photo} (Debian's "
              "plasma-workspace-wallpapers; scripts/bootstrap installs it)", file=sys.stderr)
        return SKIP
    cli = os.path.join(args.bin, "skivo-cli")
    bench = os.path.join(args.bin, "erase_speed_bench")
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_CACHE_HOME=os.environ.get("XDG_CACHE_HOME") or
               os.path.expanduser("~/.cache"), TMPDIR=work)
    installed = os.path.join(home, "data", "Skivo", "LaMa.ort")

    if args.try_download:
        code, out, err = run([cli, "install", "--verbose"], env)
        print(f"skivo-cli install (the built-in default): exit {code}: "
              f"{(out + err).strip().splitlines()[-1] if (out + err).strip() else ''}")

    model = args.model
    if not model:
        fetched = subprocess.run([sys.executable, os.path.join(HERE, "..", "support",
                                                              "real_model.py")],
                                 capture_output=True, text=True, timeout=3600)
        if fetched.returncode == SKIP:
            print(fetched.stderr.strip(), file=sys.stderr)
            return SKIP
        if fetched.returncode != 0:
            fail("fetching the network: " + fetched.stderr.strip())
        model = fetched.stdout.strip().splitlines()[-1]
        print(fetched.stderr.strip())
    print(f"network: {model} ({os.path.getsize(model)} bytes)")

    if not os.path.isfile(installed):
        code, out, err = run([cli, "install", model, "--verbose"], env)
        if code != 0 or out.strip() != "ready":
            fail(f"skivo-cli install {model}: exit {code}: {err.strip()}")
    code, out, err = run([cli, "model-info", installed], env)
    if code != 0:
        fail(f"model-info: {err.strip()}")
    binding = out[out.find("Binding:"):]
    print(binding.strip())
    for line in ("image input: ", "mask input: ", "output: ", "size: 512"):
        if line not in binding:
            fail(f"model-info names no '{line.strip()}' in its binding:\n{out}")

    inputs = os.path.join(work, "inputs")
    os.makedirs(inputs)
    for command in ([bench, "prepare", args.photo, inputs],
                    [bench, "check", installed, inputs, os.path.join(work, "ort.f32")],
                    [bench, "check", model, inputs, os.path.join(work, "basic.f32"), "level=1"]):
        code, out, err = run(command, env)
        if code != 0:
            fail(f"{' '.join(command)}: {err.strip()}")
    compiled = predictions(os.path.join(work, "ort.f32"))
    basic = predictions(os.path.join(work, "basic.f32"))
    ort_vs_onnx = float(np.abs(compiled - basic).max())
    print(f"installed .ort against the .onnx at the basic level: largest difference "
          f"{ort_vs_onnx:.4f} on 0..255 (bound {ORT_VS_ONNX})")
    if ort_vs_onnx > ORT_VS_ONNX:
        fail("the installed model predicts differently from the original")

    second, version = python_prediction(model, inputs)
    agreement = float(np.abs(second - basic).max())
    print(f"onnxruntime {version} (Python) against Skivo's session: largest difference "
          f"{agreement:.4f} on 0..255 (bound {SECOND_RUNTIME})")
    if agreement > SECOND_RUNTIME:
        fail("a second runtime predicts differently")

    # A real erase through the whole pipeline: the photo at full size out, changed in the hole.
    mask = os.path.join(work, "mask.png")
    size = subprocess.run(["identify", "-format", "%w %h", args.photo], capture_output=True,
                          text=True, check=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    subprocess.run(["convert", "-size", f"{width}x{height}", "xc:black", "-fill", "white",
                    "-draw", f"ellipse {width // 2},{height // 2} {width // 12},{height // 9} 0,360",
                    mask], check=True)
    out_path = os.path.join(work, "erased.jpg")
    code, out, err = run([cli, "erase", args.photo, mask, "-o", out_path, "--verbose"], env)
    if code != 0 or not os.path.isfile(out_path):
        fail(f"skivo-cli erase: exit {code}: {err.strip()}")
    print(f"erased: {out_path}")
    print(f"real_network: ort_vs_onnx={ort_vs_onnx:.4f} second_runtime={agreement:.4f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
