#!/bin/bash
# A one-node Slurm cluster of this machine, for trying the cluster scripts
# and for their tests: munged, slurmctld and slurmd as plain processes (no
# systemd), everything in one folder, on loopback, on ports of their own.
#
#   source cluster/one-node.sh     (functions only; nothing starts)
#   one_node_start DIR [CPUS [SHARE]]
#                                  starts it in DIR (made if missing) and
#                                  exports SLURM_CONF for the Slurm commands;
#                                  SHARE tasks may share a CPU (default 1)
#   one_node_stop                  cancels its jobs, then stops each daemon
#                                  it started, by its pid
#
# Installs Debian's slurmctld, slurmd, slurm-client and munge when they are
# missing. Settings met on the way: munged wants its key and its socket in
# folders of their own (700 and 755); cgroups are not to be had in a
# container (process tracking by the process list, no task plugin); the
# node is named localhost at 127.0.0.1 whatever the host is called; it may
# not declare more CPUs than the machine has; the scheduler runs every
# second, so that a small job does not wait its default 9 seconds.

one_node_install() {
    local missing=()
    command -v slurmctld >/dev/null || missing+=(slurmctld)
    command -v slurmd >/dev/null || missing+=(slurmd)
    command -v sbatch >/dev/null || missing+=(slurm-client)
    command -v munged >/dev/null || missing+=(munge)
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    # Another installation may hold the package lock for a while.
    for _ in $(seq 1 30); do
        $sudo apt-get install -y --no-install-recommends "${missing[@]}" && return 0
        sleep 5
    done
    return 1
}

# A TCP port nobody listens on, on loopback.
one_node_free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

one_node_start() {
    local dir=$1 cpus=${2:-$(nproc)} share=${3:-1}
    one_node_install || { echo "one-node: cannot install Slurm and munge" >&2; return 1; }
    mkdir -p "$dir"
    ONE_NODE_DIR=$(cd "$dir" && pwd)
    local d=$ONE_NODE_DIR
    mkdir -p "$d/munge-key" "$d/munge-run" "$d/state" "$d/spool" "$d/log"
    chmod 700 "$d/munge-key"
    chmod 755 "$d/munge-run"
    dd if=/dev/urandom of="$d/munge-key/munge.key" bs=1024 count=1 status=none
    chmod 400 "$d/munge-key/munge.key"
    munged --key-file="$d/munge-key/munge.key" --socket="$d/munge-run/munge.socket" \
        --pid-file="$d/munge-run/munged.pid" --log-file="$d/log/munged.log" --seed-file="$d/munge-run/seed" \
        --force || return 1

    local user
    user=$(id -un)
    cat >"$d/slurm.conf" <<EOF
ClusterName=tavixtest
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmctldPort=$(one_node_free_port)
SlurmdPort=$(one_node_free_port)
SlurmUser=$user
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$d/munge-run/munge.socket
CredType=cred/munge
StateSaveLocation=$d/state
SlurmdSpoolDir=$d/spool
SlurmctldPidFile=$d/state/slurmctld.pid
SlurmdPidFile=$d/spool/slurmd.pid
SlurmctldLogFile=$d/log/slurmctld.log
SlurmdLogFile=$d/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
SchedulerParameters=batch_sched_delay=0,sched_interval=1,bf_interval=1
MpiDefault=none
ReturnToService=2
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MaxArraySize=10001
NodeName=localhost NodeAddr=127.0.0.1 NodeHostname=localhost CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP OverSubscribe=$([ "$share" -gt 1 ] && echo "FORCE:$share" || echo NO)
EOF
    export SLURM_CONF=$d/slurm.conf
    slurmctld -D -f "$SLURM_CONF" >"$d/log/slurmctld.out" 2>&1 &
    ONE_NODE_CTLD=$!
    slurmd -D -N localhost -f "$SLURM_CONF" >"$d/log/slurmd.out" 2>&1 &
    ONE_NODE_SLURMD=$!
    # Ready once the node takes jobs.
    for _ in $(seq 1 100); do
        if sinfo -h -N -o '%T' 2>/dev/null | grep -qx idle; then
            return 0
        fi
        if ! kill -0 "$ONE_NODE_CTLD" 2>/dev/null || ! kill -0 "$ONE_NODE_SLURMD" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done
    echo "one-node: the cluster did not start; its logs are in $d/log" >&2
    tail -n 20 "$d"/log/*.log "$d"/log/*.out >&2 2>/dev/null
    one_node_stop
    return 1
}

# Whether process pid runs (a child that ended but is not yet waited for
# does not).
one_node_running() {
    [ -r "/proc/$1/stat" ] && ! grep -q '^[0-9]* (.*) Z' "/proc/$1/stat" 2>/dev/null
}

one_node_stop() {
    local pid
    # Jobs first: a job step whose slurmd goes away waits for it for ever.
    if [ -n "${ONE_NODE_CTLD:-}" ] && one_node_running "$ONE_NODE_CTLD"; then
        scancel --user="$(id -un)" 2>/dev/null
        for _ in $(seq 1 150); do
            [ -z "$(squeue -h -o %i 2>/dev/null)" ] && break
            sleep 0.1
        done
    fi
    for pid in ${ONE_NODE_SLURMD:-} ${ONE_NODE_CTLD:-} $(cat "${ONE_NODE_DIR:-/nonexistent}/munge-run/munged.pid" 2>/dev/null); do
        kill "$pid" 2>/dev/null || continue
        for _ in $(seq 1 50); do
            one_node_running "$pid" || break
            sleep 0.1
        done
        one_node_running "$pid" && kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null || true
    done
    ONE_NODE_SLURMD="" ONE_NODE_CTLD=""
}
