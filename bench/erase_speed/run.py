#!/usr/bin/env python3
"""The erase-speed benchmark: Skivo's LaMa prediction against PyTorch and the machine's rate.

In one run on one input: generates (once, cached) a LaMa-sized model with random weights,
proves it against the same network in PyTorch, compiles it to .ort, and measures Skivo's
Lama::predict, PyTorch with the same thread count, a large MatMul in ONNX Runtime, model
load times, peak memory and the pipeline's work outside the prediction on a 3072 x 2304 photo.

  run.py BENCH_EXE WORK_DIR [--tune]
"""
import os
import statistics
import subprocess
import sys
import time

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import count_flops  # noqa: E402
import lama_sized_torch  # noqa: E402

PHOTO = "/usr/share/wallpapers/SafeLanding/contents/images/5120x2880.jpg"
SIDE = 512
REPEATS = 5


def log(text):
    print(text, flush=True)


def bench(exe, *args):
    """Runs one erase_speed_bench command; returns its key=value lines as a dict."""
    out = subprocess.run([exe, *map(str, args)], check=True, capture_output=True, text=True)
    values = {}
    for line in out.stdout.splitlines():
        key, _, value = line.partition("=")
        try:
            values[key] = float(value)
        except ValueError:
            values[key] = value
    return values


def stale(target, *sources):
    return not os.path.exists(target) or any(
        os.path.getmtime(s) > os.path.getmtime(target) for s in sources)


def ensure_models(work):
    models = os.path.join(work, "models")
    onnx_path = os.path.join(models, "lama_sized.onnx")
    generator = os.path.join(HERE, "make_lama_sized.py")
    if stale(onnx_path, generator, os.path.join(HERE, "lama_sized_torch.py")):
        log("generating the LaMa-sized model (about a minute)...")
        subprocess.run([sys.executable, generator, models], check=True)
    matmul = os.path.join(models, "matmul.onnx")
    if stale(matmul, os.path.join(HERE, "make_matmul.py")):
        subprocess.run([sys.executable, os.path.join(HERE, "make_matmul.py"), matmul, "2048"],
                       check=True)
    return onnx_path, os.path.join(models, "lama_sized.npz"), matmul


def torch_inputs(inputs):
    """The same floats Skivo's feature coding makes: R / 255 per plane, mask >= 128 as 1."""
    rgba = np.fromfile(os.path.join(inputs, "rgba.raw"), np.uint8).reshape(SIDE, SIDE, 4)
    mask = np.fromfile(os.path.join(inputs, "mask.raw"), np.uint8).reshape(SIDE, SIDE)
    image = rgba[:, :, :3].transpose(2, 0, 1).astype(np.float32) / np.float32(255)
    hole = (mask >= 128).astype(np.float32)
    return torch.from_numpy(image[None].copy()), torch.from_numpy(hole[None, None].copy())


def run_torch(npz, inputs, threads):
    torch.set_num_threads(threads)
    model = lama_sized_torch.load_fused(npz)
    image, mask = torch_inputs(inputs)
    times = []
    with torch.inference_mode():
        for _ in range(REPEATS + 1):
            start = time.perf_counter()
            out = model(image, mask)
            times.append(time.perf_counter() - start)
    return out[0].numpy(), times[0], statistics.median(times[1:])


def knob_text(knobs):
    return " ".join(f"{k}={v}" for k, v in knobs.items())


