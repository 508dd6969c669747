#!/bin/sh
# The previews' speed, in one run:
#  - the engine's share: BuildPreview of the default job (fit into 640 x 480, Lanczos3, JPEG
#    quality 80) on a 24-megapixel JPEG and a 1-megapixel PNG (bench_preview), and on the
#    24-megapixel PNG at level 9 that the window builds off its thread;
#  - the window's: from a change of the JPEG quality list to the destination view repainted,
#    with the longest event-loop stall meanwhile, on the same pictures (bench_ui_preview change);
#  - the result viewer stepping through the 40-photo corpus (bench_ui_preview paging).
# Targets: under 80 ms for the 24-megapixel JPEG, under 20 ms for the small PNG, at least 10
# pictures per second when paging, no stall over 100 ms.
#
#   bench/preview.sh [BUILD_DIR] [CORPUS]   (defaults: build-release beside this folder,
#                                            /tmp/qbench/corpus made by the kit's make-corpus.sh)
#
# Needs ImageMagick (convert) for the two test pictures. Runs on Qt's offscreen platform unless
# DISPLAY is set.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-release}
CORPUS=${2:-/tmp/qbench/corpus}
RUNS=${RUNS:-9}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen

[ -f "$BUILD/CMakeCache.txt" ] ||
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target bench_preview bench_ui_preview quillomar_data >/dev/null

mkdir -p "$WORK/app" "$WORK/in"
cp -r "$ROOT/data/Data" "$WORK/app/"
# A photo-like 6000 x 4000 picture (noise smoothed into patches, a gradient over it) as a JPEG
# of quality 92, and the same as a PNG at level 9; a 1000 x 1000 crop of it as a PNG.
convert -size 1500x1000 xc: +noise Random -blur 0x3 -resize 6000x4000! \
  \( -size 4000x6000 gradient:navy-orange -rotate 90 \) -compose overlay -composite \
  -quality 92 "$WORK/in/photo-24mp.jpg"
convert "$WORK/in/photo-24mp.jpg" -define png:compression-level=9 "$WORK/in/photo-24mp.png"
convert "$WORK/in/photo-24mp.jpg" -crop 1000x1000+2000+1500 +repage "$WORK/in/small-1mp.png"

echo "== BuildPreview alone"
"$BUILD/bench/bench_preview" --runs "$RUNS" "$WORK/in/photo-24mp.jpg" "$WORK/in/small-1mp.png"
"$BUILD/bench/bench_preview" --runs 3 "$WORK/in/photo-24mp.png"
echo "== option change to repainted destination view (main window)"
"$BUILD/bench/bench_ui_preview" change "$WORK/app/" "$WORK/in/photo-24mp.jpg" \
  "$WORK/in/small-1mp.png" --runs "$RUNS"
"$BUILD/bench/bench_ui_preview" change "$WORK/app/" "$WORK/in/photo-24mp.png" --runs 3
if [ -d "$CORPUS" ]; then
  echo "== result viewer paging through $CORPUS"
  "$BUILD/bench/bench_ui_preview" paging "$WORK/app/" "$CORPUS"
else
  echo "no corpus at $CORPUS: paging skipped"
fi
