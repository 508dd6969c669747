#!/usr/bin/env bash
# w1-turns.sh QUILLOMAR_BATCH [PAIRS] [CORPUS]   (defaults: 12 pairs, /tmp/qbench/corpus)
#
# W1 with one job (bench/settings/W1.set, --jobs 1) against Pillow with draft (the kit's
# pil_batch.py fit-draft), one run of each in turns, so that a machine whose speed drifts (a
# shared or virtual one) weighs on both alike. The output folder is emptied before every run.
# Prints the medians of wall, user and system time of each, and the median of the pairs' speed
# ratios (Pillow's wall time / ours) and processor-time ratios. QB_KIT: the peers' kit
# (default ../shared/bench beside the repository); PIN=CPU runs both under taskset -c CPU.
set -euo pipefail
QB=$(realpath "${1:?quillomar-batch}")
PAIRS=${2:-12}
CORPUS=$(realpath "${3:-/tmp/qbench/corpus}")
HERE=$(cd "$(dirname "$0")" && pwd)
KIT=$(realpath "${QB_KIT:-$HERE/../../shared/bench}")
W1="$HERE/settings/W1.set"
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
done
python3 - "$WORK/times" <<'PY'
import statistics as st
import sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
ours = [[float(v) for v in r[1:]] for r in rows if r[0] == "ours"]
pil = [[float(v) for v in r[1:]] for r in rows if r[0] == "pil"]
for name, runs in (("ours", ours), ("pil-draft", pil)):
    print(f"{name:9}  wall {st.median(r[0] for r in runs):.3f} s  user {st.median(r[1] for r in runs):.3f} s"
          f"  system {st.median(r[2] for r in runs):.3f} s  ({len(runs)} runs)")
speed = [p[0] / o[0] for o, p in zip(ours, pil)]
cpu = [(p[1] + p[2]) / (o[1] + o[2]) for o, p in zip(ours, pil)]
print(f"pairs: speed {st.median(speed):.3f} x Pillow (min {min(speed):.3f}, max {max(speed):.3f});"
      f" processor time {st.median(cpu):.3f} x")
PY
