#!/bin/bash
# Puts the bands of $TAVIX_WORK together into the picture named by the
# first argument (empty: the format's default name), once every band task
# has succeeded (cluster/submit.sh makes this job depend on them).
set -u
: "${TAVIX_MERGE:?the tavix-merge program}" "${TAVIX_WORK:?the work folder}"
output=()
[ -n "${1:-}" ] && output=("+o$1")
"$TAVIX_MERGE" +v "${output[@]}" "$TAVIX_WORK"/band-*.band
code=$?
echo "$code" >"$TAVIX_WORK/status/merge"
exit "$code"
