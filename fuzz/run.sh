#!/usr/bin/env bash
# Runs every fuzz target built in BUILD/fuzz (or the ones named) at the same
# time, each for SECONDS on its seeds in fuzz/corpus/<name>/ (the target's
# name without _fuzz), from the top of the tree, so that scenes find the
# test pictures they name. New inputs go to BUILD/fuzz-corpus/<name>/, never
# into the seeds; an input that crashes, hangs or trips a sanitizer is kept
# as BUILD/fuzz-findings/<name>-crash-* (or -timeout-*, -oom-*) and makes
# the script fail. The last lines of each target's log are printed.
#
#   fuzz/run.sh build-fuzz 60            # every target, a minute each
#   fuzz/run.sh build-fuzz 1800 scene    # one target, half an hour
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: fuzz/run.sh BUILD SECONDS [TARGET...]}
seconds=${2:?usage: fuzz/run.sh BUILD SECONDS [TARGET...]}
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/fuzz/*_fuzz; do
    [ -x "$t" ] && targets+=("$(basename "$t" _fuzz)")
  done
fi
mkdir -p "$build/fuzz-findings" "$build/fuzz-logs"
pids=()
for name in "${targets[@]}"; do
  mkdir -p "$build/fuzz-corpus/$name"
  "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$build/fuzz-findings/$name-" \
    "$build/fuzz-corpus/$name" "fuzz/corpus/$name" >"$build/fuzz-logs/$name.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  if ! wait "${pids[$i]}"; then
    failed=1
    echo "== ${targets[$i]}: FOUND A FAULT (input in $build/fuzz-findings/)"
  else
    echo "== ${targets[$i]}"
  fi
  grep -E "^(#[0-9]+ +DONE|Done|stat::number_of_executed_units|stat::peak_rss_mb)|ERROR|SUMMARY|differ|is not the picture" \
    "$build/fuzz-logs/${targets[$i]}.log" | tail -8
done
exit $failed
