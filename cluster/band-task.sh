#!/bin/bash
# One band of a picture, as a task of a Slurm array job (cluster/submit.sh
# submits it): band $SLURM_ARRAY_TASK_ID of $TAVIX_BANDS, written to
# $TAVIX_WORK/band-NNNN.band for tavix-merge, on the CPUs the task was
# given. The arguments are the picture's tavix options.
#
# With +c, a band file left by an earlier run (a task that failed, was
# cancelled or killed) is continued: the finished rows stay, the band goes
# on after them, and the file comes out as one uninterrupted run writes it.
set -u
: "${TAVIX:?the tavix program}" "${TAVIX_BANDS:?the number of bands}" "${TAVIX_WORK:?the work folder}"
band=${SLURM_ARRAY_TASK_ID:?not run as an array task}
file=$(printf '%s/band-%04d.band' "$TAVIX_WORK" "$band")
# tavix's exit code is the task's: a band that fails (an error in the scene)
# fails its task with tavix's message in the task's log, and the merge,
# which waits for every band to succeed, never runs.
"$TAVIX" "$@" "--band=$band/$TAVIX_BANDS" "+o$file" "+j${SLURM_CPUS_PER_TASK:-0}" +c
code=$?
echo "$code" >"$TAVIX_WORK/status/band-$band"
exit "$code"
