#!/bin/sh
# Peak memory of a run over four 20000 x 20000 pictures (400 megapixels, 1.2 GB each once
# decoded), worked on two at a time, with and without a memory budget:
#
#   quillomar-batch --jobs 2 --memory 1500 ...    at most one such picture in work at a time
#   quillomar-batch --jobs 2 ...                   the default budget (a quarter of the memory)
#
# The pictures are PNG (a PNG is always decoded whole, unlike a JPEG that the resize reduces
# while decoding), run through the default job (fit into 640 x 480, JPEG). Prints the wall
# time and the peak resident memory of each run, as /usr/bin/time -v measures them.
#
#   bench/big-pictures.sh [BUILD_DIR]      (default: build-release beside this folder)
#
# Needs /usr/bin/time (package time), /usr/bin/python3 with Pillow, about 6 GB of memory for
# the run without --memory, and 2 GB of disk in $TMPDIR.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-release}
SIDE=${SIDE:-20000}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

if [ ! -x "$BUILD/src/app/quillomar-batch" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD" --target quillomar-batch >/dev/null
fi

mkdir -p "$WORK/in" "$WORK/app"
# Smooth gradients in three directions: every pixel differs from its neighbours' colours, and
# the file stays small.
/usr/bin/python3 - "$SIDE" "$WORK/in/big-1.png" <<'PY'
import sys
from PIL import Image
Image.MAX_IMAGE_PIXELS = None
side, path = int(sys.argv[1]), sys.argv[2]
g = Image.linear_gradient('L').resize((side, side))
Image.merge('RGB', (g, g.transpose(Image.Transpose.ROTATE_90),
                    g.transpose(Image.Transpose.FLIP_TOP_BOTTOM))).save(path, compress_level=1)
PY
for i in 2 3 4; do cp "$WORK/in/big-1.png" "$WORK/in/big-$i.png"; done
echo "4 pictures of ${SIDE} x ${SIDE}, $(du -m "$WORK/in/big-1.png" | cut -f1) MB each as PNG"

run() {
  rm -rf "$WORK/out" && mkdir -p "$WORK/out"
  /usr/bin/time -v "$BUILD/src/app/quillomar-batch" --appdir "$WORK/app" --output "$WORK/out" \
    --quiet "$@" "$WORK/in" 2>"$WORK/time.txt" || { cat "$WORK/time.txt"; exit 1; }
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$WORK/time.txt")
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$WORK/time.txt")
  written=$(ls "$WORK/out" | wc -l)
  printf '%-28s peak %6d MB   wall %s   %d written\n' "$*" $((peak / 1024)) "$wall" "$written"
}

run --jobs 2 --memory 1500
run --jobs 2
