#!/usr/bin/env bash
# Square thumbnails of the example photos, 240 x 240 by "Fill the box and crop (keep aspect)",
# for doc/gallery/:
#   square-thumbnails.png  a contact sheet: cut at the centre alignment (top row, by
#                          quillomar-batch), around the automatic focus (middle row, by
#                          quillomar-batch), and around a focal point (bottom row, by the window:
#                          for each photo the window is started with it, its Original preview
#                          clicked at the point given below, found on the screen, and "Process"
#                          pressed; the run must write the thumbnail around that point);
#   resize-crop.png        the window with the first photo, its focal point marked on the
#                          Original preview (a ring), and the Resize page with fill and crop.
# Fails (exit 1) when a check fails.
#
#   scripts/square-thumbnails.sh [BUILD_DIR] [OUT_DIR]   (defaults: build-release, doc/gallery)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${1:-build-release}
OUT=${2:-doc/gallery}
PY=/usr/bin/python3  # Debian's, with Pillow
mkdir -p "$OUT"

. scripts/desktop-session.sh
cmake --build "$BUILD" -j "$(nproc)" --target quillomar-batch >/dev/null
BATCH="$ROOT/$BUILD/src/app/quillomar-batch"

# The photos and the points clicked on them (shares of the width and height): each beside a
# part the centre and the automatic focus leave out.
PHOTOS="Garden:0.15:0.8 LadyBird:0.2:0.3 Storm:0.08:0.6 YellowFlower:0.4:0.5"
mkdir -p "$WORK/photos"
for p in $PHOTOS; do cp "examples/${p%%:*}.jpg" "$WORK/photos/"; done

# Rows 1 and 2: the command line.
crop=(--set RsType=4 --set RsWidth=240 --set RsHeight=240 --set Filter=5 --set JPEGQuality=16)
for row in centre:"--set RsFocus=0 --set RsAlign=1 --set RsValign=1" auto:"--set RsFocus=1"; do
  name=${row%%:*}
  mkdir -p "$WORK/$name"
  # shellcheck disable=SC2086
  "$BATCH" --quiet --replace all --appdir "$APPDIR" --output "$WORK/$name" "${crop[@]}" \
    ${row#*:} "$WORK/photos/"*.jpg || fail "quillomar-batch ($name)"
done

# Row 3: the window. The current named settings are the job, with the automatic focus, which
# the focal point must beat.
mkdir -p "$WORK/focal"
printf '[Setup]\r\nResizeChecked=1\r\nRsMode=1\r\nRsType=4\r\nRsWidth=240\r\nRsHeight=240\r\nRsFocus=1\r\nFilter=5\r\nJPEGQuality=16\r\nOutputFolder=%s/\r\n' \
  "$WORK/focal" > "$APPDIR/Data/Default(640x480).set"
windows() { xdotool search --onlyvisible --name '^Quillomar 2\.9\.7$' 2>/dev/null || true; }
# The picture's rectangle on the Original preview: the non-white part of the view's area.
picture_rect() {
  import -window "$1" "$WORK/window.png"
  "$PY" - "$WORK/window.png" << 'EOF'
import sys
from PIL import Image, ImageChops
im = Image.open(sys.argv[1]).convert("RGB")
w, h = im.size
# The preview area: right of the task pane, between the tabs and the caption strip.
area = (175, 80, w - 2, h - 173 - 24)
part = im.crop(area)
box = ImageChops.difference(part, Image.new("RGB", part.size, "white")).getbbox()
if not box:
    sys.exit(1)
print(area[0] + box[0], area[1] + box[1], box[2] - box[0], box[3] - box[1])
EOF
}
first=1
for p in $PHOTOS; do
  IFS=: read -r name px py <<< "$p"
  "$PROGRAM" "$WORK/photos/$name.jpg" >"$WORK/$name.log" 2>&1 &
  pid=$!
  pids+=($pid)
  WID=""
  for _ in $(seq 100); do WID=$(windows | head -n 1); [ -n "$WID" ] && break; sleep 0.1; done
  [ -n "$WID" ] || fail "the window did not open for $name"
  sleep 2
  xdotool windowactivate --sync "$WID" >/dev/null 2>&1 || true
  eval "$(xdotool getwindowgeometry --shell "$WID")"   # WIDTH, HEIGHT
  read -r rx ry rw rh < <(picture_rect "$WID") || fail "no picture on the Original preview ($name)"
  x=$("$PY" -c "print(round($rx + $px * $rw))")
  y=$("$PY" -c "print(round($ry + $py * $rh))")
  click "$WID" "$x" "$y"
  sleep 1.5   # a single click counts once the double-click time has passed
  if [ "$first" = 1 ]; then
    click "$WID" 80 252   # Actions: "Resize Pictures" (it shows the Destination tab)
    sleep 1
    click "$WID" 209 64   # the "Original " tab again, with its mark
    sleep 1
    xdotool mousemove --window "$WID" 600 30   # no tooltip over the picture
    sleep 0.5
    shot "$WID" resize-crop.png
    first=0
  fi
  click "$WID" $((WIDTH - 126)) $((HEIGHT - 17))   # "&Process": the Output page
  sleep 0.5
  click "$WID" $((WIDTH - 126)) $((HEIGHT - 17))   # the run
  qid=$(wait_window '^Quillomar$' 300)
  [ -n "$qid" ] || fail "no question after the run ($name)"
  xdotool windowactivate --sync "$qid" key alt+n >/dev/null 2>&1 || xdotool key alt+n
  sleep 0.5
  [ -f "$WORK/focal/$name.jpg" ] || fail "the window wrote no $name.jpg"
  xdotool windowactivate --sync "$WID" key alt+F4 >/dev/null 2>&1 || kill "$pid"
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
done

# The sheet; each thumbnail checked to be 240 x 240, and the focal point's to differ from the
# automatic focus's.
"$PY" - "$WORK" "$OUT/square-thumbnails.png" "$PHOTOS" << 'EOF'
import sys
from PIL import Image, ImageChops, ImageDraw, ImageFont
work, out, photos = sys.argv[1], sys.argv[2], [p.split(":")[0] for p in sys.argv[3].split()]
rows = [("centre", "Centre alignment"), ("auto", "Automatic focus"), ("focal", "Focal point")]
font = ImageFont.truetype("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", 15)
gap, label = 8, 150
sheet = Image.new("RGB", (label + len(photos) * (240 + gap) + gap, len(rows) * (240 + gap) + gap), "white")
draw = ImageDraw.Draw(sheet)
for r, (folder, caption) in enumerate(rows):
    y = gap + r * (240 + gap)
    draw.text((gap, y + 110), caption, fill="black", font=font)
    for c, name in enumerate(photos):
        im = Image.open(f"{work}/{folder}/{name}.jpg")
        assert im.size == (240, 240), (folder, name, im.size)
        sheet.paste(im, (label + gap + c * (240 + gap), y))
for name in photos:
    a = Image.open(f"{work}/auto/{name}.jpg").convert("RGB")
    f = Image.open(f"{work}/focal/{name}.jpg").convert("RGB")
    assert ImageChops.difference(a, f).getbbox(), f"{name}: the focal point changed nothing"
sheet.save(out)
print("wrote", out)
EOF
