#!/usr/bin/env bash
# The erase-speed benchmark (on demand; ctest runs only its smoke run).
#   bench/erase_speed/run.sh [--tune] [--profile]
# Installs the benchmark extras (PyTorch, photos) when run as root, builds erase_speed_bench
# in BUILD_DIR (default: build), generates the LaMa-sized model into the build tree once,
# then prints the figures; the last line is `erase_speed: key=value ...`.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
build="${BUILD_DIR:-build}"
if [ "$(id -u)" = 0 ]; then
  scripts/bootstrap --bench
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target erase_speed_bench >/dev/null
# Skivo's own Python environment: Debian's onnx and numpy, and PyPI's PyTorch 2 CPU build as
# the baseline. The machine's OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE would hold PyTorch to an
# older processor's kernels: the run goes without them (run.py prints the kernel in use).
python="$(scripts/python-env --bench | tail -n 1)"
exec env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE "$python" bench/erase_speed/run.py \
  "$build/bin/erase_speed_bench" "$build/bench/erase_speed" "$@"
