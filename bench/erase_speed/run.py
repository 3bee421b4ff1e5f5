#!/usr/bin/env python3
"""The erase-speed benchmark: Skivo's LaMa prediction against PyTorch and the machine's rate.

In one run on one input: generates (once, cached) a LaMa-sized model with random weights,
proves it against the same network in PyTorch, compiles it to .ort, and measures Skivo's
Lama::predict, PyTorch with the same thread count, a large MatMul in ONNX Runtime, model
load times, peak memory and the pipeline's work outside the prediction on a 3072 x 2304 photo.

  run.py BENCH_EXE WORK_DIR [--tune] [--profile]

--profile adds the time per operator type, from ONNX Runtime's profile (the .ort with the
Einsums kept and as installed) and PyTorch's profiler, with each family's GFLOP/s.
"""
import os
import re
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
import torch_predict  # noqa: E402

PHOTO = "/usr/share/wallpapers/SafeLanding/contents/images/5120x2880.jpg"
SIDE = 512
REPEATS = 5
PAIRS = 5


def log(text):
    print(text, flush=True)


def measured(command, what):
    """Runs a measuring process; returns its key=value lines as a dict (numbers as floats)."""
    out = subprocess.run([*map(str, command)], capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"run.py: {what} failed: {out.stderr.strip()}")
    values = {}
    for line in out.stdout.splitlines():
        key, _, value = line.partition("=")
        try:
            values[key] = float(value)
        except ValueError:
            values[key] = value
    return values


def bench(exe, *args):
    """Runs one erase_speed_bench command."""
    return measured([exe, *args], " ".join(map(str, args)))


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


def torch_worker(npz, inputs, threads, out=None):
    """One PyTorch process (torch_predict.py)."""
    command = [sys.executable, os.path.join(HERE, "torch_predict.py"), npz, inputs, threads]
    return measured(command + ([out] if out else []), "torch_predict.py")


def loaded_blas():
    """The BLAS and threading libraries mapped into this process (after PyTorch has run)."""
    names = set()
    with open("/proc/self/maps") as maps:
        for line in maps:
            path = line.split()[-1]
            if re.search(r"blas|lapack|mkl|blis|dnnl|gomp|libomp", os.path.basename(path)):
                names.add(path)
    return sorted(names)


def optimised_blas(libraries):
    """Whether PyTorch's BLAS is a tuned one. Debian's reference BLAS (.../blas/libblas.so.3,
    chosen when no other is installed) made PyTorch 5 to 10 times slower: no fair baseline."""
    return any(re.search(r"openblas|mkl|blis", path) for path in libraries)


def torch_build():
    """PyTorch's build settings, one line each, as torch.__config__.show() gives them."""
    for line in torch.__config__.show().splitlines():
        line = line.strip(" -")
        if line.startswith("Build settings:"):
            wanted = ("BLAS_INFO", "LAPACK_INFO", "USE_MKLDNN", "USE_OPENMP", "TORCH_VERSION")
            line = "Build settings: " + ", ".join(
                item.strip() for item in line[len("Build settings:"):].split(",")
                if item.strip().split("=")[0] in wanted)
        if line and not line.startswith("PyTorch built with"):
            yield line


# Operator families of the profile tables: the ONNX graph's operators whose FLOPs a family
# counts, and the operators ONNX Runtime runs for them after optimisation.
FAMILIES = [
    ("Conv", ("Conv",), ("Conv", "FusedConv")),
    ("ConvTranspose", ("ConvTranspose",), ("ConvTranspose",)),
    ("Einsum", ("Einsum",), ("Einsum",)),
    ("MatMul", ("MatMul",), ("MatMul", "FusedMatMul")),
    ("Transpose", (), ("Transpose",)),
    ("NCHWc reorder", (), ("ReorderInput", "ReorderOutput")),
]