def tune(exe, onnx_path, ort_dir, inputs, cores):
    """One row per setting: median predict time of the .ort (or .onnx) Skivo would load."""
    rows = []

    def row(label, model, **knobs):
        r = bench(exe, "predict", model, inputs, *[f"{k}={v}" for k, v in knobs.items()])
        rows.append((label, r))
        log(f"  {label:<34} load {r['load_s']:6.2f} s  first {r['first_s']:6.2f} s  "
            f"median {r['median_s']:6.2f} s  peak {r['peak_rss_gb']:.2f} GB")
        return r

    log("tuning (median of five predictions after the first):")
    for threads in sorted({1, 2, 4, 8, cores}):
        row(f"threads={threads}", os.path.join(ort_dir, "lama_extended.ort"), threads=threads)
    for level, name in ((1, "basic"), (2, "extended"), (99, "all")):
        ort = os.path.join(ort_dir, f"lama_{name}.ort")
        if not os.path.exists(ort):
            bench(exe, "compile", onnx_path, ort, f"level={level}")
        row(f".ort compiled {name}", ort)
    for level, name in ((1, "basic"), (2, "extended"), (99, "all")):
        row(f".onnx loaded at {name}", onnx_path, level=level)
    ext = os.path.join(ort_dir, "lama_extended.ort")
    row(".ort extended, loaded at extended", ext, level=2)
    row("memory arena off", ext, arena=0)
    row("allow_spinning=1", ext, spin=1)
    row("parallel, inter-op 2", ext, parallel=1, interop=2)
    return rows


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: run.py BENCH_EXE WORK_DIR [--tune]")
    exe, work = sys.argv[1], os.path.abspath(sys.argv[2])
    want_tune = "--tune" in sys.argv[3:]
    cores = os.cpu_count() or 1
    os.makedirs(work, exist_ok=True)
    onnx_path, npz, matmul = ensure_models(work)
    inputs = os.path.join(work, "inputs")
    os.makedirs(inputs, exist_ok=True)
    bench(exe, "prepare", PHOTO, inputs)
    log(f"machine: {cores} cores, load average {os.getloadavg()[0]:.1f} at start")

    per_op = count_flops.count(onnx_path)
    flops = 2 * sum(per_op.values())
    log(f"network: {flops / 1e9:.1f} GFLOP per prediction ("
        + ", ".join(f"{op} {2 * m / 1e9:.1f}" for op, m in sorted(per_op.items())) + ")")

    # Proof of the generator: the ONNX graph in ONNX Runtime against PyTorch's FFTs.
    out_path = os.path.join(work, "skivo_output.f32")
    bench(exe, "check", onnx_path, inputs, out_path)
    skivo_out = np.fromfile(out_path, np.float32).reshape(3, SIDE, SIDE)
    torch_out, torch_first, torch_median = run_torch(npz, inputs, cores)
    diff = float(np.abs(skivo_out - torch_out).max())
    hole = np.fromfile(os.path.join(inputs, "mask.raw"), np.uint8).reshape(SIDE, SIDE) >= 128
    inside = skivo_out[:, hole]
    log(f"check: largest |ONNX Runtime - PyTorch| = {diff:.4f} on 0..255 "
        f"({'ok' if diff < 0.5 else 'TOO LARGE'}); prediction in the hole: "
        f"mean {inside.mean():.1f}, std {inside.std():.1f}, "
        f"{100 * np.mean((inside < 1) | (inside > 254)):.1f} % saturated")

    ort_dir = os.path.join(work, "models")
    ort = os.path.join(ort_dir, "lama_extended.ort")
    compiled = bench(exe, "compile", onnx_path, ort)
    log(f"compile .onnx -> .ort: {compiled['compile_s']:.2f} s")

    from_onnx = bench(exe, "predict", onnx_path, inputs)
    skivo = bench(exe, "predict", ort, inputs)
    log(f"load: .onnx {from_onnx['load_s']:.2f} s, .ort {skivo['load_s']:.2f} s")
    log(f"Skivo Lama::predict (.ort, {cores} threads): first {skivo['first_s']:.2f} s, "
        f"median of {REPEATS} {skivo['median_s']:.2f} s (session alone "
        f"{skivo['session_run_s']:.2f} s); from .onnx: median {from_onnx['median_s']:.2f} s")
    log(f"PyTorch {torch.__version__} ({cores} threads): first {torch_first:.2f} s, "
        f"median of {REPEATS} {torch_median:.2f} s")

    rate = bench(exe, "matmul", matmul)
    gflops = rate["matmul_gflops"]
    floor = flops / (gflops * 1e9)
    log(f"MatMul {int(rate['matmul_n'])}^3 in ONNX Runtime: {gflops:.0f} GFLOP/s best, "
        f"{rate['matmul_median_gflops']:.0f} median; the network at that rate: {floor:.2f} s")
    log(f"peak resident memory of one prediction: {skivo['peak_rss_gb']:.2f} GB "
        f"({skivo['rss_after_load_gb']:.2f} GB after load)")

    pipe = bench(exe, "pipeline", ort, inputs)
    log(f"Inpainter::run on 3072 x 2304: {pipe['pipeline_total_s']:.3f} s, of it predict "
        f"{pipe['pipeline_predict_s']:.3f} s; outside predict {pipe['pipeline_outside_s'] * 1e3:.1f} "
        f"ms (crop+scale {pipe['pipeline_crop_scale_s'] * 1e3:.1f}, scale back "
        f"{pipe['pipeline_scale_back_s'] * 1e3:.1f}, blend {pipe['pipeline_blend_s'] * 1e3:.1f})")

    if want_tune:
        tune(exe, onnx_path, ort_dir, inputs, cores)

    log(f"load average {os.getloadavg()[0]:.1f} at the end")
    vs_torch = torch_median / skivo["median_s"]
    vs_floor = skivo["median_s"] / floor
    log(f"erase_speed: skivo_vs_pytorch={vs_torch:.2f} skivo_vs_floor={vs_floor:.2f} "
        f"overhead_pct={pipe['pipeline_overhead_pct']:.2f} "
        f"peak_rss_gb={skivo['peak_rss_gb']:.2f} cores={cores}")


if __name__ == "__main__":
    main()
