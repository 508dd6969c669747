#!/bin/sh
# The window's two responsiveness figures, in one run:
#  - start to first paint: the program launched RUNS times over a fresh program folder, each
#    time from the launcher's clock (libraries loaded, window made and painted once);
#  - listing a folder of 10,000 small pictures through "Select Folder": files per second and
#    the longest stall of the window's event loop meanwhile.
# Targets: first paint under 0.5 s; at least 3,000 files per second; no stall over 100 ms.
#
#   bench/window.sh [BUILD_DIR]      (default: build-release beside this folder)
#
# Runs on Qt's offscreen platform unless DISPLAY is set (then on that display, e.g. Xvfb).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-release}
RUNS=${RUNS:-10}
FILES=${FILES:-10000}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen

[ -f "$BUILD/CMakeCache.txt" ] ||
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target bench_ui_window quillomar_data >/dev/null
BENCH="$BUILD/bench/bench_ui_window"

mkdir -p "$WORK/app"
cp -r "$ROOT/data/Data" "$WORK/app/"
echo "== start to first paint ($RUNS runs, platform ${QT_QPA_PLATFORM:-$DISPLAY})"
i=0
while [ $i -lt "$RUNS" ]; do
  QUILLOMAR_BENCH_LAUNCH_NS=$(date +%s%N) "$BENCH" first-paint "$WORK/app/"
  i=$((i + 1))
done | tee "$WORK/paint.txt"
sort -t, -k2 -n "$WORK/paint.txt" | awk -F', ' '{print $2}' | sed 's/ ms after launch//' |
  sort -n | awk '{a[NR]=$1} END {printf "median after launch: %.1f ms\n", a[int((NR+1)/2)]}'

echo "== listing $FILES small pictures"
mkdir -p "$WORK/pictures"
# One small JPEG (64 x 48) written under FILES names.
/usr/bin/python3 - "$WORK/pictures" "$FILES" <<'PY'
import io, sys
from PIL import Image
buf = io.BytesIO()
Image.new("RGB", (64, 48), (120, 160, 200)).save(buf, "JPEG", quality=85)
for i in range(int(sys.argv[2])):
    with open(f"{sys.argv[1]}/p{i:05d}.jpg", "wb") as f:
        f.write(buf.getvalue())
PY
"$BENCH" listing "$WORK/app/" "$WORK/pictures"
"$BENCH" listing "$WORK/app/" "$WORK/pictures"
