#!/usr/bin/env bash
# compare-w1.sh OLD_BATCH NEW_BATCH [CORPUS]  (default CORPUS: /tmp/qbench/corpus)
#
# Two quillomar-batch binaries (e.g. a build of main and one of a branch) on the W1 job
# (bench/settings/W1.set) over the 40-photo corpus, taking turns (old, new, old, new, ...) so
# that the load of a shared machine falls on both alike: RUNS turns (default 7) with --jobs 1
# and with the default jobs. Prints the median wall and processor time (user + system) of each,
# and new / old. Then the new binary alone with the metadata options on top of W1 (EXTRA_SETS,
# default: private data removed; author and copyright stamped; both), to show what they cost.
# Both binaries must write the same 40 files (checked by name and count).
set -euo pipefail
OLD=${1:?old quillomar-batch}
NEW=${2:?new quillomar-batch}
CORPUS=${3:-/tmp/qbench/corpus}
RUNS=${RUNS:-7}
HERE=$(cd "$(dirname "$0")" && pwd)
W1="$HERE/settings/W1.set"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/app"

# run BINARY JOBS OUT [--set KEY=VALUE...]: prints "wall cpu" in seconds.
run() {
  local bin=$1 jobs=$2 out=$3
  shift 3
  rm -rf "$out"
  mkdir -p "$out"
  local jobsArg=()
  [ "$jobs" = def ] || jobsArg=(--jobs "$jobs")
  /usr/bin/time -f "%e %U %S" -o "$WORK/time" "$bin" --quiet --replace all --appdir "$WORK/app" \
    --settings-file "$W1" "${jobsArg[@]}" "$@" --output "$out" "$CORPUS"/*.jpg >/dev/null 2>&1 || true
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$WORK/time"
}

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

for jobs in 1 def; do
  : >"$WORK/old-$jobs"
  : >"$WORK/new-$jobs"
  for ((i = 0; i < RUNS; i++)); do
    run "$OLD" "$jobs" "$WORK/out-old" >>"$WORK/old-$jobs"
    run "$NEW" "$jobs" "$WORK/out-new" >>"$WORK/new-$jobs"
  done
  n_old=$(ls "$WORK/out-old" | wc -l)
  n_new=$(ls "$WORK/out-new" | wc -l)
  if [ "$n_old" != "$n_new" ] || ! diff -q <(ls "$WORK/out-old") <(ls "$WORK/out-new") >/dev/null; then
    echo "W1 --jobs $jobs: the two binaries wrote different files ($n_old, $n_new)" >&2
    exit 1
  fi
  ow=$(cut -d' ' -f1 "$WORK/old-$jobs" | median)
  oc=$(cut -d' ' -f2 "$WORK/old-$jobs" | median)
  nw=$(cut -d' ' -f1 "$WORK/new-$jobs" | median)
  nc=$(cut -d' ' -f2 "$WORK/new-$jobs" | median)
  printf 'W1 jobs %-3s  old: wall %6.2f s, cpu %6.2f s   new: wall %6.2f s, cpu %6.2f s   new/old: wall %.3f, cpu %.3f   (%d files, %d turns)\n' \
    "$jobs" "$ow" "$oc" "$nw" "$nc" "$(awk -v a="$nw" -v b="$ow" 'BEGIN { print a / b }')" \
    "$(awk -v a="$nc" -v b="$oc" 'BEGIN { print a / b }')" "$n_new" "$RUNS"
done

EXTRA_SETS=${EXTRA_SETS:-"MetaRemove=1|MetaAuthor=Jane Doe;MetaCopyright=(c) {\$EY} Jane Doe|MetaRemove=1;MetaAuthor=Jane Doe;MetaCopyright=(c) {\$EY} Jane Doe"}
IFS='|' read -r -a variants <<<"$EXTRA_SETS"
for variant in "${variants[@]}"; do
  sets=()
  IFS=';' read -r -a pairs <<<"$variant"
  for pair in "${pairs[@]}"; do sets+=(--set "$pair"); done
  : >"$WORK/variant"
  for ((i = 0; i < RUNS; i++)); do run "$NEW" 1 "$WORK/out-variant" "${sets[@]}" >>"$WORK/variant"; done
  printf 'W1 jobs 1    new with %s: wall %6.2f s, cpu %6.2f s\n' "$variant" \
    "$(cut -d' ' -f1 "$WORK/variant" | median)" "$(cut -d' ' -f2 "$WORK/variant" | median)"
done
