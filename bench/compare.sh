#!/usr/bin/env bash
# Our figures beside the peer's on the same inputs, one run each: the photo
# page, the 20-page photo job and jobs of 100 and 1000 vector pages through
# orqprint print on an installed printer, and the same pictures and pages
# through gs -sDEVICE=pxlcolor -r600 when gs is installed.
#
#   bench/compare.sh [BUILD_DIR]      (default build/default)
#
# First the row coders on photo rows beside memcpy; then for each job its
# wall seconds, largest resident size and output size.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/default}/bin
[ -x "$bin/orqprint" ] && [ -x "$bin/bench_print" ] || { echo "compare.sh: build $bin first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/bench_print" --write-inputs "$work"
"$bin/orqprint" --root "$work/root" install models/quire45c.pdd --name photo --quiet >/dev/null

# Wall seconds, largest resident size and output size of one command:
#   measure OUT COMMAND...
measure() {
  local out=$1 stats="$work/time.txt"
  shift
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f "%e %M" -o "$stats" "$@" >/dev/null 2>&1 || echo "failed" >>"$stats"
  else
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a, 0 }' >"$stats"
  fi
  awk -v o="$(stat -c %s "$out" 2>/dev/null || echo 0)" \
    '/failed/ { bad = 1 } NR == 1 { s = $1; r = $2 } END { if (bad) print "failed"; else printf "%8.2f s %8.1f MiB %9.2f MB", s, r / 1024, o / 1e6 }' \
    "$stats"
  rm -f "$out"
}

ours() {  # SCRIPT OUT
  measure "$2" "$bin/orqprint" --root "$work/root" print --printer photo -o font-mapping=ForceHost --output "$2" "$work/$1"
}

peer_photo() {  # PAGES OUT: the picture fitted to an A4 page, once per page
  local viewer files=()
  viewer=$(gs -q -dNODISPLAY -dNOSAFER -c '(viewpbm.ps) findlibfile pop pop = quit' 2>/dev/null)
  for ((i = 0; i < $1; i++)); do files+=("$work/photo.ppm"); done
  measure "$2" gs -q -dNOPAUSE -dBATCH -dNOSAFER -sDEVICE=pxlcolor -r600 -sPAPERSIZE=a4 -sOutputFile="$2" \
    -- "$viewer" "${files[@]}"
}

peer_ps() {  # PS OUT
  measure "$2" gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pxlcolor -r600 -sPAPERSIZE=a4 -sOutputFile="$2" "$work/$1"
}

# The row coders on the photo rows beside memcpy of the same rows (medians
# of 5 runs in one process), before the jobs leave the kernel pages to
# write back.
if [ -x "$bin/bench_raster" ]; then
  "$bin/bench_raster" --benchmark_filter='^(Memcpy|Rle|DeltaRow|DeltaRowPortable)/0$' --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null |
    awk '$1 ~ /_median$/ && match($0, /bytes_per_second=[0-9.]+[kMGT]?\/s/) {
        name = $1; sub(/\/0_median$/, "", name)
        v = substr($0, RSTART + 17, RLENGTH - 19); u = substr(v, length(v)); r = v + 0
        if (u == "k") r *= 1e3; else if (u == "M") r *= 1e6; else if (u == "G") r *= 1e9; else if (u == "T") r *= 1e12
        rate[name] = r; order[++k] = name }
      END { for (i = 1; i <= k; i++) { r = rate[order[i]]
              printf "%-28s %8.2f GB/s  %5.1fx the time of memcpy\n", order[i] " (photo rows)", r / 1e9, rate["Memcpy"] / r } }'
  echo
fi

have_gs=false
command -v gs >/dev/null && have_gs=true
printf '%-22s %-40s %s\n' "job" "orqprint" "gs -sDEVICE=pxlcolor -r600"
row() {  # NAME OURS-SCRIPT PEER-FUNCTION PEER-ARG
  local a b="(gs not installed)"
  a=$(ours "$2" "$work/ours.pxl")
  $have_gs && b=$($3 "$4" "$work/peer.pxl")
  printf '%-22s %-40s %s\n' "$1" "$a" "$b"
}
printf 'page\nimage photo.ppm fit\n' >"$work/photo1.page"
row "photo page" photo1.page peer_photo 1
row "photo, 20 pages" photo20.page peer_photo 20
row "vector, 100 pages" pages100.page peer_ps pages100.ps
row "vector, 1000 pages" pages1000.page peer_ps pages1000.ps

