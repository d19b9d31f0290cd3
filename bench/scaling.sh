#!/usr/bin/env bash
# How many times faster all hardware threads render than one, measured in
# pairs: each pair renders the scene on one thread (-j +u) and at once after
# on every thread (+j +u), and its ratio is the one-thread seconds of
# tracing over the all-thread seconds. On a shared machine the speed of one
# thread drifts from minute to minute; a pair sees the same drift on both
# sides. Prints the ratios of every pair, sorted, and their median. A
# measuring tool, not a test.
#
#   bench/scaling.sh [path/to/tavix] [width height] [pairs] [scene ...]
set -euo pipefail
bin=${1:-build/tavix}
width=${2:-640}
height=${3:-480}
pairs=${4:-7}
shift $(($# < 4 ? $# : 4))
cd "$(dirname "$0")/.."
case "$bin" in /*) ;; *) bin="$PWD/$bin" ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

scenes=("$@")
[ ${#scenes[@]} -gt 0 ] || scenes=(spheres_10000 mesh_100000)
python3 bench/make_scenes.py "$work" "${scenes[@]}"

# Seconds of tracing of one render.
trace_seconds() {
  TAVIX_BENCH_RAYS=1 "$bin" +i"$work/$1.dat" +w"$width" +h"$height" $2 +u +ft +o"$work/out.tga" \
    2>&1 >/dev/null | sed -n 's/^Rays traced: .* Trace seconds: \([0-9.]*\)$/\1/p'
}

echo "threads: $(nproc), ${width} x ${height}, $pairs pairs, load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for scene in "${scenes[@]}"; do
  ratios=$(for _ in $(seq "$pairs"); do
    one=$(trace_seconds "$scene" -j)
    all=$(trace_seconds "$scene" +j)
    awk -v a="$one" -v b="$all" 'BEGIN { printf "%.2f\n", a / b }'
  done | sort -n)
  median=$(echo "$ratios" | awk '{ r[NR] = $1 } END { print r[int((NR + 1) / 2)] }')
  printf '%-14s median %6s  pairs: %s\n' "$scene" "$median" "$(echo "$ratios" | tr '\n' ' ')"
done
