#!/usr/bin/env bash
# Runs quillomar-batch over a list of pictures in N shares with GNU parallel, one process per
# share, then merges the shares' reports into one and prints its summary.
#
#   scripts/shard-parallel.sh N LIST REPORTS [quillomar-batch options...]
#
# LIST is the list of pictures (one path per line; "--list0" among the options reads it as
# NUL-separated), REPORTS a folder for the report of each share (report-K.jsonl) and the merged
# report.json. Every other option goes to each process as it is (--output, --set, --base,
# --jobs, --resume ...). Each share writes --jobs pictures at once (default 1 here, so that N
# shares use N cores).
#
# Environment:
#   QUILLOMAR_BATCH  the program (default: quillomar-batch on the PATH)
#   SSHLOGIN         GNU parallel's --sshlogin (for example "4/node1,4/node2,:"): the shares run
#                    on those machines, in the same working folder, which must be a shared
#                    folder holding the pictures, the list, REPORTS and the destination under
#                    the same paths everywhere, with the program installed on each machine.
# The shares run at once (one job slot per share); a share that fails does not stop the others.
# Exit status: that of the merge (0 when every picture was written or skipped).
set -euo pipefail

if [ $# -lt 3 ]; then
  sed -n '2,20p' "$0" >&2
  exit 2
fi
shards=$1 list=$2 reports=$3
shift 3
program=${QUILLOMAR_BATCH:-quillomar-batch}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$reports"

listopt=--list
args=()
for a in "$@"; do
  if [ "$a" = --list0 ]; then listopt=--list0; else args+=("$a"); fi
done
jobs=(--jobs 1)
for a in "${args[@]}"; do [ "$a" = --jobs ] && jobs=(); done

remote=()
if [ -n "${SSHLOGIN:-}" ]; then
  remote=(--sshlogin "$SSHLOGIN" --workdir "$PWD")
fi
# --halt never: every share runs to its end; the merge says what is missing.
status=0
parallel -q --halt never --jobs "$shards" "${remote[@]}" \
  "$program" --quiet "${jobs[@]}" "${args[@]}" "$listopt" "$list" \
  --shard "{}/$shards" --report "$reports/report-{}.jsonl" ::: $(seq 0 $((shards - 1))) ||
  status=$?
if [ "$status" -gt 100 ]; then
  echo "GNU parallel could not run the shares (status $status)" >&2
  exit "$status"
fi
reportfiles=()
for ((k = 0; k < shards; k++)); do reportfiles+=("$reports/report-$k.jsonl"); done
exec python3 "$here/merge-reports.py" -o "$reports/report.json" "$listopt" "$list" \
  "${reportfiles[@]}"
