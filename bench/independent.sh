#!/usr/bin/env bash
# How near all threads of one render come to what the CPUs give separate
# processes, measured the way a shared machine allows: N renders of the
# scene on every thread (+j), one after another, against N renders on one
# thread each (-j), all started together; both meet the same contention.
# N is the CPUs this script may run on (its affinity mask). Prints both
# wall times and their ratio (together / one after another): 1.0 means the
# threads of one render are as fast as separate processes. A measuring
# tool, not a test.
#
#   [ROUNDS=r] bench/independent.sh [path/to/tavix] [width height] [scene] [options ...]
#
# Defaults: the 10,000-sphere grid at 2560 x 1920 with +a0.3, one round.
# The machine's other load changes from minute to minute, so with ROUNDS
# the two ways take turns at going first, each round prints its figures,
# and the last line is the median of the rounds' ratios.
set -euo pipefail
bin=${1:-build/tavix}
width=${2:-2560}
height=${3:-1920}
scene=${4:-spheres_10000}
shift $(($# < 4 ? $# : 4))
options=("$@")
[ ${#options[@]} -gt 0 ] || options=(+a0.3)
rounds=${ROUNDS:-1}
cd "$(dirname "$0")/.."
case "$bin" in /*) ;; *) bin="$PWD/$bin" ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/make_scenes.py "$work" "$scene"
n=$(nproc)

render() { # threads option, output number
  "$bin" +i"$work/$scene.dat" +w"$width" +h"$height" "${options[@]}" "$1" +u +ft +o"$work/out$2.tga" \
    >/dev/null 2>"$work/err$2" || { echo "tavix failed:" >&2; cat "$work/err$2" >&2; exit 1; }
}

since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { print b - a }'; }

one_after_another() {
  local start
  start=$(date +%s.%N)
  for k in $(seq "$n"); do render +j "$k"; done
  sequential=$(since "$start")
}

together() {
  local start pids=()
  start=$(date +%s.%N)
  for k in $(seq "$n"); do
    render -j "$k" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p"; done
  alone=$(since "$start")
}

echo "cpus: $n, $scene, ${width} x ${height} ${options[*]}, load average: $(cut -d' ' -f1-3 /proc/loadavg)"
ratios=()
for r in $(seq "$rounds"); do
  if [ $((r % 2)) -eq 1 ]; then
    one_after_another
    together
  else
    together
    one_after_another
  fi
  [ "$rounds" -eq 1 ] || echo "round $r, load average $(cut -d' ' -f1-3 /proc/loadavg):"
  awk -v s="$sequential" -v t="$alone" -v n="$n" 'BEGIN {
    printf "%d renders on all threads, one after another: %.2f s\n", n, s
    printf "%d renders on one thread each, together:       %.2f s\n", n, t
    printf "all threads reach %.2f of separate processes\n", t / s
  }'
  ratios+=("$(awk -v s="$sequential" -v t="$alone" 'BEGIN { printf "%.4f", t / s }')")
done
if [ "$rounds" -gt 1 ]; then
  printf '%s\n' "${ratios[@]}" | sort -n | awk '{ r[NR] = $1 } END {
    m = NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
    printf "median of %d rounds: all threads reach %.2f of separate processes\n", NR, m
  }'
fi
