#!/usr/bin/env bash
# watermark-fit.sh [QUILLOMAR_BATCH] [CORPUS]   what the watermark that follows each picture
# costs: W2 (W1 plus the default text watermark, bench/settings/W1.set with WatermarkChecked=1)
# against W2 with the automatic place and colour (WmPosit=10, WmAutoColor=1) and against W2
# with the text also sized to the picture (WmRelSize=5), each over the corpus with --jobs 1,
# the three taken in turn RUNS times (default 5). Prints the median wall time of each and its
# ratio to W2.
#
#   QUILLOMAR_BATCH  default build-release/src/app/quillomar-batch
#   CORPUS           default /tmp/qbench/corpus (the kit's make-corpus.sh makes it)
#   BEFORE           another quillomar-batch (e.g. one built from an older commit): W2 is also
#                    timed with it, as "W2 before"
set -euo pipefail
REPO=$(cd "$(dirname "$0")/.." && pwd)
QB=$(realpath "${1:-$REPO/build-release/src/app/quillomar-batch}")
CORPUS=$(realpath "${2:-/tmp/qbench/corpus}")
RUNS=${RUNS:-5}
[ -x "$QB" ] || { echo "watermark-fit: no quillomar-batch at $QB" >&2; exit 2; }
ls "$CORPUS"/*.jpg > /dev/null || { echo "watermark-fit: no JPEGs in $CORPUS" >&2; exit 2; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/app"

settings() { # settings NAME KEY=VALUE...  -> $WORK/NAME.set: W1.set with the keys replaced or added
  local name=$1; shift
  cp "$REPO/bench/settings/W1.set" "$WORK/$name.set"
  for kv in "$@"; do
    if grep -q "^${kv%%=*}=" "$WORK/$name.set"; then
      sed -i "s|^${kv%%=*}=.*|$kv|" "$WORK/$name.set"
    else
      printf '%s\r\n' "$kv" >> "$WORK/$name.set"
    fi
  done
}
settings W2 WatermarkChecked=1
settings W2-auto WatermarkChecked=1 WmPosit=10 WmAutoColor=1
settings W2-fit WatermarkChecked=1 WmPosit=10 WmAutoColor=1 WmRelSize=5

declare -A times
rows=(W2 W2-auto W2-fit)
[ -n "${BEFORE:-}" ] && rows+=("W2 before")
for run in $(seq "$RUNS"); do
  for row in "${rows[@]}"; do
    bin=$QB; set=${row%% *}
    [ "$row" = "W2 before" ] && bin=$(realpath "$BEFORE") && set=W2
    rm -rf "$WORK/out"; mkdir -p "$WORK/out"
    start=$(date +%s.%N)
    "$bin" --quiet --replace all --jobs 1 --appdir "$WORK/app" --settings-file "$WORK/$set.set" \
      --output "$WORK/out" "$CORPUS"/*.jpg
    end=$(date +%s.%N)
    times[$row]+="$(echo "$end - $start" | bc) "
  done
  echo "run $run done" >&2
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
base=$(echo "${times[W2]}" | median)
printf '| job | median s (--jobs 1, %d runs) | vs W2 |\n|---|---|---|\n' "$RUNS"
for row in "${rows[@]}"; do
  m=$(echo "${times[$row]}" | median)
  printf '| %s | %.2f | %.3f |\n' "$row" "$m" "$(echo "$m / $base" | bc -l)"
done