def ort_profile(exe, model, inputs, work, label):
    """Milliseconds per prediction by ONNX Runtime operator type, from its profile of five
    predictions after the first (erase_speed_bench predict with profile=...)."""
    import glob
    import json
    import tempfile
    folder = tempfile.mkdtemp(dir=work)
    bench(exe, "predict", model, inputs, f"profile={os.path.join(folder, label)}")
    events = json.load(open(glob.glob(os.path.join(folder, label + "*.json"))[0]))
    runs = sorted((e["ts"], e["ts"] + e["dur"]) for e in events
                  if e.get("cat") == "Session" and e.get("name") == "model_run")
    counted = runs[1:]  # the first run allocates and warms up
    per_op = {}
    for e in events:
        if e.get("cat") != "Node" or not e.get("name", "").endswith("_kernel_time"):
            continue
        if any(start <= e["ts"] <= end for start, end in counted):
            op = e["args"]["op_name"]
            per_op[op] = per_op.get(op, 0.0) + e["dur"] / 1e3 / len(counted)
    total = sum((end - start) / 1e3 for start, end in counted) / len(counted)
    return per_op, total


def torch_profile(npz, inputs, threads):
    """Milliseconds per prediction in PyTorch: convolutions and transposed convolutions by
    their modules (record_function around each), the FFTs by their ATen kernels."""
    from torch.profiler import ProfilerActivity, profile, record_function
    torch.set_num_threads(threads)
    model = lama_sized_torch.load_fused(npz)
    ranges = {}

    def enter(name):
        def hook(module, args):
            ranges[module] = record_function(name)
            ranges[module].__enter__()
        return hook

    def leave(module, args, out):
        ranges.pop(module).__exit__(None, None, None)

    for m in model.modules():
        name = {torch.nn.Conv2d: "Conv", torch.nn.ConvTranspose2d: "ConvTranspose"}.get(type(m))
        if name:
            m.register_forward_pre_hook(enter(name))
            m.register_forward_hook(leave)
    image, mask = torch_predict.inputs_of(inputs)
    runs = 3
    with torch.inference_mode():
        model(image, mask)
        with profile(activities=[ProfilerActivity.CPU]) as prof:
            start = time.perf_counter()
            for _ in range(runs):
                model(image, mask)
            total = (time.perf_counter() - start) * 1e3 / runs
    per = {}
    for e in prof.key_averages():
        if e.key in ("Conv", "ConvTranspose"):
            per[e.key] = e.cpu_time_total / 1e3 / runs
        elif e.key.startswith("aten::_fft"):
            per["FFT (aten::_fft_*)"] = per.get("FFT (aten::_fft_*)", 0.0) + \
                e.self_cpu_time_total / 1e3 / runs
    return per, total


def profile_table(title, per_op, total, flops_by_op):
    """One table: each family's time, share and rate, then the rest by operator type."""
    log(f"{title}: {total:.0f} ms per prediction")
    log(f"  {'operators':<24} {'ms':>7} {'share':>6} {'GFLOP':>7} {'GFLOP/s':>8}")
    left = dict(per_op)
    einsum_ran = "Einsum" in per_op
    for family, graph_ops, runtime_ops in FAMILIES:
        ms = sum(left.pop(op, 0.0) for op in runtime_ops)
        counted = list(graph_ops)
        if family == "MatMul" and not einsum_ran:
            counted.append("Einsum")  # the compile pass made them MatMul
        gflop = 2 * sum(flops_by_op.get(op, 0) for op in counted) / 1e9
        if ms == 0:
            continue
        gf = f"{gflop:7.1f}" if gflop else " " * 7
        rate = f"{gflop / (ms / 1e3):8.0f}" if gflop else " " * 8
        log(f"  {family:<24} {ms:7.1f} {100 * ms / total:5.1f}% {gf} {rate}")
    rest = sorted(left.items(), key=lambda kv: -kv[1])
    ms = sum(v for _, v in rest)
    log(f"  {'the rest':<24} {ms:7.1f} {100 * ms / total:5.1f}%   ("
        + ", ".join(f"{op} {v:.0f}" for op, v in rest[:6]) + ")")


def knob_text(knobs):
    return " ".join(f"{k}={v}" for k, v in knobs.items())


