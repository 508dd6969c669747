#!/bin/sh
# The window's memory around one 20000 x 20000 PNG (400 megapixels, 1.2 GB decoded; 5 MB on
# disk): the real main window lists it, shows the source preview, then the destination preview,
# then idles past the time after which it lets go of what no view needs; then the result viewer
# is opened at 100 % and closed. After each stage bench_ui_memory prints the peak resident
# memory so far (VmHWM) and the resident memory now (VmRSS). Two jobs:
#
#   fit   the default job (fit into 640 x 480, JPEG)
#   png   the picture written at its own size as PNG: the destination preview encodes all of
#         it, and the viewer at 100 % holds the whole result
#
#   bench/window-memory.sh [BUILD_DIR]    (default: build-release beside this folder)
#   ONLY="fit png"                        the jobs to run (default both)
#
# Runs on Qt's offscreen platform unless DISPLAY is set (then on that display, e.g. Xvfb).
# Needs /usr/bin/python3 with Pillow, about 5 GB of memory and 100 MB of disk in $TMPDIR; each
# job takes a few minutes (two 35-second idles, the PNG job a 1.2 GB encoding twice).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-release}
SIDE=${SIDE:-20000}
ONLY=${ONLY:-fit png}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen

[ -f "$BUILD/CMakeCache.txt" ] ||
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target bench_ui_memory quillomar_data >/dev/null

# Smooth gradients in three directions, as bench/big-pictures.sh makes them.
/usr/bin/python3 - "$SIDE" "$WORK/big.png" <<'PY'
import sys
from PIL import Image
Image.MAX_IMAGE_PIXELS = None
side, path = int(sys.argv[1]), sys.argv[2]
g = Image.linear_gradient('L').resize((side, side))
Image.merge('RGB', (g, g.transpose(Image.Transpose.ROTATE_90),
                    g.transpose(Image.Transpose.FLIP_TOP_BOTTOM))).save(path, compress_level=1)
PY
echo "1 picture of ${SIDE} x ${SIDE}, $(du -m "$WORK/big.png" | cut -f1) MB as PNG"

for job in $ONLY; do
  rm -rf "$WORK/app" && mkdir -p "$WORK/app" && cp -r "$ROOT/data/Data" "$WORK/app/"
  echo "== $job"
  case $job in
    fit) "$BUILD/bench/bench_ui_memory" "$WORK/app/" "$WORK/big.png" --viewer ;;
    png)
      "$BUILD/bench/bench_ui_memory" "$WORK/app/" "$WORK/big.png" --viewer \
        --set ResizeChecked=0 --set OutputFormat=2
      ;;
  esac 2>&1 | grep -v -e propagateSizeHints -e QStandardPaths
done
