#!/usr/bin/env bash
# The main job from a fresh machine: makes sure the packages are there,
# builds (build/default), prints the built-in sample job on the built-in
# sample model into out.pxl (or the file given), and checks the stream.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-out.pxl}
jobs=$(nproc 2>/dev/null || echo 4)

scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
build/default/bin/orqprint print --output "$out"
build/default/bin/pxldump --check "$out"
echo "$out: a well-formed PJL + PCL XL job"
