#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default
# 20) over its seed corpus under ASan and UBSan.  Exits 1 on the first crash.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
shopt -s nullglob
# Fuzzed readers never touch the user's store, and every store or file a
# target makes lies in one scratch folder removed at the end, however the
# targets end.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ORQ_ROOT=$scratch/root TMPDIR=$scratch
mkdir "$ORQ_ROOT"
status=0
for bin in build/fuzz/bin/fuzz_*; do
  name=$(basename "$bin")
  corpus=fuzz/corpus/${name#fuzz_}
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "== fuzz: $name (${seconds}s)"
  if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 "$work" \
       >"$work.log" 2>&1; then
    tail -n 60 "$work.log"
    status=1
  fi
  rm -rf "$work" "$work.log"
done
exit $status
