#!/bin/sh
# Peak memory of a run over four 20000 x 20000 pictures (400 megapixels, 1.2 GB each once
# decoded), worked on two at a time, with and without a memory budget, by two jobs:
#
#   fit   the default job (fit into 640 x 480, JPEG)
#         --jobs 2 --memory 1500     at most one such picture in work at a time
#         --jobs 2                   the default budget (a quarter of the memory)
#   png   the pictures written at their own size as PNG (resize off), whose encoding holds the
#         filtered rows and the compressed stream beside the picture
#         --jobs 2 --memory 1500     one picture's work alone is more than the budget
#         --jobs 2 --memory 3000     the budget holds two decoded pictures, not two works
#
# The pictures are PNG (a PNG is always decoded whole for a run, unlike a JPEG that the resize
# reduces while decoding). Prints the wall time and the peak resident memory of each run, as
# /usr/bin/time -v measures them. The budget counts what a picture's whole work holds
# (WorkMemoryEstimate), so the peak stays within the budget, or one picture's work alone.
#
#   bench/big-pictures.sh [BUILD_DIR]      (default: build-release beside this folder)
#   ONLY="fit png"                         the jobs to run (default both)
#
# Needs /usr/bin/time (package time), /usr/bin/python3 with Pillow, about 6 GB of memory for
# the run without --memory, and 2 GB of disk in $TMPDIR. The png runs take some minutes each
# (four 1.2 GB pictures compressed at level 6).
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

ONLY=${ONLY:-fit png}
run() {
  label=$1
  shift
  rm -rf "$WORK/out" && mkdir -p "$WORK/out"
  /usr/bin/time -v "$BUILD/src/app/quillomar-batch" --appdir "$WORK/app" --output "$WORK/out" \
    --quiet "$@" "$WORK/in" 2>"$WORK/time.txt" || { cat "$WORK/time.txt"; exit 1; }
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$WORK/time.txt")
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$WORK/time.txt")
  written=$(ls "$WORK/out" | wc -l)
  printf '%-4s %-24s peak %6d MB   wall %s   %d written\n' "$label" "$(echo "$@" | cut -c1-24)" \
    $((peak / 1024)) "$wall" "$written"
}

png="--set ResizeChecked=0 --set OutputFormat=2"
for job in $ONLY; do
  case $job in
    fit)
      run fit --jobs 2 --memory 1500
      run fit --jobs 2
      ;;
    png)
      # shellcheck disable=SC2086
      run png --jobs 2 --memory 1500 $png
      # shellcheck disable=SC2086
      run png --jobs 2 --memory 3000 $png
      ;;
  esac
done
