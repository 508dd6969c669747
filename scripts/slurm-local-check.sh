#!/usr/bin/env bash
# Starts a one-node Slurm cluster on this machine (munge and Slurm from Debian's munge and
# slurm-wlm, configured for localhost in a temporary folder, run as root), submits
# quillomar-batch over a few hundred pictures as a job array of four shares with
# slurm-submit.sh, waits for it and its merge job, and checks that the merged report and the
# outputs equal those of one run over the whole list. Stops every daemon it started, whatever
# happens, and leaves nothing running. Takes about a minute on 2 cores; not part of test.sh.
#
#   sudo scripts/slurm-local-check.sh [BUILD_DIR]     # default BUILD_DIR: build
#
# Installs munge and slurm-wlm with apt-get when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
program=$(realpath "${1:-build}/src/app/quillomar-batch")
[ -x "$program" ] || { echo "build quillomar-batch first: $program" >&2; exit 2; }
[ "$(id -u)" = 0 ] || { echo "run as root (the daemons run as root here)" >&2; exit 2; }
shards=4 copies=75   # 4 example photos x 75 = 300 pictures

if ! command -v slurmctld >/dev/null || ! command -v munged >/dev/null; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends slurm-wlm munge
fi

work=$(mktemp -d /tmp/quillomar-slurm.XXXXXX)
chmod 700 "$work"
pids=()
cleanup() {
  set +e
  if [ -n "${SLURM_CONF:-}" ] && [ -f "$SLURM_CONF" ]; then scancel --quiet -u root 2>/dev/null; fi
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

# munge, with its own key and socket
mkdir -p "$work/munge"
chmod 700 "$work/munge"
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge/munge.key"
munged --foreground --force --socket="$work/munge/munge.sock" --key-file="$work/munge/munge.key" \
  --log-file="$work/munge/munged.log" --pid-file="$work/munge/munged.pid" \
  --seed-file="$work/munge/munged.seed" >"$work/munged.out" 2>&1 &
pids+=($!)

# Slurm: one node, "localhost", with every file in the work folder and ports of its own
mkdir -p "$work/state" "$work/spool"
export SLURM_CONF=$work/slurm.conf
cat >"$SLURM_CONF" <<CONF
ClusterName=quillomar
SlurmctldHost=localhost
SlurmUser=root
SlurmdUser=root
SlurmctldPort=16817
SlurmdPort=16818
AuthType=auth/munge
AuthInfo=socket=$work/munge/munge.sock
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MpiDefault=none
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=local Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
for _ in $(seq 50); do [ -S "$work/munge/munge.sock" ] && break; sleep 0.1; done
slurmctld -D -i -f "$SLURM_CONF" >"$work/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -N localhost -f "$SLURM_CONF" >"$work/slurmd.out" 2>&1 &
pids+=($!)
for _ in $(seq 120); do
  state=$(sinfo -h -n localhost -o %T 2>/dev/null || true)
  [ "$state" = idle ] && break
  sleep 0.5
done
echo "cluster: $(sinfo -h -o '%P %D node, %c cpus, %T')"
[ "$state" = idle ] || { echo "the node did not come up" >&2; tail "$work"/*.log >&2; exit 1; }

# The pictures: copies of the example photos in three folders, renamed with a counter
mkdir -p "$work/pictures"
for ((c = 0; c < copies; c++)); do
  for photo in Garden Storm LadyBird YellowFlower; do
    folder=$work/pictures/$((c % 3))
    mkdir -p "$folder"
    cp "examples/$photo.jpg" "$folder/$c-$photo.jpg"
  done
done
find "$work/pictures" -name '*.jpg' | sort -R --random-source=<(yes) >"$work/list.txt"
echo "pictures: $(wc -l <"$work/list.txt")"
mkdir -p "$work/app" "$work/single" "$work/shares"
job=(--appdir "$work/app" --base "$work/pictures" --set RsType=2 --set RsWidth=320
  --set RenameChecked=1 --set "RnMask=photo ####")

start=$(date +%s%N)
"$program" --quiet --jobs "$(nproc)" "${job[@]}" --list "$work/list.txt" \
  --output "$work/single" --report "$work/single.jsonl"
echo "one run: $((($(date +%s%N) - start) / 1000000)) ms"

start=$(date +%s%N)
read -r array merge < <(QUILLOMAR_BATCH=$program scripts/slurm-submit.sh "$shards" \
  "$work/list.txt" "$work/reports" "${job[@]}" --output "$work/shares")
echo "submitted: array job $array ($shards tasks), merge job $merge"
for _ in $(seq 600); do
  [ -z "$(squeue -h -j "$array,$merge" 2>/dev/null)" ] && break
  sleep 0.5
done
echo "array and merge done: $((($(date +%s%N) - start) / 1000000)) ms"
for k in $(seq 0 $((shards - 1))); do
  echo "task $k: $(wc -l <"$work/reports/report-$k.jsonl") report lines"
done
echo "merge step: $(cat "$work/reports/merge.out")"

# The same outputs under the same names, byte for byte
failed=0
if diff -r "$work/single" "$work/shares" >/dev/null; then
  echo "outputs: $(find "$work/shares" -type f | wc -l) files, identical to the one run's"
else
  echo "outputs DIFFER from the one run's" >&2
  failed=1
fi
# The same report, once the output folder and the files' times are set aside
normal() {
  python3 scripts/merge-reports.py "$1" 2>/dev/null |
    python3 -c 'import json,sys
for l in sys.stdin:
    o = json.loads(l); o.pop("modified", None)
    o["output"] = o["output"].replace(sys.argv[1], "OUT")
    print(json.dumps(o, sort_keys=True))' "$2"
}
if cmp -s <(normal "$work/single.jsonl" "$work/single/") \
  <(normal "$work/reports/report.json" "$work/shares/"); then
  echo "merged report: $(wc -l <"$work/reports/report.json") lines, equal to the one run's"
else
  echo "merged report DIFFERS from the one run's" >&2
  failed=1
fi
[ "$failed" = 0 ] && echo "PASS" || echo "FAIL"
exit "$failed"
