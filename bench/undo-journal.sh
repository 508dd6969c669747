#!/usr/bin/env bash
# undo-journal.sh [QUILLOMAR_BATCH] [CORPUS]   what keeping a run undoable costs: W1
# (bench/settings/W1.set) over the corpus into a destination that holds every output already,
# with --replace all, so that every picture replaces a file: with the journal and the Trash (the
# default), with the journal only (--no-trash), and, when BEFORE names a build without either
# (the commit before they came), with neither. The rows are taken in turn RUNS times (default 5),
# each on a fresh copy of the destination and an empty Trash; prints the median wall time of each
# and its ratio to the row without the Trash (or to BEFORE when given).
#
#   QUILLOMAR_BATCH  default build-release/src/app/quillomar-batch
#   CORPUS           default /tmp/qbench/corpus (the kit's make-corpus.sh makes it)
#   BEFORE           a quillomar-batch without journal and Trash, timed as "before"
#   JOBS             --jobs of every run (default: the number of cores)
set -euo pipefail
REPO=$(cd "$(dirname "$0")/.." && pwd)
QB=$(realpath "${1:-$REPO/build-release/src/app/quillomar-batch}")
CORPUS=$(realpath "${2:-/tmp/qbench/corpus}")
RUNS=${RUNS:-5}
JOBS=${JOBS:-$(nproc)}
[ -x "$QB" ] || { echo "undo-journal: no quillomar-batch at $QB" >&2; exit 2; }
ls "$CORPUS"/*.jpg > /dev/null || { echo "undo-journal: no JPEGs in $CORPUS" >&2; exit 2; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/app" "$WORK/reference"
export XDG_DATA_HOME="$WORK/data"
# The outputs every timed run replaces.
"$QB" --quiet --no-trash --appdir "$WORK/app" --settings-file "$REPO/bench/settings/W1.set" \
  --output "$WORK/reference" "$CORPUS"/*.jpg

declare -A times
rows=("journal and Trash" "journal, --no-trash")
[ -n "${BEFORE:-}" ] && rows+=("before")
for run in $(seq "$RUNS"); do
  for row in "${rows[@]}"; do
    bin=$QB; extra=()
    [ "$row" = "journal, --no-trash" ] && extra=(--no-trash)
    [ "$row" = "before" ] && bin=$(realpath "$BEFORE")
    rm -rf "$WORK/out" "$WORK/data" "$WORK/app/Journal"
    cp -a "$WORK/reference" "$WORK/out"
    sync
    start=$(date +%s.%N)
    "$bin" --quiet --replace all --jobs "$JOBS" --appdir "$WORK/app" \
      --settings-file "$REPO/bench/settings/W1.set" --output "$WORK/out" "${extra[@]}" \
      "$CORPUS"/*.jpg
    end=$(date +%s.%N)
    times[$row]+="$(echo "$end - $start" | bc) "
    if [ "$row" = "journal and Trash" ]; then
      kept=$(ls "$WORK/data/Trash/files" | wc -l)
      [ "$kept" -eq "$(ls "$CORPUS"/*.jpg | wc -l)" ] ||
        { echo "undo-journal: $kept files in the Trash" >&2; exit 1; }
    fi
  done
  echo "run $run done" >&2
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
reference="journal, --no-trash"
[ -n "${BEFORE:-}" ] && reference="before"
base=$(echo "${times[$reference]}" | median)
printf '| W1, every output replaced | median s (--jobs %d, %d runs) | vs %s |\n|---|---|---|\n' \
  "$JOBS" "$RUNS" "$reference"
for row in "${rows[@]}"; do
  m=$(echo "${times[$row]}" | median)
  printf '| %s | %.3f | %.3f |\n' "$row" "$m" "$(echo "$m / $base" | bc -l)"
done
