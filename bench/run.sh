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
# For the runs with the index, "bytes/prim" is the memory the scene takes
# at its peak (the process's peak less that of the same run on a scene of
# only a plane and the light) over the objects in it: its records and its
# index, both at their largest while the index is built.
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

peak() { sed -n 's/^Peak memory bytes: \([0-9]*\)$/\1/p' "$work/stderr"; }
# The peak of a run of the same size on a scene of only a plane and the
# light: what every run takes whatever its scene.
printf 'VIEW_POINT LOCATION <0 2 -4> LOOK_AT <0 0 0> END_VIEW_POINT\nOBJECT PLANE <0 1 0> 0 END_PLANE END_OBJECT\nOBJECT SPHERE <0 9 0> 0.1 END_SPHERE LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n' >"$work/empty.dat"
declare -A floor_bytes
for way in "-j +u" "+j +u"; do
  # shellcheck disable=SC2086
  TAVIX_BENCH_RAYS=1 "$bin" +i"$work/empty.dat" +w"$width" +h"$height" $way +ft +o"$work/out.tga" >/dev/null 2>"$work/stderr"
  floor_bytes[${way:0:1}]=$(peak)
done

printf '%-18s %-7s %6s %8s %8s %8s %10s %11s %10s\n' scene way lines run_s index_s trace_s rays rays/s bytes/prim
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
    bytes=-
    # Below ten thousand objects the figure is lost in the rounding of pages.
    # On every thread the lines in flight take room of their own, more or
    # less from run to run; where that outweighs the scene, nothing is said.
    [ "$(objects "$scene")" -ge 10000 ] && case "$way" in *+u*) bytes=$(awk -v p="$(peak)" -v f="${floor_bytes[${way:0:1}]}" -v n="$(objects "$scene")" \
      'BEGIN { if (p == "" || f == "" || p + 0 < f + 0) print "-"; else printf "%.0f", (p - f) / n }') ;; esac
    awk -v s="$scene" -v w="$way" -v l="$lines" -v a="$start" -v b="$end" -v r="$rays" -v sh="$shadow" -v i="$index" -v t="$trace" -v m="$bytes" 'BEGIN {
      if (t <= 0) t = 1e-9
      printf "%-18s %-7s %6d %8.3f %8.3f %8.3f %10d %11.0f %10s\n", s, w, l, b - a, i, t, r + sh, (r + sh) / t, m
    }'
  done
done
