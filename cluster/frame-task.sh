#!/bin/bash
# One frame of an animation, as a task of a Slurm array job (cluster/submit.sh
# --frames submits it): frame $SLURM_ARRAY_TASK_ID of $TAVIX_FRAMES, on the
# CPUs the task was given. The arguments are the animation's tavix options;
# its +o names the frames (anim.tga gives anim000.tga, anim001.tga, ...).
#
# +c: a frame an earlier run finished is left as it is, a partial one is
# continued, a missing one rendered.
set -u
: "${TAVIX:?the tavix program}" "${TAVIX_FRAMES:?the number of frames}" "${TAVIX_WORK:?the work folder}"
frame=${SLURM_ARRAY_TASK_ID:?not run as an array task}
"$TAVIX" "$@" "+n$TAVIX_FRAMES:$frame-$frame" "+j${SLURM_CPUS_PER_TASK:-0}" +c
code=$?
echo "$code" >"$TAVIX_WORK/status/frame-$frame"
exit "$code"
