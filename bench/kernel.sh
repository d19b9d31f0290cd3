#!/usr/bin/env bash
# How tavix's tracing compares with a ray tracing kernel library's (Embree 3)
# on the same rays, one core, per benchmark scene (bench/make_scenes.py).
# Each round, pinned to one CPU, runs tavix on the scene (one thread, the
# index on, TAVIX_BENCH_RAYS: its "Trace seconds", shading included) and
# then the harness tavix-kernel (bench/kernel.cpp), which times tavix's
# queries alone ("query": the nearest hit of each primary ray and the
# shadow test of each light ray, with no shading) and the kernel on the very
# same rays. Prints, per scene, the medians of the rounds' seconds and of
# their paired ratios (trace/kernel is the figure to bring to 1), and the
# bytes the kernel held at its peak for each primitive of its scene.
#
#   bench/kernel.sh [-r ROUNDS] [-c CPU] [-s WIDTHxHEIGHT] [-b OTHER_TAVIX] [-u] [path/to/tavix] [scene ...]
#
# -u gives the kernel spheres the harness tests itself (a user geometry, in
# float) in place of its built-in ones, which here trace more slowly.
# -b times a second tavix binary (an earlier build) in the same rounds, and
# adds its figures and the ratio of the two. The harness is taken from
# $TAVIX_KERNEL, else from next to tavix (brought up to date there first
# when that is a build directory). Without Embree there is no harness: the
# script says so and stops, successfully. A measuring tool, not a test.
set -euo pipefail
rounds=9
cpu=$(($(nproc) - 1))
size=640x480
other=
spheres=()
while getopts r:c:s:b:u flag; do
  case $flag in
  r) rounds=$OPTARG ;;
  c) cpu=$OPTARG ;;
  s) size=$OPTARG ;;
  b) other=$OPTARG ;;
  u) spheres=(--user-spheres) ;;
  *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
bin=${1:-build/tavix}
[ $# -gt 0 ] && shift
width=${size%x*}
height=${size#*x}
cd "$(dirname "$0")/.."
absolute() { case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
bin=$(absolute "$bin")
[ -z "$other" ] || other=$(absolute "$other")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
harness=$(absolute "${TAVIX_KERNEL:-$(dirname "$bin")/tavix-kernel}")
# A build directory that has the harness's target (Embree was found) keeps
# it up to date.
build=$(dirname "$bin")
if [ -z "${TAVIX_KERNEL:-}" ] && [ -d "$build/bench/CMakeFiles/tavix-kernel.dir" ]; then
  cmake --build "$build" --target tavix-kernel >"$work/build.log" 2>&1 || {
    cat "$work/build.log" >&2
    exit 1
  }
fi
if [ ! -x "$harness" ]; then
  echo "kernel.sh: no harness at $harness (it needs Embree 3, libembree-dev): nothing measured"
  exit 0
fi

scenes=("$@")
[ ${#scenes[@]} -gt 0 ] || scenes=(floor spheres_10 spheres_1000 spheres_10000 mesh_10000 mesh_100000)
python3 bench/make_scenes.py "$work" "${scenes[@]}"

# One run of a tavix binary: "trace_seconds shadow_rays".
tavix_run() {
  TAVIX_BENCH_RAYS=1 taskset -c "$cpu" "$1" +i"$2" +w"$width" +h"$height" -j +u -d -f >/dev/null 2>"$work/stderr" || {
    echo "kernel.sh: $1 failed on $2:" >&2
    cat "$work/stderr" >&2
    exit 1
  }
  sed -n 's/^Rays traced: [0-9]* Shadow rays: \([0-9]*\) Index seconds: [0-9.]* Trace seconds: \([0-9.]*\)$/\2 \1/p' \
    "$work/stderr"
}

echo "CPU $cpu, $width x $height, $rounds rounds${spheres:+, spheres of the harness}; seconds and ratios are medians of the rounds"
printf "%-13s %10s %9s %9s %7s %9s %7s %8s" scene light_rays kernel_s trace_s trace/k query_s query/k k_B/prim
[ -z "$other" ] || printf ' %9s %7s %9s' other_s other/k trace/other
echo
for scene in "${scenes[@]}"; do
  file="$work/$scene.dat"
  : >"$work/rounds"
  for ((r = 0; r < rounds; r++)); do
    read -r trace shadow < <(tavix_run "$bin" "$file")
    other_trace=0
    [ -z "$other" ] || read -r other_trace _ < <(tavix_run "$other" "$file")
    taskset -c "$cpu" "$harness" "${spheres[@]}" "$file" "$width" "$height" 1 >"$work/harness" 2>"$work/stderr" || {
      echo "kernel.sh: the harness failed on $scene:" >&2
      cat "$work/stderr" >&2
      exit 1
    }
    read -r query kernel < <(sed -n 's/^Query seconds: \([0-9.]*\) Kernel seconds: \([0-9.]*\)$/\1 \2/p' "$work/harness")
    read -r light_rays primitives < <(sed -n 's/^Pixels: [0-9]* Light rays: \([0-9]*\) Primitives: \([0-9]*\)$/\1 \2/p' "$work/harness")
    kernel_bytes=$(sed -n 's/.* Kernel peak bytes: \([0-9]*\)$/\1/p' "$work/harness")
    [ "$light_rays" = "$shadow" ] || echo "kernel.sh: $scene: tavix cast $shadow shadow rays, the harness $light_rays" >&2
    # The kernel's copy of the scene must find what tavix finds (to rounding,
    # and less the lights' own spheres).
    read -r tavix_hits kernel_hits < <(sed -n 's/^Hits: tavix \([0-9]*\) kernel \([0-9]*\) .*/\1 \2/p' "$work/harness")
    [ $(((tavix_hits - kernel_hits) * 100 / (tavix_hits > 0 ? tavix_hits : 1))) -eq 0 ] ||
      echo "kernel.sh: $scene: tavix's primary rays hit $tavix_hits times, the kernel's $kernel_hits" >&2
    echo "$trace $query $kernel $other_trace" >>"$work/rounds"
  done
  awk -v scene="$scene" -v rays="$light_rays" -v bytes="$((kernel_bytes / (primitives > 0 ? primitives : 1)))" -v other="$other" '
    function median(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { n++; trace[n] = $1; query[n] = $2; kernel[n] = $3; o[n] = $4
      tk[n] = $1 / $3; qk[n] = $2 / $3; if (other != "") { ok[n] = $4 / $3; to[n] = $1 / $4 } }
    END {
      printf "%-13s %10d %9.4f %9.4f %7.2f %9.4f %7.2f %8d", scene, rays, median(kernel, n), median(trace, n), median(tk, n),
        median(query, n), median(qk, n), bytes
      if (other != "") printf " %9.4f %7.2f %9.2f", median(o, n), median(ok, n), median(to, n)
      printf "\n"
    }' "$work/rounds"
done
