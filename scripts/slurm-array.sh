#!/usr/bin/env bash
# The job of one array task of a Slurm job array: quillomar-batch over share
# SLURM_ARRAY_TASK_ID of the list, with its own report. Submitted by slurm-submit.sh, which
# passes (in the environment, as sbatch copies this script away from its folder):
#   QB_SHARDS   the number of shares (default: SLURM_ARRAY_TASK_COUNT, for --array=0-N-1)
#   QB_LIST     the list of pictures (one path per line)
#   QB_REPORTS  the folder for report-K.jsonl
#   QUILLOMAR_BATCH  the program (default: quillomar-batch on the PATH)
# and the arguments of this script go to quillomar-batch as they are.
#SBATCH --cpus-per-task=1
set -euo pipefail
shards=${QB_SHARDS:-${SLURM_ARRAY_TASK_COUNT:?not an array task}}
share=${SLURM_ARRAY_TASK_ID:?not an array task}
exec "${QUILLOMAR_BATCH:-quillomar-batch}" --quiet --jobs "${SLURM_CPUS_PER_TASK:-1}" "$@" \
  --list "$QB_LIST" --shard "$share/$shards" --report "$QB_REPORTS/report-$share.jsonl"
