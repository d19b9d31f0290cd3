#!/usr/bin/env bash
# Renders each benchmark scene (written by bench/make_scenes.py into a
# temporary directory) three ways: one thread with every object tested on
# every ray (-j -u), one thread with the object index (-j +u), and every
# hardware thread with the index (+j +u). Prints, per scene and way, the
# seconds of the whole run (reading the scene included), of building the
# index and of tracing, the rays traced (primary, reflected, refracted and
# shadow rays, as tavix counts them when TAVIX_BENCH_RAYS is set) and rays
# per second of tracing. A measuring tool, not a test.
#
#   bench/run.sh [path/to/tavix] [width height] [scene ...]
#
# Without the index a big scene takes very long; those runs render a band of
# lines from the middle of the picture instead of the whole of it (the
# "lines" column says how many), which is enough for rays per second. The
# area-light scene is rendered with the index only.
set -euo pipefail
bin=${1:-build/tavix}
width=${2:-640}
height=${3:-480}
shift $(($# < 3 ? $# : 3))
cd "$(dirname "$0")/.."
case "$bin" in /*) ;; *) bin="$PWD/$bin" ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

scenes=("$@")
[ ${#scenes[@]} -gt 0 ] || scenes=(spheres_10 spheres_100 spheres_1000 spheres_10000 area_spheres_10000 mesh_1000 mesh_10000 mesh_100000)
python3 bench/make_scenes.py "$work" "${scenes[@]}"

# The objects in a scene: its number (the last part of the name) plus the
# plane and the light.
objects() { echo $((${1##*_} + 2)); }

printf '%-18s %-7s %6s %8s %8s %8s %10s %11s\n' scene way lines run_s index_s trace_s rays rays/s
for scene in "${scenes[@]}"; do
  ways=("-j -u" "-j +u" "+j +u")
  # Every object on each of 64 shadow rays a pixel: too slow to say more
  # than the index's ways say.
  case $scene in area_*) ways=("-j +u" "+j +u") ;; esac
  for way in "${ways[@]}"; do
    band=()
    lines=$height
    if [ "$way" = "-j -u" ]; then
      # Keep plain runs near 5e8 object tests (some seconds) at most.
      budget=$((500000000 / ($(objects "$scene") * width * 2)))
      if [ "$budget" -lt "$height" ]; then
        lines=$((budget < 4 ? 4 : budget))
        first=$(((height - lines) / 2))
        band=(+s$first +e$((first + lines)))
      fi
    fi
    # shellcheck disable=SC2086
    start=$(date +%s.%N)
    TAVIX_BENCH_RAYS=1 "$bin" +i"$work/$scene.dat" +w"$width" +h"$height" "${band[@]}" $way +ft +o"$work/out.tga" \
      >"$work/stdout" 2>"$work/stderr" || {
      echo "tavix failed on $scene ($way):" >&2
      cat "$work/stderr" >&2
      exit 1
    }
    end=$(date +%s.%N)
    read -r rays shadow index trace < <(sed -n 's/^Rays traced: \([0-9]*\) Shadow rays: \([0-9]*\) Index seconds: \([0-9.]*\) Trace seconds: \([0-9.]*\)$/\1 \2 \3 \4/p' "$work/stderr")
    awk -v s="$scene" -v w="$way" -v l="$lines" -v a="$start" -v b="$end" -v r="$rays" -v sh="$shadow" -v i="$index" -v t="$trace" 'BEGIN {
      if (t <= 0) t = 1e-9
      printf "%-18s %-7s %6d %8.3f %8.3f %8.3f %10d %11.0f\n", s, w, l, b - a, i, t, r + sh, (r + sh) / t
    }'
  done
done
