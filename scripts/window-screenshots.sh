#!/usr/bin/env bash
# Uses the window as a person would, on a virtual display with a window manager (Xvfb and
# openbox), and photographs it for the README's gallery (doc/gallery/):
#   1. starts quillomar over a fresh program folder;
#   2. starts it a second time with the example photos: the second copy must hand them to the
#      first and end, leaving one window;
#   3. selects a row, photographs the window (main-window.png);
#   4. opens "Select a Folder" (select-folder.png) and cancels it, opens "About..." (about.png)
#      and closes it;
#   5. closes the window and checks that Setup.ini and the named settings were written.
# Fails (exit 1) when a check fails. Rerun it after changing how the window looks.
#
#   scripts/window-screenshots.sh [BUILD_DIR] [OUT_DIR]   (defaults: build-release, doc/gallery)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${1:-build-release}
OUT=${2:-doc/gallery}

QUILLOMAR_XVFB=1 ./scripts/install-deps.sh
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc)" --target quillomar >/dev/null
PROGRAM="$ROOT/$BUILD/src/app/quillomar"

WORK=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

# A free display number.
n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
export DISPLAY=":$n"
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

APPDIR="$WORK/app"
mkdir -p "$APPDIR"
cp -r data/Data "$APPDIR/"
cp data/help.html data/Logo.bmp "$APPDIR/"
export QUILLOMAR_APPDIR="$APPDIR"
# The guard's socket is named after the user: a user of our own keeps this session apart
# from a copy of the program that may run on the real desktop.
export USER="quillomar-screenshots-$$"
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

fail() { echo "FAIL: $*" >&2; exit 1; }
windows() { xdotool search --onlyvisible --name '^Quillomar 2\.9\.7$' 2>/dev/null || true; }
shot() { import -window "$1" "$OUT/$2"; echo "wrote $OUT/$2"; }
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

"$PROGRAM" >"$WORK/first.log" 2>&1 &
first=$!
pids+=($first)
for _ in $(seq 100); do [ -n "$(windows)" ] && break; sleep 0.1; done
WID=$(windows | head -n 1)
[ -n "$WID" ] || fail "the window did not open"

# The second start hands the example photos over and ends.
timeout 20 "$PROGRAM" examples/*.jpg >"$WORK/second.log" 2>&1 || fail "second start: exit $?"
sleep 2
[ "$(windows | wc -l)" = 1 ] || fail "expected one window, found $(windows | wc -l)"
kill -0 "$first" 2>/dev/null || fail "the first copy ended"

xdotool windowactivate --sync "$WID" >/dev/null 2>&1 || true
eval "$(xdotool getwindowgeometry --shell "$WID")"   # WIDTH, HEIGHT
# The second row of the list (rows start under the header at the top of the option area).
click "$WID" 330 $((HEIGHT - 173 + 40))
sleep 1
mkdir -p "$OUT"
shot "$WID" main-window.png

# "Select a Folder" in the Files section.
click "$WID" 80 125
for _ in $(seq 50); do DID=$(xdotool search --onlyvisible --name '^Select Directory$' | head -n 1); [ -n "$DID" ] && break; sleep 0.1; done
[ -n "${DID:-}" ] || fail "the folder dialog did not open"
sleep 1
shot "$DID" select-folder.png
xdotool windowactivate --sync "$DID" key Escape 2>/dev/null || xdotool key Escape
sleep 0.5

# "About..." at the right end of the title strip.
click "$WID" $((WIDTH - 28)) 22
for _ in $(seq 50); do AID=$(xdotool search --onlyvisible --name '^About$' | head -n 1); [ -n "$AID" ] && break; sleep 0.1; done
[ -n "${AID:-}" ] || fail "the about box did not open"
sleep 0.5
shot "$AID" about.png
xdotool windowactivate --sync "$AID" key Return 2>/dev/null || xdotool key Return
sleep 0.5

# Closing saves Setup.ini and the current named settings.
xdotool windowactivate --sync "$WID" key alt+F4
for _ in $(seq 50); do kill -0 "$first" 2>/dev/null || break; sleep 0.1; done
kill -0 "$first" 2>/dev/null && fail "the window did not close"
grep -q '^WinWidth=' "$APPDIR/Setup.ini" || fail "Setup.ini not written"
grep -q '^InitDir=' "$APPDIR/Data/Default(640x480).set" || fail "named settings not written"
echo "window journey: all checks passed"
