#!/bin/bash
# Tests the cluster scripts on a one-node Slurm cluster of this machine
# (cluster/one-node.sh), started in a temporary folder and stopped at the
# end:
#  - the demo and a scene of many anti-aliasing decisions on band edges, at
#    640 x 480, with and without +a, in 1, 3, 8 and 48 bands, in every
#    format, merge to the files of one run;
#  - a band killed while it renders and run again (continued with +c), and
#    every band run again over finished band files, change nothing;
#  - a band whose scene has an error fails the job with its message, and no
#    picture is written;
#  - an animation a frame a task gives the frames of one run;
#  - the tasks render on the CPUs they were given, and tasks that ask for
#    more than the cluster has are reported instead of waited for.
#
#   cluster/test-cluster.sh [BUILD]      BUILD holds tavix and tavix-merge
#                                        (default: build)
#   cluster/test-cluster.sh --measure [BUILD]
#        times the demo at 3840 x 2160 with +a in 16 bands, from submit to
#        merged picture, against one run on the same CPUs
set -euo pipefail

measure=0
if [ "${1:-}" = --measure ]; then
    measure=1
    shift
fi
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
export TAVIX=$build/tavix TAVIX_MERGE=$build/tavix-merge
for p in "$TAVIX" "$TAVIX_MERGE"; do
    [ -x "$p" ] || { echo "test-cluster: no $p (build first)" >&2; exit 1; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tavix-cluster-XXXXXX")
# shellcheck source=cluster/one-node.sh
source "$top/cluster/one-node.sh"
trap 'one_node_stop; rm -rf "$tmp"' EXIT
# The tests' tasks are small: eight may share a CPU, so that a machine of
# two CPUs runs them in a minute or two. Measured, each task has its CPUs.
one_node_start "$tmp/slurm" "$(nproc)" "$([ "$measure" = 1 ] && echo 1 || echo 8)"
submit=$top/cluster/submit.sh
cd "$tmp"
mkdir -p scenes one out
cp "$top/scenes/demo.dat" "$top/scenes/pendulum.dat" "$top/tests/scenes/band_edges.dat" scenes/

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
same() { # what, expected file, file
    cmp -s "$2" "$3" || fail "$1: $3 differs from $2"
}
# The files a picture of format f and name n is written to.
files() {
    if [ "$1" = r ]; then echo "$2.r8 $2.g8 $2.b8"; else echo "$2"; fi
}

# Seconds since start (a date +%s.%N), to the hundredth.
since() { echo "$(date +%s.%N) $1" | awk '{printf "%.2f", $1 - $2}'; }

if [ "$measure" = 1 ]; then
    cpus=$(nproc)
    picture=(+iscenes/demo.dat +w3840 +h2160 +a0.3 +ft)
    # Each timed three times, the times in order.
    times=()
    for _ in 1 2 3; do
        start=$(date +%s.%N)
        "$TAVIX" "${picture[@]}" "+j$cpus" +oone/demo.tga >/dev/null 2>&1
        times+=("$(since "$start")")
    done
    echo "one run on $cpus threads: ${times[*]} s"
    for per_task in 1 3 5 "$cpus"; do
        times=()
        for _ in 1 2 3; do
            rm -rf tavix-work out/demo.tga
            start=$(date +%s.%N)
            "$submit" --bands 16 --cpus "$per_task" --wait -- "${picture[@]}" +oout/demo.tga >/dev/null
            times+=("$(since "$start")")
            same "measure" one/demo.tga out/demo.tga
        done
        echo "16 bands of $per_task CPUs each on $cpus CPUs, submit to merged picture: ${times[*]} s"
    done
    exit "$failures"
fi

echo "Every band count and format against one run"
formats=(t d r)
# PNG once tavix writes it.
if "$TAVIX" +iscenes/demo.dat +w4 +h4 +fp +oone/probe >/dev/null 2>&1; then
    formats+=(p)
fi
pids=() what=()
for scene in demo band_edges; do
    for aa in -a +a0.3; do
        picture=("+iscenes/$scene.dat" +w640 +h480 "$aa")
        for f in "${formats[@]}"; do
            "$TAVIX" "${picture[@]}" "+f$f" "+oone/$scene$aa.$f" >/dev/null 2>&1
            for n in 1 3 8 48; do
                name=$scene$aa-$n.$f
                "$submit" --bands "$n" --cpus 1 --wait --work "work/$name" -- "${picture[@]}" "+f$f" "+oout/$name" \
                    >"log-$name" 2>&1 &
                pids+=($!)
                what+=("$name")
            done
        done
    done
done
for i in "${!pids[@]}"; do
    name=${what[$i]}
    if ! wait "${pids[$i]}"; then
        fail "$name: the jobs failed"
        sed 's/^/    /' "log-$name"
        continue
    fi
    base=${name%-*}
    f=${name##*.}
    for file in $(files "$f" "$name"); do
        same "$name" "one/$base.$f${file#"$name"}" "out/$file"
    done
done

echo "A band killed and run again, every band run again"
picture=(+iscenes/band_edges.dat +w1280 +h960 +a0.3 +ft)
"$TAVIX" "${picture[@]}" +oone/killed.tga >/dev/null 2>&1
"$submit" --bands 2 --cpus 1 --work work/killed -- "${picture[@]}" +oout/killed.tga >log-killed 2>&1
job=$(sed -n 's/^bands: job \([0-9]*\).*/\1/p' log-killed)
band=work/killed/band-0000.band
# Killed once some of its rows are in its file.
for _ in $(seq 1 600); do
    [ "$(stat -c %s "$band" 2>/dev/null || echo 0)" -gt 200000 ] && break
    sleep 0.05
done
scancel --signal=KILL "${job}_0"
while [ -n "$(squeue -h -o %i 2>/dev/null)" ]; do sleep 0.2; done
rows_left=$(stat -c %s "$band")
[ -e out/killed.tga ] && fail "killed: a picture was written although a band was killed"
"$submit" --bands 2 --cpus 1 --tasks 0 --wait --work work/killed -- "${picture[@]}" +oout/killed.tga \
    >>log-killed 2>&1 || fail "killed: the band run again failed: $(cat log-killed)"
same "killed and continued" one/killed.tga out/killed.tga
[ "$(stat -c %s "$band")" -gt "$rows_left" ] || fail "killed: the band ended before it was killed"
cp work/killed/band-*.band one/
"$submit" --bands 2 --cpus 1 --wait --work work/killed -- "${picture[@]}" +oout/killed.tga >>log-killed 2>&1 ||
    fail "killed: running every band again failed"
same "every band again" one/killed.tga out/killed.tga
for b in one/band-*.band; do
    same "every band again" "$b" "work/killed/$(basename "$b")"
done

echo "A band that fails"
sed 's/END_VIEW_POINT/END_VIEWPOINT/' scenes/demo.dat >scenes/broken.dat
if "$submit" --bands 3 --cpus 1 --wait -- +iscenes/broken.dat +w64 +h48 +a +ft +oout/broken.tga >log-broken 2>&1; then
    fail "broken: the jobs succeeded"
fi
grep -q "Undeclared identifier END_VIEWPOINT" log-broken || fail "broken: no message of the band: $(cat log-broken)"
grep -q "the merge did not run" log-broken || fail "broken: $(cat log-broken)"
[ -e out/broken.tga ] && fail "broken: a picture was written"

echo "An animation, a frame a task"
animation=(+iscenes/pendulum.dat +w160 +h120 +a0.3 +ft)
mkdir -p one/frames out/frames
"$TAVIX" "${animation[@]}" +n6 +oone/frames/swing.tga >/dev/null 2>&1
"$submit" --frames 6 --cpus 1 --wait -- "${animation[@]}" +oout/frames/swing.tga >log-frames 2>&1 ||
    fail "frames: the jobs failed: $(cat log-frames)"
for k in 000 001 002 003 004 005; do
    same "frames" "one/frames/swing$k.tga" "out/frames/swing$k.tga"
done

echo "The CPUs a task was given"
given=$(( $(nproc) < 3 ? $(nproc) : 3 ))
TAVIX_BENCH_RAYS=1 "$submit" --bands 2 --cpus "$given" --wait --work work/cpus -- +iscenes/demo.dat +w64 +h48 +ft \
    +oout/cpus.tga >log-cpus 2>&1 || fail "cpus: the jobs failed: $(cat log-cpus)"
grep -q "Render threads: $given" work/cpus/logs/band-0.log || fail "cpus: the band did not render on $given threads"

echo "Tasks the cluster cannot run"
if "$submit" --bands 2 --cpus $(($(nproc) + 1)) --wait --work work/big -- +iscenes/demo.dat +w64 +h48 +ft \
    +oout/big.tga >log-big 2>&1; then
    fail "big: the jobs succeeded"
fi
grep -q "the cluster cannot run these jobs" log-big || fail "big: $(cat log-big)"

if [ "$failures" -gt 0 ]; then
    echo "$failures cluster test(s) failed"
    exit 1
fi
echo "Every cluster test passed"
