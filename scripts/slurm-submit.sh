#!/usr/bin/env bash
# Submits quillomar-batch over a list of pictures to Slurm as a job array of N tasks (one share
# each, slurm-array.sh), and a final job that runs once every task has ended, however it ended:
# it merges the tasks' reports into REPORTS/report.json and writes the summary to
# REPORTS/merge.out (merge-reports.py).
#
#   scripts/slurm-submit.sh N LIST REPORTS [quillomar-batch options...]
#
# LIST, REPORTS and the destination must be on a folder every node sees under the same path.
# Prints the two job ids ("ARRAY MERGE"). A task that failed is run again with the same share
# and --resume REPORTS/report-K.jsonl (sbatch --array=K), then the merge job again.
set -euo pipefail
if [ $# -lt 3 ]; then
  sed -n '2,13p' "$0" >&2
  exit 2
fi
shards=$1 list=$(realpath "$2") reports=$(realpath -m "$3")
shift 3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$reports"
program=${QUILLOMAR_BATCH:-$(command -v quillomar-batch || echo quillomar-batch)}

array=$(sbatch --parsable --array=0-$((shards - 1)) --job-name=quillomar \
  --output="$reports/task-%a.out" \
  --export=ALL,QB_SHARDS="$shards",QB_LIST="$list",QB_REPORTS="$reports",QUILLOMAR_BATCH="$program" \
  "$here/slurm-array.sh" "$@")
reportfiles=$(for ((k = 0; k < shards; k++)); do printf ' %q' "$reports/report-$k.jsonl"; done)
merge=$(sbatch --parsable --dependency=afterany:"$array" --job-name=quillomar-merge \
  --output="$reports/merge.out" \
  --wrap="python3 $(printf %q "$here/merge-reports.py") -o $(printf %q "$reports/report.json") --list $(printf %q "$list")$reportfiles")
echo "$array $merge"
