#!/usr/bin/env bash
# Builds and runs every test: the normal build with warnings as errors, the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, and each
# fuzz target for a bounded time (FUZZ_SECONDS, default 20); JOBS sets the
# parallelism (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}
status=0

run_preset() {
  local preset=$1
  echo "== build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== test: $preset"
  # pipefail carries ctest's failure through the pipe.
  if ! ctest --preset "$preset" -j "$jobs" 2>&1 | tail -n 40; then status=1; fi
}

run_preset ci
run_preset asan
scripts/fuzz.sh "${FUZZ_SECONDS:-20}" || status=1

if [ $status -ne 0 ]; then
  echo "== FAILED" >&2
else
  echo "== all tests passed"
fi
exit $status
