#!/usr/bin/env bash
# The export benchmark (on demand; ctest runs only its smoke run).
#   bench/export/run.sh [MODEL]
# Needs the photos of the bootstrap's --bench extras (plasma-workspace-wallpapers, under
# /usr/share/wallpapers). Builds export_bench in BUILD_DIR (default: build) and generates the
# LaMa-sized model there once (as bench/erase_speed does) unless MODEL is given; the last line
# is `export: vs_vips_copy=X peak_rss_mb=Y batch_vs_predicts=Z`.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
build="${BUILD_DIR:-build}"
cmake --build "$build" --target export_bench >/dev/null
model="${1:-}"
if [ -z "$model" ]; then
  models="$build/bench/export/models"
  if [ ! -f "$models/lama_sized.onnx" ]; then
    mkdir -p "$models"
    /usr/bin/python3 bench/erase_speed/make_lama_sized.py "$models" >/dev/null
  fi
  model="$models/lama_sized.onnx"
fi
exec "$build/bin/export_bench" "$model"
