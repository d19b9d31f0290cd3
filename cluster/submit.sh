#!/bin/bash
# Renders a picture in bands, or an animation a frame a task, on a Slurm
# cluster: an array job of band (or frame) tasks and, for bands, the merge
# as a job that runs once every band has succeeded.
#
#   cluster/submit.sh [options] -- TAVIX_OPTIONS...
#
#   --bands N      split the picture into N bands (default 16)
#   --frames N     render the N frames of an animation instead, a task a frame
#   --cpus C       CPUs per task (default 4); tavix renders on +jC
#   --tasks LIST   only these bands or frames (as sbatch --array takes them,
#                  "3,7" or "0-5"): run failed tasks again
#   --work DIR     band files, logs and task results (default: tavix-work/
#                  and the picture's name)
#   --sbatch ARGS  more sbatch options, one word (--sbatch=--partition=big)
#   --wait         wait for the jobs (polling squeue), then report: the
#                  picture, or each failed task with the end of its log; the
#                  exit code is 1 when anything failed
#
# The tavix options name the scene, size, anti-aliasing, format and, with
# +o, the picture (for frames: the frames' base name). Every task and the
# merge run in the folder this script runs in, which must be on a disk all
# nodes share; so must tavix and tavix-merge (found on the PATH, or set
# TAVIX and TAVIX_MERGE).
set -euo pipefail

usage() {
    sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//;p}' "$0" >&2
    exit 1
}

here=$(cd "$(dirname "$0")" && pwd)
bands=16 frames=0 cpus=4 tasks="" work="" wait=0
sbatch_extra=()
while [ $# -gt 0 ]; do
    case "$1" in
    --bands) bands=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --tasks) tasks=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --sbatch=*) sbatch_extra+=("${1#--sbatch=}"); shift ;;
    --wait) wait=1; shift ;;
    --) shift; break ;;
    *) usage ;;
    esac
done
[ $# -gt 0 ] || usage
for n in "$bands" "$frames" "$cpus"; do
    [[ "$n" =~ ^[0-9]+$ ]] || usage
done

find_program() { # name, override
    if [ -n "$2" ]; then
        printf '%s\n' "$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
    elif command -v "$1" >/dev/null; then
        command -v "$1"
    elif [ -x "$here/../build/$1" ]; then
        printf '%s\n' "$(cd "$here/../build" && pwd)/$1"
    else
        echo "submit.sh: cannot find $1 (put it on the PATH or set ${3})" >&2
        exit 1
    fi
}
TAVIX=$(find_program tavix "${TAVIX:-}" TAVIX)
TAVIX_MERGE=$(find_program tavix-merge "${TAVIX_MERGE:-}" TAVIX_MERGE)

# The picture's name: the last +o among the options.
picture=""
for word in "$@"; do
    case "$word" in +o* | +O* | -o* | -O*) picture=${word:2} ;; esac
done
[ -n "$picture" ] && mkdir -p "$(dirname "$picture")"
shown=${picture:-"the format's default name"}
if [ -z "$work" ]; then
    name=$(basename "${picture:-picture}")
    work="tavix-work/${name%.*}"
fi
mkdir -p "$work/logs" "$work/status"
work=$(cd "$work" && pwd)

if [ "$frames" -gt 0 ]; then
    count=$frames kind=frame script=frame-task.sh
else
    [ "$bands" -gt 0 ] || usage
    count=$bands kind=band script=band-task.sh
fi
array=${tasks:-0-$((count - 1))}
# A task run again starts from a clean result.
for t in $(echo "$array" | tr ',' ' '); do
    case "$t" in
    *-*) for ((i = ${t%-*}; i <= ${t#*-}; i++)); do rm -f "$work/status/$kind-$i"; done ;;
    *) rm -f "$work/status/$kind-$t" ;;
    esac
done
rm -f "$work/status/merge"

export TAVIX TAVIX_MERGE TAVIX_WORK="$work" TAVIX_BANDS="$bands" TAVIX_FRAMES="$frames"
tasks_job=$(sbatch --parsable --job-name="tavix-${kind}s" --array="$array" --cpus-per-task="$cpus" \
    --output="$work/logs/$kind-%a.log" --export=ALL "${sbatch_extra[@]}" "$here/$script" "$@")
tasks_job=${tasks_job%%;*}
echo "${kind}s: job $tasks_job ($count ${kind}s, tasks $array, $cpus CPUs each)"
jobs=$tasks_job
if [ "$kind" = band ]; then
    merge_job=$(sbatch --parsable --job-name=tavix-merge --dependency="afterok:$tasks_job" \
        --kill-on-invalid-dep=yes --cpus-per-task=1 --output="$work/logs/merge.log" --export=ALL \
        "${sbatch_extra[@]}" "$here/merge-task.sh" "$picture")
    merge_job=${merge_job%%;*}
    echo "merge: job $merge_job, once every band has succeeded, into $shown"
    jobs="$jobs,$merge_job"
fi
[ "$wait" = 1 ] || exit 0

# squeue lists a job until it has ended (sbatch --wait returns seconds late).
# A job the cluster can never run (more CPUs than a node has, a partition
# or time it may not have) is cancelled, and reported.
while pending=$(squeue -h -j "$jobs" -o '%i %r' 2>/dev/null) && [ -n "$pending" ]; do
    never=$(echo "$pending" | grep -E ' (PartitionConfig|PartitionNodeLimit|PartitionTimeLimit|BadConstraints|InvalidAccount|InvalidQOS|AssocMaxCpuPerJobLimit)$' || true)
    if [ -n "$never" ]; then
        echo "the cluster cannot run these jobs: $never" | tr '\n' ' '
        echo
        # shellcheck disable=SC2086 # one word a job
        scancel ${jobs//,/ } 2>/dev/null || true
    fi
    sleep 1
done
failed=0
# Each task leaves its exit code; one that left none was cancelled or killed.
for ((i = 0; i < count; i++)); do
    code=$(cat "$work/status/$kind-$i" 2>/dev/null || true)
    [ "$code" = 0 ] && continue
    failed=1
    if [ -z "$code" ]; then
        echo "$kind $i did not finish"
    else
        echo "$kind $i failed (exit code $code); the end of $work/logs/$kind-$i.log:"
        tail -n 5 "$work/logs/$kind-$i.log" 2>/dev/null | sed 's/^/    /'
    fi
done
if [ "$kind" = band ]; then
    if [ "$(cat "$work/status/merge" 2>/dev/null)" = 0 ]; then
        echo "picture: $shown"
    else
        failed=1
        if [ -e "$work/status/merge" ]; then
            echo "the merge failed; the end of $work/logs/merge.log:"
            tail -n 5 "$work/logs/merge.log" | sed 's/^/    /'
        else
            echo "no picture: the merge did not run"
        fi
    fi
fi
exit "$failed"
