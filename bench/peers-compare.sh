#!/usr/bin/env bash
# peers-compare.sh [RESULTS]   quillomar-batch against the peer tools, side by side in one run.
#
# Installs the peers and what the build needs, builds quillomar-batch in Release, prepares the
# 40-photo corpus, runs the benchmark kit's peers.sh with our rows added (peers-extra.sh), then
# prints our ratio to every peer row and the speed and memory targets (also RESULTS/compare.md).
#
#   RESULTS          results folder (default /tmp/qbench/results/<date-time>); wiped first
#   QB_KIT           the benchmark kit (default <repo>/../shared/bench)
#   QUILLOMAR_BATCH  a quillomar-batch binary to time instead of building build-release
#   QB_CORPUS        a ready corpus folder of *.jpg (skips make-corpus.sh; for trial runs)
#   QB_PHOTOS        the photo pool make-corpus.sh draws from (default /tmp/qbench/photos)
#   QB_SKIP_INSTALL  1 = do not run the package installers
#   ONLY             "W1 W2 L MEM W3 DBL PREVIEW LEVELS TURNS" (default all; DBL = the
#                    doubled-corpus run, PREVIEW = the destination preview, LEVELS = PNG levels
#                    against zlib's, TURNS = W1 --jobs 1 against Pillow with draft in turns)
#   TURNS_PAIRS      turns of TURNS (default 12)
#   RUNS, RUNS_W3, W3_THREADS, QB_WORK   passed to peers.sh; QB_W3_THREADS: our W3 rows
#   W3_PHOTOS        W3 and LEVELS (PNG level 9: minutes per tool and photo set) run on the
#                    first W3_PHOTOS photos of the corpus in a second pass of peers.sh, whose
#                    rows join the first's (default 8; 0 = the whole corpus in one pass)
set -euo pipefail
REPO=$(cd "$(dirname "$0")/.." && pwd)
KIT=$(realpath -m "${QB_KIT:-$REPO/../shared/bench}")
RES=$(realpath -m "${1:-/tmp/qbench/results/$(date +%Y%m%d-%H%M)}")
PY=/usr/bin/python3

for f in peers.sh make-corpus.sh install-peers.sh pil_batch.py; do
  [ -f "$KIT/$f" ] || {
    echo "peers-compare: the benchmark kit is missing: no $KIT/$f (set QB_KIT to its folder)" >&2
    exit 2
  }
done

if [ "${QB_SKIP_INSTALL:-0}" != 1 ]; then
  QUILLOMAR_BENCH=1 bash "$REPO/scripts/install-deps.sh"
  bash "$KIT/install-peers.sh"
fi

if [ -n "${QUILLOMAR_BATCH:-}" ]; then
  QB=$(realpath "$QUILLOMAR_BATCH")
else
  echo ">> building quillomar-batch (Release, build-release)" >&2
  cmake -S "$REPO" -B "$REPO/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build "$REPO/build-release" --target quillomar-batch bench_preview bench_png_levels \
    bench_draft_decode
  QB="$REPO/build-release/src/app/quillomar-batch"
fi
[ -x "$QB" ] || { echo "peers-compare: no quillomar-batch binary ($QB)" >&2; exit 2; }
"$QB" --version > /dev/null || { echo "peers-compare: $QB does not run" >&2; exit 2; }
# The build type of the binary, when it sits in a CMake build tree (<build>/src/app/).
BUILD_TYPE=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$(dirname "$QB")/../../CMakeCache.txt" 2> /dev/null || true)
[ "$BUILD_TYPE" = Release ] ||
  echo "peers-compare: warning: $QB is not from a Release build (${BUILD_TYPE:-unknown})" >&2

if [ -n "${QB_CORPUS:-}" ]; then
  CORPUS=$(realpath "$QB_CORPUS")
else
  # make-corpus.sh rebuilds the folder from scratch; a folder that already holds exactly the
  # checked set is kept as it is (another run may be reading it).
  CORPUS=/tmp/qbench/corpus
  if [ -f "$KIT/corpus.sha256" ] && [ -d "$CORPUS" ] &&
    (cd "$CORPUS" && LC_ALL=C sha256sum -- *.jpg 2> /dev/null) | cmp -s - "$KIT/corpus.sha256"; then
    echo "corpus: $CORPUS matches corpus.sha256"
  else
    bash "$KIT/make-corpus.sh" "${QB_PHOTOS:-/tmp/qbench/photos}" "$CORPUS"
  fi
fi

export QB EXTRA="$REPO/bench/peers-extra.sh" ONLY=${ONLY:-W1 W2 L MEM W3 DBL PREVIEW LEVELS TURNS}
# The machine's load when the run starts and when it ends: timings are only as good as that.
LOAD_BEFORE=$(uptime)
W3_PHOTOS=${W3_PHOTOS:-8}
SLOW=""
FAST=""
for w in $ONLY; do
  case $w in W3 | LEVELS) SLOW="$SLOW $w" ;; *) FAST="$FAST $w" ;; esac
done
if [ "$W3_PHOTOS" -gt 0 ] && [ -n "$SLOW" ]; then
  # The slow rows on a few photos (hard links, in the corpus's order), in a pass of their own
  # whose rows are added to the first pass's table; their outputs stay in QB_WORK as theirs.
  SUBSET=/tmp/qbench/corpus-first$W3_PHOTOS
  rm -rf "$SUBSET"
  mkdir -p "$SUBSET"
  for f in $(cd "$CORPUS" && LC_ALL=C ls -- *.jpg | head -n "$W3_PHOTOS"); do
    ln "$CORPUS/$f" "$SUBSET/$f" 2> /dev/null || cp "$CORPUS/$f" "$SUBSET/$f"
  done
  [ -z "$FAST" ] || ONLY=$FAST bash "$KIT/peers.sh" "$CORPUS" "$RES"
  ONLY=$SLOW bash "$KIT/peers.sh" "$SUBSET" "$RES/slow"
  if [ -f "$RES/results.tsv" ]; then
    tail -n +2 "$RES/slow/results.tsv" >> "$RES/results.tsv"
  else
    cp "$RES/slow/results.tsv" "$RES/results.tsv"
  fi
  mkdir -p "$RES/json"
  cp "$RES/slow/json/"* "$RES/json/" 2> /dev/null || true
  [ ! -f "$RES/slow/png-levels.tsv" ] || cp "$RES/slow/png-levels.tsv" "$RES/"
  cat "$RES/slow/hyperfine.log" >> "$RES/hyperfine.log" 2> /dev/null || true
  SLOW_NOTE="W3 and LEVELS ran on the first $W3_PHOTOS photos of the corpus ($SUBSET)."
else
  bash "$KIT/peers.sh" "$CORPUS" "$RES"
  SLOW_NOTE=""
fi
LOAD_AFTER=$(uptime)
printf 'start:%s\nend:  %s\n' "$LOAD_BEFORE" "$LOAD_AFTER" > "$RES/load.txt"

echo
"$PY" "$REPO/bench/peers-table.py" "$RES" "${QB_WORK:-/tmp/qbench/out}" | tee "$RES/compare.md"
{ echo; [ -z "$SLOW_NOTE" ] || echo "$SLOW_NOTE"
  echo "quillomar-batch: $QB ($("$QB" --version 2>&1 | head -n 1), build type ${BUILD_TYPE:-unknown})"
  echo "commit: $(git -C "$REPO" describe --always --dirty 2> /dev/null || echo unknown)"
} | tee -a "$RES/env.txt"
echo "results in $RES"
