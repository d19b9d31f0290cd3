#!/usr/bin/env bash
# Renders each benchmark scene at a fixed size and prints pixels and rays per
# second. A measuring tool, not a test: nothing here passes or fails.
#
#   bench/run.sh [path/to/tavix] [width height]
set -euo pipefail
bin=${1:-build/tavix}
width=${2:-320}
height=${3:-240}
cd "$(dirname "$0")/.."
case "$bin" in /*) ;; *) bin="$PWD/$bin" ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-18s %9s %10s %8s %12s %12s\n' scene pixels rays seconds pixels/s rays/s
for scene in bench/spheres_10.dat bench/spheres_100.dat bench/spheres_1000.dat; do
  start=$(date +%s.%N)
  "$bin" +i"$scene" +w"$width" +h"$height" +ft +o"$work/out.tga" >"$work/stdout" 2>"$work/stderr" || {
    echo "tavix failed on $scene:" >&2
    cat "$work/stderr" >&2
    exit 1
  }
  end=$(date +%s.%N)
  # The counts come from tavix's own statistics.
  rays=$(sed -n 's/^# Rays: *\([0-9]*\).*/\1/p' "$work/stdout")
  pixels=$(sed -n 's/.*# Pixels: *\([0-9]*\) .*/\1/p' "$work/stdout")
  awk -v s="$(basename "$scene")" -v p="$pixels" -v r="$rays" -v a="$start" -v b="$end" 'BEGIN {
    t = b - a; if (t <= 0) t = 1e-9
    printf "%-18s %9d %10d %8.2f %12.0f %12.0f\n", s, p, r, t, p / t, r / t
  }'
done
