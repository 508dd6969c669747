#!/usr/bin/env bash
# The run from the window against quillomar-batch with the same job, in one benchmark run:
# the 40-photo corpus of the kit (../shared/bench, made by its make-corpus.sh when missing)
# through the W1 job (bench/settings/W1.set: fit inside 640 x 480, Lanczos3, JPEG quality 80),
# every picture on every core.
#  - quillomar-batch: the whole program, timed from outside (start, listing and run);
#  - the window (bench_ui_run): the main window lists the photos as a drop, then "&Process" is
#    pressed on the Output page; timed from the press to the completion question, with the
#    longest gap between two handled events of the window meanwhile (and how much of it the
#    window's thread worked; the idle window's longest gap before the run, for comparison);
#    once with the picture list in view and once with the destination tab, whose preview of the
#    highlighted row stays on view.
# Turn by turn, RUNS times (default 3). Prints every run, the medians, and the two targets:
# the window at least 0.9 x the command line's pictures per second, no gap of 100 ms or more.
# Checks that both write the same 40 files, byte for byte.
#
#   bench/window-run.sh [BUILD_DIR]      (default: build-release beside this folder)
#
# Runs on Qt's offscreen platform unless DISPLAY is set (then on that display, e.g. Xvfb).
# Knobs: RUNS, QB_CORPUS (a folder of *.jpg instead of the kit's corpus), QB_KIT (the kit).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-release}
RUNS=${RUNS:-3}
KIT=${QB_KIT:-$ROOT/../shared/bench}
CORPUS=${QB_CORPUS:-/tmp/qbench/corpus}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen

if ! compgen -G "$CORPUS/*.jpg" >/dev/null; then
  [ -x "$KIT/make-corpus.sh" ] || { echo "no corpus in $CORPUS and no kit at $KIT" >&2; exit 1; }
  "$KIT/make-corpus.sh" "$(dirname "$CORPUS")/photos" "$CORPUS"
fi
[ -f "$BUILD/CMakeCache.txt" ] ||
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target bench_ui_run quillomar-batch quillomar_data >/dev/null
BENCH="$BUILD/bench/bench_ui_run"
BATCH="$BUILD/src/app/quillomar-batch"

# A fresh program folder, so that no Setup.ini, named settings or log of the user takes part.
mkdir -p "$WORK/app"
cp -r "$ROOT/data/Data" "$WORK/app/"
SETTINGS="$ROOT/bench/settings/W1.set"
pictures=("$CORPUS"/*.jpg)
n=${#pictures[@]}
echo "== $n photos of $CORPUS, job W1, $RUNS runs each, platform ${QT_QPA_PLATFORM:-$DISPLAY}," \
  "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

: >"$WORK/batch.txt"
: >"$WORK/window.txt"
: >"$WORK/destination.txt"
for i in $(seq "$RUNS"); do
  rm -rf "$WORK/out-batch" && mkdir "$WORK/out-batch"
  t0=$(date +%s%N)
  "$BATCH" --quiet --replace all --appdir "$WORK/app" --settings-file "$SETTINGS" \
    --output "$WORK/out-batch" "${pictures[@]}"
  t1=$(date +%s%N)
  awk -v n="$n" -v ns=$((t1 - t0)) 'BEGIN { s = ns / 1e9; printf "%.3f %.2f\n", s, n / s }' |
    tee -a "$WORK/batch.txt" | awk '{ printf "quillomar-batch: %d pictures in %s s = %s pictures/s\n", '"$n"', $1, $2 }'
  for view in window destination; do
    rm -rf "$WORK/out-window" && mkdir "$WORK/out-window"
    flag=()
    [ "$view" = destination ] && flag=(--destination)
    line=$("$BENCH" "${flag[@]}" "$WORK/app/" "$SETTINGS" "$WORK/out-window" "${pictures[@]}")
    echo "$line"
    # seconds, pictures/s, longest gap (ms), the window's longest work between two ticks (ms),
    # the idle window's longest gap (ms)
    echo "$line" | sed -E 's/.* in ([0-9.]+) s = ([0-9.]+) pictures.s.* events ([0-9]+) ms.* at most ([0-9.]+) ms between.*idle window before: ([0-9]+) ms.*/\1 \2 \3 \4 \5/' \
      >>"$WORK/$view.txt"
    diff -r "$WORK/out-batch" "$WORK/out-window" >/dev/null ||
      { echo "the window's files differ from quillomar-batch's" >&2; exit 1; }
  done
done

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
batch=$(cut -d' ' -f2 "$WORK/batch.txt" | median)
window=$(cut -d' ' -f2 "$WORK/window.txt" | median)
destination=$(cut -d' ' -f2 "$WORK/destination.txt" | median)
most() { cut -d' ' -f"$1" "$WORK/window.txt" "$WORK/destination.txt" | sort -n | tail -1; }
gap=$(most 3)
busy=$(most 4)
idle=$(most 5)
echo "== medians: quillomar-batch $batch pictures/s; window $window (list shown)," \
  "$destination (destination shown)"
echo "== of all window runs: longest gap $gap ms; longest work of the window's thread between" \
  "two ticks $busy ms; longest gap of the idle window before a run $idle ms"
awk -v b="$batch" -v w="$window" -v d="$destination" -v g="$gap" -v i="$idle" 'BEGIN {
  rw = w / b; rd = d / b
  printf "window / command line: %.2f (list shown), %.2f (destination shown); target >= 0.9: %s\n",
    rw, rd, (rw >= 0.9 && rd >= 0.9) ? "PASS" : "FAIL"
  printf "longest gap %d ms; target < 100 ms: %s", g, (g < 100) ? "PASS" : "FAIL"
  if (g >= 100 && i >= 100) printf " (the idle window waited %d ms too: the machine is busy)", i
  printf "\n"
}'
echo "both wrote the same $n files, byte for byte"
