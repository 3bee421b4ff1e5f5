#!/usr/bin/env bash
# The erase-quality benchmark (on demand; ctest runs only its smoke run).
#   bench/quality/run.sh [--model FILE] [--full-size]
# Installs the benchmark extras when run as root (OpenCV, the photos), builds skivo-cli in
# BUILD_DIR (default: build) and runs bench/quality/run.py; the last line is
# `quality: key=value ...` and the contact sheet lands in BUILD_DIR/bench/quality.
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
cmake --build "$build" --target skivo-cli >/dev/null
python="$(scripts/python-env --bench | tail -n 1)"
exec "$python" bench/quality/run.py "$build/bin/skivo-cli" "$build/bench/quality" "$@"
