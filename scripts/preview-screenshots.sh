#!/usr/bin/env bash
# Uses the previews as a person would, on a virtual display with a window manager (Xvfb and
# openbox), and photographs them for the README's gallery (doc/gallery/):
#   1. starts quillomar over a fresh program folder with the example photos;
#   2. opens the watermark page (which shows the "Destination" tab) and turns the text
#      watermark on, types its text: the view waits while the keys come and shows the new text
#      about a second after the last one (destination-preview.png);
#   3. the "Original " tab still shows the photo as it is;
#   4. opens the result viewer with F8 (result-viewer.png), steps to the next picture with
#      Right, zooms in, and closes it with Escape.
# Fails (exit 1) when a check fails. Rerun it after changing how the previews look.
#
#   scripts/preview-screenshots.sh [BUILD_DIR] [OUT_DIR]   (defaults: build-release, doc/gallery)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${1:-build-release}
OUT=${2:-doc/gallery}

. scripts/desktop-session.sh
mkdir -p "$OUT"
# The preview area of the main window (under the tabs, above the caption strip), photographed.
VIEW_CROP="540x290+175+80"
view_shot() { import -window "$WID" -crop "$VIEW_CROP" +repage "$WORK/$1"; }
# Whether two photographs are the same, pixel for pixel (KEEP_SHOTS=DIR keeps them there).
same() {
  if [ -n "${KEEP_SHOTS:-}" ]; then cp "$WORK/$1" "$WORK/$2" "$KEEP_SHOTS/"; fi
  [ "$(compare -metric AE "$WORK/$1" "$WORK/$2" null: 2>&1 || true)" = 0 ]
}

"$PROGRAM" "$ROOT/examples/Garden.jpg" "$ROOT/examples/LadyBird.jpg" \
  "$ROOT/examples/Storm.jpg" >"$WORK/program.log" 2>&1 &
pids+=($!)
WID=$(wait_window '^Quillomar 2\.9\.7$')
[ -n "$WID" ] || fail "the window did not open"
sleep 2
xdotool windowactivate --sync "$WID" >/dev/null 2>&1 || true
eval "$(xdotool getwindowgeometry --shell "$WID")"   # WIDTH, HEIGHT
OPTION_TOP=$((HEIGHT - 173))
view_shot original.png

# "Add Watermark" shows its page and the "Destination" tab; the check box turns the watermark on
# and refreshes the destination at once.
click "$WID" 80 281                       # Actions: "Add Watermark"
sleep 0.5
click "$WID" 185 $((OPTION_TOP + 14))     # "I want to watermark my pictures"
sleep 2
view_shot before-typing.png
same original.png before-typing.png && fail "the destination tab shows the original picture"
# Typed text: nothing while the keys come, the new text about a second after the last one.
xdotool key --window "$WID" --delay 60 alt+x ctrl+a
xdotool type --window "$WID" --delay 40 "Garden, May 2026"
sleep 0.2
view_shot typed-at-once.png
same before-typing.png typed-at-once.png || fail "the destination refreshed before the delay"
sleep 1.8
view_shot typed-later.png
same before-typing.png typed-later.png && fail "the destination did not refresh after typing"
shot "$WID" destination-preview.png
# The "Original " tab still shows the source as it is.
click "$WID" 208 64
sleep 1
view_shot original-again.png
same original.png original-again.png || fail "the original tab changed"
click "$WID" 287 64
sleep 1

# The result viewer.
xdotool windowactivate --sync "$WID" key F8
VID=$(wait_window '^View Result$')
[ -n "$VID" ] || fail "F8 did not open the result viewer"
sleep 2
xdotool mousemove --window "$VID" 400 300
sleep 0.3
shot "$VID" result-viewer.png
import -window "$VID" "$WORK/viewer-first.png"
xdotool windowactivate --sync "$VID" key Right
sleep 2
import -window "$VID" "$WORK/viewer-next.png"
same viewer-first.png viewer-next.png && fail "Right did not step to the next picture"
click "$VID" 126 18                       # "Zoom In"
sleep 1
import -window "$VID" "$WORK/viewer-zoomed.png"
same viewer-next.png viewer-zoomed.png && fail "Zoom In changed nothing"
xdotool windowactivate --sync "$VID" key Escape
sleep 0.5
[ -z "$(window_named '^View Result$')" ] || fail "Escape did not close the result viewer"
xdotool windowactivate --sync "$WID" key alt+F4
echo "preview journey: all checks passed"
