#!/usr/bin/env bash
# Pictures of watermarks that follow each picture, for doc/gallery/:
#   watermark-batch.png  a batch of mixed sizes (320 x 240 to 4000 x 2500, landscape and
#                        portrait) and brightness (dark, mid, bright, high-key) stamped by
#                        quillomar-batch twice: with the fixed 28-point white text of the default
#                        job at the bottom right (top row), and with the text sized to 6 % of each
#                        picture, at its calmest place and in its contrasting colour (bottom row);
#                        every picture is shown at the same height, so the marks compare as a
#                        person sees the pictures;
#   watermark-tiled.png  the same batch with a logo sized to 12 % of each picture, tiled, and
#                        with the text sized to 4 %, tiled on a grid turned by 30 degrees.
# The batch is made from the example photos with Pillow (resized, darkened or brightened).
#
#   scripts/watermark-gallery.sh [BUILD_DIR] [OUT_DIR]   (defaults: build-release, doc/gallery)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${1:-build-release}
OUT=${2:-doc/gallery}
PY=/usr/bin/python3  # Debian's, with Pillow

./scripts/install-deps.sh
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc)" --target quillomar-batch >/dev/null
BIN="$ROOT/$BUILD/src/app/quillomar-batch"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/batch" "$WORK/app"
cp -r data/Data "$WORK/app/"

# The batch: name, example photo, size, brightness factor.
"$PY" - "$ROOT/examples" "$WORK/batch" <<'EOF'
import sys
from PIL import Image, ImageEnhance
src, dst = sys.argv[1], sys.argv[2]
batch = [
    ("1-small-mid", "Garden.jpg", (320, 240), 1.0),
    ("2-dark", "Storm.jpg", (1600, 1066), 0.35),
    ("3-portrait", "LadyBird.jpg", (600, 900), 1.0),
    ("4-bright", "YellowFlower.jpg", (4000, 2500), 1.6),
    ("5-high-key", "Garden.jpg", (1200, 750), 2.6),
    ("6-tall-dark", "Storm.jpg", (900, 1600), 0.5),
]
for name, photo, size, light in batch:
    im = Image.open(f"{src}/{photo}").convert("RGB")
    # Cropped to the aspect of the size, then scaled.
    w, h = im.size
    want = size[0] / size[1]
    if w / h > want:
        cut = int(h * want)
        im = im.crop(((w - cut) // 2, 0, (w - cut) // 2 + cut, h))
    else:
        cut = int(w / want)
        im = im.crop((0, (h - cut) // 2, w, (h - cut) // 2 + cut))
    im = ImageEnhance.Brightness(im.resize(size, Image.LANCZOS)).enhance(light)
    im.save(f"{dst}/{name}.jpg", quality=92)
EOF

run() {  # run OUTPUT_FOLDER KEY=VALUE...
  local out=$1; shift
  mkdir -p "$out"
  local sets=()
  for kv in "$@"; do sets+=(--set "$kv"); done
  : >"$WORK/app/job.set"
  "$BIN" --quiet --appdir "$WORK/app" --settings-file "$WORK/app/job.set" --replace all \
    --set ResizeChecked=0 --set OutputFormat=2 --set PNGComp=1 --set WatermarkChecked=1 \
    --set "WmText=© 2026 Quillomar" --set WmTrans=80 "${sets[@]}" --output "$out" "$WORK/batch"
}
run "$WORK/fixed"
run "$WORK/fit" WmRelSize=6 WmPosit=10 WmAutoColor=1
run "$WORK/tiled" WmType=1 "WmImage=$ROOT/data/Data/dontcopy.png" WmRelSize=12 WmPosit=11 \
  WmTrans=60
run "$WORK/tiled-text" WmRelSize=4 WmPosit=11 WmAngle=30 WmAutoColor=1 WmTrans=50

# Contact sheets: each picture at the same height, captioned with its size.
"$PY" - "$WORK" "$ROOT/$OUT" <<'EOF'
import os, sys
from PIL import Image, ImageDraw, ImageFont
work, out = sys.argv[1], sys.argv[2]
H, GAP, CAP = 180, 8, 18
try:
    font = ImageFont.truetype("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", 13)
except OSError:
    font = ImageFont.load_default()

def sheet(rows, path):
    names = sorted(os.listdir(os.path.join(work, rows[0][1])))
    cells = []
    for title, folder in rows:
        line = []
        for n in names:
            im = Image.open(os.path.join(work, folder, n)).convert("RGB")
            line.append((im.resize((max(1, im.width * H // im.height), H), Image.LANCZOS),
                         f"{im.width} x {im.height}"))
        cells.append((title, line))
    width = max(sum(i.width for i, _ in line) + GAP * (len(line) + 1) for _, line in cells)
    height = len(cells) * (H + 2 * CAP + GAP) + GAP
    canvas = Image.new("RGB", (width, height), (240, 240, 240))
    d = ImageDraw.Draw(canvas)
    y = GAP
    for title, line in cells:
        d.text((GAP, y), title, fill=(0, 0, 0), font=font)
        x = GAP
        for im, caption in line:
            canvas.paste(im, (x, y + CAP))
            d.text((x, y + CAP + H + 2), caption, fill=(60, 60, 60), font=font)
            x += im.width + GAP
        y += H + 2 * CAP + GAP
    canvas.save(path)
    print("wrote", path)

sheet([("Fixed: 28 pt white text at the bottom right", "fixed"),
       ("Sized to 6 % of each picture, at its calmest place, in its contrasting colour", "fit")],
      os.path.join(out, "watermark-batch.png"))
sheet([("The logo at 12 % of each picture's width, tiled", "tiled"),
       ("The text at 4 % of each picture, tiled on a grid turned by 30 degrees, in its "
        "contrasting colour, opacity 50", "tiled-text")],
      os.path.join(out, "watermark-tiled.png"))
EOF
