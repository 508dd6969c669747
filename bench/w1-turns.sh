#!/usr/bin/env bash
# w1-turns.sh QUILLOMAR_BATCH [PAIRS] [CORPUS]   (defaults: 12 pairs, /tmp/qbench/corpus)
#
# W1 with one job (bench/settings/W1.set, --jobs 1) against Pillow with draft (the kit's
# pil_batch.py fit-draft), one run of each in turns, so that a machine whose speed drifts (a
# shared or virtual one) weighs on both alike. The output folder is emptied before every run.
# Each turn also times bench_draft_decode, libjpeg-turbo alone decoding the corpus at the scale
# Pillow's draft picks: the part both spend alike, so Pillow's time over it is the most any tool
# on libjpeg-turbo could reach. Prints the medians of wall, user and system time of each, and
# the medians of the turns' ratios (Pillow's wall time / ours, and processor time).
# QB_KIT: the peers' kit (default ../shared/bench beside the repository); PIN=CPU runs all under
# taskset -c CPU; FLOOR: the bench_draft_decode binary (default: the one of QUILLOMAR_BATCH's
# build tree; none there = no floor); TSV=FILE keeps every run's times (tool, wall, user, system).
set -euo pipefail
QB=$(realpath "${1:?quillomar-batch}")
PAIRS=${2:-12}
CORPUS=$(realpath "${3:-/tmp/qbench/corpus}")
HERE=$(cd "$(dirname "$0")" && pwd)
KIT=$(realpath "${QB_KIT:-$HERE/../../shared/bench}")
W1="$HERE/settings/W1.set"
FLOOR=${FLOOR:-$(dirname "$QB")/../../bench/bench_draft_decode}
[ -x "$FLOOR" ] || FLOOR=""
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/app"
pin=()
[ -n "${PIN:-}" ] && pin=(taskset -c "$PIN")
cd "$CORPUS"
for ((i = 0; i < PAIRS; i++)); do
  rm -rf "$WORK/out" && mkdir -p "$WORK/out"
  /usr/bin/time -f "ours %e %U %S" -a -o "$WORK/times" "${pin[@]}" "$QB" --quiet --replace all \
    --appdir "$WORK/app" --settings-file "$W1" --jobs 1 --output "$WORK/out" ./*.jpg
  rm -rf "$WORK/out" && mkdir -p "$WORK/out"
  /usr/bin/time -f "pil %e %U %S" -a -o "$WORK/times" "${pin[@]}" /usr/bin/python3 \
    "$KIT/pil_batch.py" fit-draft "$WORK/out" ./*.jpg
  [ -z "$FLOOR" ] || /usr/bin/time -f "floor %e %U %S" -a -o "$WORK/times" "${pin[@]}" "$FLOOR" \
    ./*.jpg > /dev/null
done
[ -z "${TSV:-}" ] || sed 's/ /\t/g' "$WORK/times" > "$TSV"
python3 - "$WORK/times" <<'PY'
import statistics as st
import sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
runs = {t: [[float(v) for v in r[1:]] for r in rows if r[0] == t] for t in ("ours", "pil", "floor")}
for name, tool in (("ours", "ours"), ("pil-draft", "pil"), ("decode", "floor")):
    if runs[tool]:
        r = runs[tool]
        print(f"{name:9}  wall {st.median(x[0] for x in r):.3f} s  user {st.median(x[1] for x in r):.3f} s"
              f"  system {st.median(x[2] for x in r):.3f} s  ({len(r)} runs)")
def pairs(a, b):
    speed = [y[0] / x[0] for x, y in zip(runs[a], runs[b])]
    cpu = [(y[1] + y[2]) / (x[1] + x[2]) for x, y in zip(runs[a], runs[b])]
    return st.median(speed), min(speed), max(speed), st.median(cpu)
m, lo, hi, cpu = pairs("ours", "pil")
print(f"turns: speed {m:.3f} x Pillow (min {lo:.3f}, max {hi:.3f}); processor time {cpu:.3f} x")
if runs["floor"]:
    m, lo, hi, cpu = pairs("floor", "pil")
    print(f"ceiling (Pillow over the decode alone): speed {m:.3f} x, processor time {cpu:.3f} x")
PY