def physical_cores():
    """Cores, not hardware threads: distinct (package, core) pairs of the online CPUs."""
    pairs = set()
    for cpu in range(os.cpu_count() or 0):
        topology = f"/sys/devices/system/cpu/cpu{cpu}/topology"
        try:
            with open(f"{topology}/physical_package_id") as p, open(f"{topology}/core_id") as c:
                pairs.add((p.read().strip(), c.read().strip()))
        except OSError:
            continue
    return len(pairs)


def tune(exe, onnx_path, ort_dir, inputs, cores, rounds=2):
    """The tuning table: each setting in its own process, all settings taking turns for
    `rounds` rounds so that the machine's other load falls on them alike."""
    def path(name):
        return os.path.join(ort_dir, name)

    for level, name in ((1, "basic"), (2, "extended"), (99, "all")):
        if stale(path(f"lama_{name}.ort"), onnx_path):
            bench(exe, "compile", onnx_path, path(f"lama_{name}.ort"), f"level={level}")
    if stale(path("lama_einsum.ort"), onnx_path):
        bench(exe, "compile", onnx_path, path("lama_einsum.ort"), "einsum=0")
    # The baseline is the .ort as the app installs it (Einsum pass, level ALL).
    ext = path("lama_installed.ort")
    physical = physical_cores() or cores
    settings = [(f"threads={t}", ext, [f"threads={t}"])
                for t in sorted({1, 2, 4, 8, physical, cores})]
    settings += [
        (".ort compiled at basic", path("lama_basic.ort"), []),
        (".ort compiled at extended", path("lama_extended.ort"), []),
        (".onnx loaded at extended", onnx_path, ["level=2"]),
        (".onnx loaded at all", onnx_path, ["level=99"]),
        ("memory arena off", ext, ["arena=0"]),
        ("memory pattern off", ext, ["mempattern=0"]),
        ("pool threads pinned to cores 1..", ext, ["pin=1"]),
        ("allow_spinning=0", ext, ["spin=0"]),
        ("parallel execution, inter-op 4", ext, ["parallel=1", "interop=4"]),
        ("Einsums kept (no compile pass)", path("lama_einsum.ort"), []),
    ]
    results = {label: [] for label, _, _ in settings}
    for round in range(rounds):
        for label, model, knobs in settings:
            r = bench(exe, "predict", model, inputs, *knobs)
            results[label].append(r)
            log(f"  round {round + 1}: {label:<32} best {r['min_s']:.2f} s, "
                f"median {r['median_s']:.2f} s")
    log(f"tuning ({rounds} rounds, each: load, first prediction, then five; "
        f"baseline = threads={cores}, the .ort as installed: Einsum pass, level all):")
    log(f"  {'setting':<32} {'load s':>7} {'first s':>8} {'best s':>7} {'median s':>9} "
        f"{'CPU s':>6} {'idle CPU %':>10} {'peak GB':>8}")
    for label, _, _ in settings:
        r = results[label]
        log(f"  {label:<32} {min(x['load_s'] for x in r):7.2f} "
            f"{min(x['first_s'] for x in r):8.2f} {min(x['min_s'] for x in r):7.2f} "
            f"{statistics.median([x['median_s'] for x in r]):9.2f} "
            f"{min(x['cpu_per_predict_s'] for x in r):6.1f} "
            f"{max(x['idle_cpu_pct'] for x in r):10.1f} "
            f"{max(x['peak_rss_gb'] for x in r):8.2f}")


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: run.py BENCH_EXE WORK_DIR [--tune] [--profile]")
    exe, work = sys.argv[1], os.path.abspath(sys.argv[2])
    want_tune = "--tune" in sys.argv[3:]
    want_profile = "--profile" in sys.argv[3:]
    # The processors this process may use (taskset, cgroups), as Skivo's sessions count them.
    cores = len(os.sched_getaffinity(0)) or 1
    os.makedirs(work, exist_ok=True)
    onnx_path, npz, matmul = ensure_models(work)
    inputs = os.path.join(work, "inputs")
    os.makedirs(inputs, exist_ok=True)
    bench(exe, "prepare", PHOTO, inputs)
    log(f"machine: {cores} logical processors on {physical_cores()} cores, load average "
        f"{os.getloadavg()[0]:.1f} at start")

    per_op = count_flops.count(onnx_path)
    flops = 2 * sum(per_op.values())
    log(f"network: {flops / 1e9:.1f} GFLOP per prediction ("
        + ", ".join(f"{op} {2 * m / 1e9:.1f}" for op, m in sorted(per_op.items())) + ")")

    # Proof of the generator: the ONNX graph in ONNX Runtime against PyTorch's FFTs.
    out_path = os.path.join(work, "skivo_output.f32")
    bench(exe, "check", onnx_path, inputs, out_path)
    skivo_out = np.fromfile(out_path, np.float32).reshape(3, SIDE, SIDE)
    torch_path = os.path.join(work, "torch_output.f32")
    torch_worker(npz, inputs, cores, torch_path)
    torch_out = np.fromfile(torch_path, np.float32).reshape(3, SIDE, SIDE)
    diff = float(np.abs(skivo_out - torch_out).max())
    hole = np.fromfile(os.path.join(inputs, "mask.raw"), np.uint8).reshape(SIDE, SIDE) >= 128
    inside = skivo_out[:, hole]
    log(f"check: largest |ONNX Runtime - PyTorch| = {diff:.4f} on 0..255 "
        f"({'ok' if diff < 0.5 else 'TOO LARGE'}); prediction in the hole: "
        f"mean {inside.mean():.1f}, std {inside.std():.1f}, "
        f"{100 * np.mean((inside < 1) | (inside > 254)):.1f} % saturated")

    ort_dir = os.path.join(work, "models")
    # As the app installs it: the Einsum pass, level ALL for this processor, its record.
    ort = os.path.join(ort_dir, "lama_installed.ort")
    compiled = bench(exe, "compile", onnx_path, ort)
    portable = os.path.join(ort_dir, "lama_extended.ort")
    compiled_ext = bench(exe, "compile", onnx_path, portable, "level=2")
    log(f"compile .onnx -> .ort: {compiled['compile_s']:.2f} s, {os.path.getsize(ort) / 1e6:.1f} MB "
        f"(at extended, portable: {compiled_ext['compile_s']:.2f} s, "
        f"{os.path.getsize(portable) / 1e6:.1f} MB)")

    # Flush-to-zero: kept only if it is faster and predicts the same.
    ftz_path = os.path.join(work, "skivo_ftz.f32")
    bench(exe, "check", ort, inputs, ftz_path, "ftz=1")
    plain_path = os.path.join(work, "skivo_plain.f32")
    bench(exe, "check", ort, inputs, plain_path)
    ftz_diff = float(np.abs(np.fromfile(ftz_path, np.float32) -
                            np.fromfile(plain_path, np.float32)).max())
    ftz = [bench(exe, "predict", ort, inputs, f"ftz={f}")["median_s"] for f in (0, 1, 0, 1)]
    log(f"flush-to-zero: median {statistics.median(ftz[1::2]):.3f} s against "
        f"{statistics.median(ftz[0::2]):.3f} s without; largest difference {ftz_diff:.4f}")

    from_onnx = bench(exe, "predict", onnx_path, inputs)
    # Paired turns, each a Skivo process and then a PyTorch process on the same threads, so
    # that what else the machine does falls on both alike.
    pairs = []
    for _ in range(PAIRS):
        pairs.append((bench(exe, "predict", ort, inputs), torch_worker(npz, inputs, cores)))
    skivo = min((p[0] for p in pairs), key=lambda r: r["median_s"])
    torch_run = pairs[0][1]
    torch_first = statistics.median(p[1]["first_s"] for p in pairs)
    torch_median = statistics.median(p[1]["median_s"] for p in pairs)
    ratio = statistics.median(p[0]["median_s"] / p[1]["median_s"] for p in pairs)
    log("pairs (Skivo median s, PyTorch median s): " +
        ", ".join(f"({p[0]['median_s']:.2f}, {p[1]['median_s']:.2f})" for p in pairs))
    extended = bench(exe, "predict", portable, inputs)
    log(f"load: .onnx {from_onnx['load_s']:.2f} s, .ort {skivo['load_s']:.2f} s "
        f"(extended {extended['load_s']:.2f} s)")
    log(f"the .ort at extended: median {extended['median_s']:.2f} s, CPU "
        f"{extended['cpu_per_predict_s']:.1f} s, peak {extended['peak_rss_gb']:.2f} GB")
    log(f"Skivo Lama::predict (.ort, {cores} threads): first {skivo['first_s']:.2f} s, "
        f"median of {REPEATS} {skivo['median_s']:.2f} s (session alone "
        f"{skivo['session_run_s']:.2f} s); from .onnx: median {from_onnx['median_s']:.2f} s")
    log(f"PyTorch {torch_run['torch_version']} ({int(torch_run['threads'])} threads, its own "
        f"process): first {torch_first:.2f} s, median over the pairs {torch_median:.2f} s, "
        f"peak {torch_run['peak_rss_gb']:.2f} GB; BLAS {torch_run['blas']}, oneDNN "
        f"{torch_run['onednn']}")
    log("PyTorch build: " + "; ".join(torch_build()))
    blas = loaded_blas()
    fair = "openblas" in torch_run["blas"] or "mkl" in torch_run["blas"] or optimised_blas(blas)
    log("PyTorch's libraries mapped: " + (", ".join(blas) or "no BLAS found")
        + ("" if fair else " -- the reference BLAS: no ratio against PyTorch is reported"))

    rate = bench(exe, "matmul", matmul)
    gflops = rate["matmul_gflops"]
    floor = flops / (gflops * 1e9)
    log(f"MatMul {int(rate['matmul_n'])}^3 in ONNX Runtime: {gflops:.0f} GFLOP/s best, "
        f"{rate['matmul_median_gflops']:.0f} median; the network at that rate: {floor:.2f} s")
    log(f"peak resident memory of one prediction: {skivo['peak_rss_gb']:.2f} GB "
        f"({skivo['rss_after_load_gb']:.2f} GB after load); CPU time per prediction "
        f"{skivo['cpu_per_predict_s']:.1f} s, idle CPU afterwards {skivo['idle_cpu_pct']:.1f} %")

    pipe = bench(exe, "pipeline", ort, inputs)
    log(f"Inpainter::run on 3072 x 2304: {pipe['pipeline_total_s']:.3f} s, of it predict "
        f"{pipe['pipeline_predict_s']:.3f} s; outside predict {pipe['pipeline_outside_s'] * 1e3:.1f} "
        f"ms (crop+scale {pipe['pipeline_crop_scale_s'] * 1e3:.1f}, scale back "
        f"{pipe['pipeline_scale_back_s'] * 1e3:.1f}, blend {pipe['pipeline_blend_s'] * 1e3:.1f})")

    if want_profile:
        kept = os.path.join(ort_dir, "lama_einsum.ort")
        if stale(kept, onnx_path):
            bench(exe, "compile", onnx_path, kept, "einsum=0")
        for title, model in (("ONNX Runtime, .ort with the Einsums kept", kept),
                             ("ONNX Runtime, .ort at extended (Einsum pass)", portable),
                             ("ONNX Runtime, .ort as installed (Einsum pass, all)", ort)):
            profile_table(title, *ort_profile(exe, model, inputs, work, "ort"), per_op)
        per, total = torch_profile(npz, inputs, cores)
        per["other ATen work"] = max(0.0, total - sum(per.values()))
        profile_table(f"PyTorch {torch.__version__} (FFTs instead of DFT products)", per, total,
                      per_op)

    if want_tune:
        tune(exe, onnx_path, ort_dir, inputs, cores)

    log(f"load average {os.getloadavg()[0]:.1f} at the end")
    # Both ratios are Skivo's predict time over the other's: below 1 means Skivo is faster.
    vs_torch = f"{ratio:.2f}" if fair else "refused_reference_blas"
    vs_floor = skivo["median_s"] / floor
    log(f"erase_speed: skivo_vs_pytorch={vs_torch} skivo_vs_floor={vs_floor:.2f} "
        f"overhead_pct={pipe['pipeline_overhead_pct']:.2f} "
        f"peak_rss_gb={skivo['peak_rss_gb']:.2f} pytorch={torch_run['torch_version']} "
        f"cores={cores}")


if __name__ == "__main__":
    main()
