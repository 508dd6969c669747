#!/usr/bin/env bash
# extra-sizes.sh [BATCH] [CORPUS]  (defaults: build/src/app/quillomar-batch, /tmp/qbench/corpus)
#
# What extra sizes cost: the W1 job (bench/settings/W1.set: fit into 640 x 480, JPEG 80) over
# the 40-photo corpus, measured with hyperfine as
#   main      W1 alone;
#   main+2    W1 with two extra sizes, 320 x 320 and 160 x 160 (JPEG 75, each in a sub-folder);
#   3 runs    three runs of their own that write the same three sizes;
#   main+web  W1 with a 1600 x 1600 web copy and a 200 x 200 thumbnail, for comparison: the
#             largest output then decides the decode for all.
# The machine is shared, so the variants take turns: ROUNDS rounds (default 3), each a hyperfine
# call with every variant, RUNS runs each (default 3) after one warm-up; the median of each
# variant's round medians is reported, with the ratios and the load (uptime) before and after.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BATCH=$(realpath "${1:-$HERE/../build/src/app/quillomar-batch}")
CORPUS=${2:-/tmp/qbench/corpus}
ROUNDS=${ROUNDS:-3}
RUNS=${RUNS:-3}
W1="$HERE/settings/W1.set"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/app"

base="'$BATCH' --quiet --replace all --appdir '$WORK/app' --settings-file '$W1'"
photos="'$CORPUS'/*.jpg"
extra() {  # extra N WIDTH SUFFIX FOLDER: the --set arguments of extra size N
  echo "--set Extra$1Checked=1 --set Extra$1Width=$2 --set Extra$1Height=$2 --set Extra$1Option=13 --set Extra$1Suffix=$3 --set Extra$1Folder=$4"
}
size() {  # size WIDTH: a run of its own into that box, JPEG 75
  echo "--set RsWidth=$1 --set RsHeight=$1 --set JPEGQuality=13"
}
main="rm -rf '$WORK/o' && mkdir -p '$WORK/o' && $base --output '$WORK/o' $photos"
main2="rm -rf '$WORK/o' && mkdir -p '$WORK/o' && $base $(extra 1 320 _m m) $(extra 2 160 _t t) --output '$WORK/o' $photos"
three="rm -rf '$WORK/o' && mkdir -p '$WORK/o/m' '$WORK/o/t' && $base --output '$WORK/o' $photos && $base $(size 320) --output '$WORK/o/m' $photos && $base $(size 160) --output '$WORK/o/t' $photos"
web="rm -rf '$WORK/o' && mkdir -p '$WORK/o' && $base $(extra 1 1600 _w web) $(extra 2 200 _t t) --output '$WORK/o' $photos"

echo "load before: $(uptime)"
for ((r = 1; r <= ROUNDS; r++)); do
  hyperfine --style none --warmup 1 --runs "$RUNS" --export-json "$WORK/round$r.json" \
    -n main "$main" -n main+2 "$main2" -n "3 runs" "$three" -n main+web "$web" >/dev/null
done
echo "load after:  $(uptime)"
# The outputs of the last variant: every photo in its three sizes.
count=$(find "$WORK/o" -type f | wc -l)
[ "$count" = 120 ] || { echo "main+web wrote $count files, not 120" >&2; exit 1; }

python3 - "$WORK" "$ROUNDS" <<'PY'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
medians = {}
for r in range(1, rounds + 1):
    for result in json.load(open(f"{work}/round{r}.json"))["results"]:
        medians.setdefault(result["command"], []).append(result["median"])
m = {name: statistics.median(values) for name, values in medians.items()}
for name, value in m.items():
    rounds_text = ", ".join(f"{v:.2f}" for v in medians[name])
    print(f"{name:9s} {value:6.2f} s   (round medians: {rounds_text})")
print(f"main+2 / main      {m['main+2'] / m['main']:.2f}   (target <= 1.4)")
print(f"3 runs / main+2    {m['3 runs'] / m['main+2']:.2f}   (target >= 2)")
print(f"main+web / main    {m['main+web'] / m['main']:.2f}")
PY
