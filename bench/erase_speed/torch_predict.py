#!/usr/bin/env python3
"""PyTorch's side of the erase-speed benchmark, in a process of its own so that it and Skivo
take turns on a quiet machine and neither one's memory or threads weigh on the other.

    torch_predict.py NPZ INPUTS THREADS [OUT.f32]

Loads the LaMa-sized network in PyTorch with the weights of NPZ, predicts on INPUTS (the
rgba.raw and mask.raw of erase_speed_bench prepare) once and then REPEATS times, and prints
key=value lines; OUT.f32 receives the raw float prediction.
"""
import os
import resource
import statistics
import sys
import time

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import lama_sized_torch  # noqa: E402

SIDE = 512
REPEATS = 5


def inputs_of(folder):
    """The same floats Skivo's feature coding makes: R / 255 per plane, mask >= 128 as 1."""
    rgba = np.fromfile(os.path.join(folder, "rgba.raw"), np.uint8).reshape(SIDE, SIDE, 4)
    mask = np.fromfile(os.path.join(folder, "mask.raw"), np.uint8).reshape(SIDE, SIDE)
    image = rgba[:, :, :3].transpose(2, 0, 1).astype(np.float32) / np.float32(255)
    hole = (mask >= 128).astype(np.float32)
    return torch.from_numpy(image[None].copy()), torch.from_numpy(hole[None, None].copy())


def blas_kernels():
    try:
        from threadpoolctl import threadpool_info
    except ImportError:
        return "unknown (no threadpoolctl)"
    found = [f"{i.get('internal_api')}-{i.get('version')}-{i.get('architecture')}"
             for i in threadpool_info() if i.get("user_api") == "blas"]
    return ",".join(found) or "none"


def main():
    npz, folder, threads = sys.argv[1], sys.argv[2], int(sys.argv[3])
    torch.set_num_threads(threads)
    model = lama_sized_torch.load_fused(npz)
    image, mask = inputs_of(folder)
    times = []
    with torch.inference_mode():
        for _ in range(REPEATS + 1):
            start = time.perf_counter()
            out = model(image, mask)
            times.append(time.perf_counter() - start)
    if len(sys.argv) > 4:
        out[0].numpy().astype(np.float32).tofile(sys.argv[4])
    print(f"first_s={times[0]}")
    print(f"median_s={statistics.median(times[1:])}")
    print(f"peak_rss_gb={resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024 ** 2}")
    print(f"torch_version={torch.__version__}")
    print(f"threads={torch.get_num_threads()}")
    print(f"onednn={torch.backends.mkldnn.is_available()}")
    print(f"blas={blas_kernels()}")


if __name__ == "__main__":
    main()
