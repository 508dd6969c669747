# The desktop session of the journey scripts, sourced by them after they have set ROOT (the
# repository), BUILD (the build folder, relative to ROOT) and OUT (where photographs go):
# installs what is missing, builds quillomar, starts a virtual display with a window manager
# (Xvfb and openbox) and a fresh program folder, and ends them all when the script exits.
# Sets PROGRAM, WORK (a scratch folder), APPDIR and DISPLAY; gives fail, shot, click,
# window_named and wait_window.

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
shot() { import -window "$1" "$OUT/$2"; echo "wrote $OUT/$2"; }
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
# The first visible window whose title matches, or nothing. Never fails: under set -e a search
# that finds nothing yet would end the script while the window is still opening.
window_named() { { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; } | head -n 1; }
# Waits up to five seconds (or the tenths of a second given) for such a window.
wait_window() {
  local id=""
  for _ in $(seq "${2:-50}"); do id=$(window_named "$1"); [ -n "$id" ] && break; sleep 0.1; done
  echo "$id"
}
