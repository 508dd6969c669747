#!/usr/bin/env bash
# Uses the window as a person would, on a virtual display with a window manager (Xvfb and
# openbox), and photographs it for the README's gallery (doc/gallery/):
#   1. starts quillomar over a fresh program folder;
#   2. starts it a second time with the example photos: the second copy must hand them to the
#      first and end, leaving one window;
#   3. selects a row, photographs the window (main-window.png);
#   4. opens "Select a Folder" (select-folder.png) and cancels it, opens "About..." (about.png)
#      and closes it;
#   5. opens the selected photo in the picture editor with F10, selects an area
#      (editor.png), crops to it, rotates it, opens "Adjust Contrast" and moves the brightness
#      bar (adjust-contrast.png), keeps the result, saves it as PNG through the save dialog, and
#      checks that the saved file is exactly the picture the editor shows;
#   6. sets a job on the four option pages with the mouse and the keyboard (resize.png,
#      watermark.png, rename.png, output.png with the metadata choice, author, copyright and
#      the size limit of each file; on
#      the way the WebP and AVIF options,
#      output-webp.png and output-avif.png; then two extra sizes on the Output page's second
#      tab, a square thumbnail and a web copy, each with a size limit, the web copy shown in the
#      destination preview,
#      output-extra-sizes.png) and stores it as a
#      new named settings in the
#      settings manager (settings-manager.png);
#   7. closes the window and checks that Setup.ini and the named settings were written with the
#      job; starts it again and closes it: the job comes back and is saved unchanged.
#   8. the run, as a new user meets it (a fresh program folder and home folder): adds the
#      example photos with "Select a Folder", highlights the second row, switches the watermark
#      on, presses "&Process" twice and answers the question after the run (run-destination.png:
#      the Destination tab still shows the highlighted row, watermark included); opens "View
#      Logs" (logs.png): every photo written and logged; runs again
#      into the same files (replace.png), answers Replace All; "Undo Last Run" asks
#      (undo-question.png) and puts the first run's files back from the Trash (undo-report.png),
#      byte for byte; runs again with Replace All; adds an output file to the list,
#      checks the targets with "Check Targets" (check-targets.png: the problem rows first, and
#      nothing written) and runs again, so that one existing file is the source picture itself
#      (replace-source.png), which Replace All leaves; runs over larger pictures with the
#      details open (progress-details.png), hides the dialog (run-hidden.png: the progress in
#      the window's status line and title), brings it back with F9 and aborts the run
#      (run-stopped.png: what the run did); hands over a file that cannot be read and selects
#      it in a wider window (unreadable.png: no picture, the reason, the Filename column
#      filling the width);
#   9. opens the result viewer on a large picture that the job writes as AVIF at speed 0: the
#      status bar says what it renders (result-viewer-rendering.png), a step to a small picture
#      shows it without waiting for the large one (result-viewer-paged.png), and the window
#      answers at once after the viewer closes.
# On the way: typing a folder as the logo is said under the field, without a message box
# (watermark-logo-check.png); closing the editor with a change not saved asks first
# (editor-unsaved.png).
# Fails (exit 1) when a check fails. Rerun it after changing how the window looks.
#
#   scripts/window-screenshots.sh [BUILD_DIR] [OUT_DIR]   (defaults: build-release, doc/gallery)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${1:-build-release}
OUT=${2:-doc/gallery}

. scripts/desktop-session.sh
windows() { xdotool search --onlyvisible --name '^Quillomar 2\.9\.7$' 2>/dev/null || true; }
keys() { xdotool key --window "$WID" --delay 60 "$@"; sleep 0.3; }
typed() { xdotool type --window "$WID" --delay 40 "$1"; sleep 0.3; }
# A key line of the current named settings file.
setting() { grep -a "^$1=" "$APPDIR/Data/Default(640x480).set" | tr -d '\r'; }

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
click "$WID" 80 122
DID=$(wait_window '^Select Directory$')
[ -n "${DID:-}" ] || fail "the folder dialog did not open"
sleep 1
shot "$DID" select-folder.png
xdotool windowactivate --sync "$DID" key Escape 2>/dev/null || xdotool key Escape
sleep 0.5

# "About..." at the right end of the title strip.
click "$WID" $((WIDTH - 28)) 22
AID=$(wait_window '^About$')
[ -n "${AID:-}" ] || fail "the about box did not open"
sleep 0.5
shot "$AID" about.png
xdotool windowactivate --sync "$AID" key Return 2>/dev/null || xdotool key Return
sleep 0.5

# The picture editor on the selected row (the second example photo, 800 x 500).
editor() { window_named '^Picture Editor$'; }
xdotool windowactivate --sync "$WID" key F10
EID=$(wait_window '^Picture Editor$')
[ -n "${EID:-}" ] || fail "the picture editor did not open"
sleep 1
xdotool windowactivate --sync "$EID" >/dev/null 2>&1 || true
# Tool bar buttons, from the left (client coordinates, 20-pixel pictures).
TOOLS_Y=16; SELECT_X=83; CUT_X=148; ROTATE_X=241; CONTRAST_X=364
click "$EID" $SELECT_X $TOOLS_Y
sleep 0.3
xdotool mousemove --window "$EID" 200 120 mousedown 1 mousemove --window "$EID" 300 200 \
  sleep 0.1 mousemove --window "$EID" 450 380 sleep 0.1 mouseup 1
xdotool mousemove --window "$EID" 600 60   # off the tool bar, so no tooltip shows
sleep 0.5
shot "$EID" editor.png
click "$EID" $CUT_X $TOOLS_Y
sleep 0.3
click "$EID" $ROTATE_X $TOOLS_Y
sleep 0.3
click "$EID" $CONTRAST_X $TOOLS_Y
CID=$(wait_window '^Adjust Contrast$')
[ -n "${CID:-}" ] || fail "the adjust dialog did not open"
sleep 0.5
# The brightness bar's handle sits in the middle of the dialog's second row.
eval "$(xdotool getwindowgeometry --shell "$CID")"
xdotool mousemove --window "$CID" $((WIDTH / 2 + 2)) 46 mousedown 1 \
  mousemove --window "$CID" $((WIDTH / 2 + 8)) 46 sleep 0.1 \
  mousemove --window "$CID" $((WIDTH / 2 + 12)) 46 sleep 0.1 mouseup 1
sleep 0.5
# The editor with the dialog over it, as the screen shows them.
eval "$(xwininfo -id "$EID" | awk '/Absolute upper-left X/ {print "EX=" $4} /Absolute upper-left Y/ {print "EY=" $4} /Width:/ {print "EW=" $2} /Height:/ {print "EH=" $2}')"
import -window root -crop "${EW}x${EH}+${EX}+${EY}" +repage "$OUT/adjust-contrast.png"
echo "wrote $OUT/adjust-contrast.png"
xdotool windowactivate --sync "$CID" key alt+o
sleep 0.5
[ -z "$(window_named '^Adjust Contrast$')" ] || fail "Ok did not close the adjust dialog"

# Save as PNG: a name without extension and the PNG type.
xdotool windowactivate --sync "$EID" key ctrl+s
SID=$(wait_window '^Save Picture$')
[ -n "${SID:-}" ] || fail "the save dialog did not open"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$SID")"
click "$SID" $((WIDTH / 2)) $((HEIGHT - 24))   # "Files of type": the next one is PNG
sleep 0.5
xdotool key Down Return
sleep 0.3
click "$SID" $((WIDTH / 2)) $((HEIGHT - 54))   # the file name
xdotool key ctrl+a
xdotool type "$WORK/edited"
xdotool key Return
sleep 1
[ -f "$WORK/edited.png" ] || fail "the editor did not save $WORK/edited.png"
import -window "$EID" "$WORK/editor-after.png"
/usr/bin/python3 - "$WORK/edited.png" "$WORK/editor-after.png" <<'PY' || fail "the saved file is not what the editor shows"
# The saved picture must appear, pixel for pixel, in the editor's window.
import sys
from PIL import Image, ImageChops
saved = Image.open(sys.argv[1])
assert saved.format == "PNG" and saved.mode == "RGB", (saved.format, saved.mode)
assert saved.size == (260, 250), saved.size   # a 250 x 260 selection, turned
shown = Image.open(sys.argv[2]).convert("RGB")
w, h = saved.size
corner = saved.getpixel((0, 0))
for y in range(shown.size[1] - h + 1):
    for x in range(shown.size[0] - w + 1):
        if shown.getpixel((x, y)) == corner and \
                ImageChops.difference(shown.crop((x, y, x + w, y + h)), saved).getbbox() is None:
            print("saved picture found in the editor at", x, y)
            sys.exit(0)
sys.exit(1)
PY
xdotool windowactivate --sync "$EID" key Escape   # drops nothing, closes nothing
sleep 0.3
[ -n "$(editor)" ] || fail "Escape closed the editor"
click "$EID" 489 $TOOLS_Y   # Exit: everything is saved, so it closes at once
sleep 0.5
[ -z "$(editor)" ] || fail "Exit did not close the editor"

# A change that is not saved: Exit asks first (editor-unsaved.png); Cancel keeps the editor
# open, and once Undo has taken the change back, Exit closes it without a word. The photo's
# file is never touched.
photo_sum=$(sha256sum examples/LadyBird.jpg)
xdotool windowactivate --sync "$WID" key F10
EID=$(wait_window '^Picture Editor$')
[ -n "${EID:-}" ] || fail "the picture editor did not open again"
sleep 1
xdotool windowactivate --sync "$EID" >/dev/null 2>&1 || true
click "$EID" $ROTATE_X $TOOLS_Y
sleep 0.3
click "$EID" 489 $TOOLS_Y   # Exit
# The question bears the editor's title: a second window of that name.
asked=""
for _ in $(seq 50); do
  asked=$({ xdotool search --onlyvisible --name '^Picture Editor$' 2>/dev/null || true; } |
    grep -v "^$EID\$" | head -n 1)
  [ -n "$asked" ] && break
  sleep 0.1
done
[ -n "$asked" ] || fail "Exit with a change that is not saved did not ask"
sleep 0.5
eval "$(xwininfo -id "$EID" | awk '/Absolute upper-left X/ {print "EX=" $4} /Absolute upper-left Y/ {print "EY=" $4} /Width:/ {print "EW=" $2} /Height:/ {print "EH=" $2}')"
import -window root -crop "${EW}x${EH}+${EX}+${EY}" +repage "$OUT/editor-unsaved.png"
echo "wrote $OUT/editor-unsaved.png"
xdotool windowactivate --sync "$asked" key Escape >/dev/null 2>&1 || xdotool key Escape
sleep 0.5
[ -n "$(editor)" ] || fail "Cancel closed the editor"
xdotool windowactivate --sync "$EID" key ctrl+z   # Undo: back to the picture as opened
sleep 0.3
click "$EID" 489 $TOOLS_Y   # Exit
sleep 0.5
[ -z "$(editor)" ] || fail "Exit after Undo did not close the editor"
[ "$(sha256sum examples/LadyBird.jpg)" = "$photo_sum" ] || fail "the editor changed the photo"

# A job on the four option pages, as a new user sets it. The step check box is the first line
# of the option area (173 pixels high at the bottom); the other fields are reached by the
# underlined letters of their labels.
xdotool windowactivate --sync "$WID" >/dev/null 2>&1 || true
eval "$(xdotool getwindowgeometry --shell "$WID")"   # WIDTH, HEIGHT of the main window again
OPTION_TOP=$((HEIGHT - 173))
click "$WID" 80 252                       # Actions: "Resize Pictures"
sleep 0.5
keys alt+w ctrl+a; typed 1024             # the height follows: 768
keys alt+f End Up Up Up Up Up Up          # "Lanczos3"
sleep 0.5
shot "$WID" resize.png

click "$WID" 80 273                       # "Add Watermark"
sleep 0.5
click "$WID" 185 $((OPTION_TOP + 14))     # "I want to watermark my pictures"
keys alt+x ctrl+a; typed "Holiday "
click "$WID" $((WIDTH - 201)) $((OPTION_TOP + 66))   # "Macro"
sleep 0.5
keys Down Return                          # its first item, "The date today"
keys alt+o Up Up                          # "Bottom and Left"
keys alt+r ctrl+a; typed 80
keys alt+z ctrl+a; typed 5                # the text's line 5 % of each picture's shorter side
keys alt+l                                # "Auto color"
sleep 0.5
shot "$WID" watermark.png
# The logo instead: a folder typed into its field is said under it once typing pauses, and no
# message box interrupts the typing (watermark-logo-check.png); then the shipped logo, and the
# text again.
keys alt+y Down                           # "Image Logo"
keys alt+m ctrl+a; typed "$WORK/"
[ -z "$(window_named '^Quillomar$')" ] || fail "typing a logo path opened a message box"
sleep 1.8
[ -z "$(window_named '^Quillomar$')" ] || fail "a logo path that is a folder opened a message box"
shot "$WID" watermark-logo-check.png
keys alt+m ctrl+a; typed "$APPDIR/Data/dontcopy.png"
sleep 1.5
keys alt+y Up                             # "Input Text"

click "$WID" 80 294                       # "Rename Files"
sleep 0.5
click "$WID" 185 $((OPTION_TOP + 14))     # "I want to rename my pictures"
keys alt+t ctrl+a; typed "holiday_{filename}_###"
keys alt+s ctrl+a; typed 5
sleep 0.5
shot "$WID" rename.png

OUTDIR="$WORK/out"
mkdir -p "$OUTDIR"
click "$WID" 80 315                       # "Output Settings"
sleep 0.5
keys alt+f Down Down Down Down Down Down Down   # "WebP (*.webp)"
keys alt+l                                # "Lossless": the quality list is then disabled
sleep 0.5
shot "$WID" output-webp.png
keys alt+f Down                           # "AVIF (*.avif)"
keys alt+p End                            # speed 10
sleep 0.5
shot "$WID" output-avif.png
keys alt+f Up Up Up Up Up Up              # "PNG (*.png)"
keys alt+d ctrl+a; typed "$OUTDIR/"
keys alt+x Home                           # extension case: "Upper extension"
keys alt+m Down                           # metadata: "Remove location and private data"
keys alt+u; typed "Jane Doe"              # the author stamped into every picture
keys alt+y; typed '(c) {$EY} Jane Doe'    # and the copyright, with the year the photo was taken
keys alt+k ctrl+a; typed 500              # each file under 500 KB
keys alt+i ctrl+a; typed 50               # at a quality no lower than 50
sleep 0.5
shot "$WID" output.png
# The extra sizes: a square thumbnail into thumbs/ and a WebP web copy into web/, the web copy
# shown in the destination preview.
keys alt+z                                # the "Sizes" tab, its first switch focused
keys space Tab; typed 240                 # size 1 on, 240 x 240
keys Tab; typed 240
keys Tab F Tab Tab; typed 13              # "Fill and crop", JPG (as it is), quality item 13: 75
keys Tab; typed 20                        # each thumbnail under 20 KB
keys Tab Tab; typed thumbs                # "_thumb" (as it is), into thumbs/
keys Tab space Tab; typed 1600            # size 2 on, 1600 x 1600
keys Tab; typed 1600
keys Tab Tab W Tab; typed 15              # fitted inside (as it is), WebP, quality item 15: 85
keys Tab; typed 150                       # each web copy under 150 KB
keys Tab BackSpace Tab; typed web         # no suffix, into web/
keys alt+v Down Down                      # the destination preview shows size 2
click "$WID" 287 64                       # "Destination"
sleep 4
shot "$WID" output-extra-sizes.png
click "$WID" 208 64                       # "Original"

# The settings manager: the job stored under a new name.
click "$WID" 50 $((HEIGHT - 12))          # "Settings Manager"
MID=$(wait_window '^Settings Manager$')
[ -n "${MID:-}" ] || fail "the settings manager did not open"
sleep 0.5
xdotool windowactivate --sync "$MID" >/dev/null 2>&1 || true
xdotool key --delay 80 Tab Tab Tab        # from the list past "&Load" and "&Delete"
xdotool type --delay 40 "Holiday"
xdotool key Return                        # Enter in the name field saves
sleep 0.5
shot "$MID" settings-manager.png
xdotool key alt+o                         # "&OK"
sleep 0.5
[ -f "$APPDIR/Data/Holiday.set" ] || fail "the settings manager did not save Holiday.set"

# Closing saves Setup.ini and the current named settings, with the job.
xdotool windowactivate --sync "$WID" key alt+F4
for _ in $(seq 50); do kill -0 "$first" 2>/dev/null || break; sleep 0.1; done
kill -0 "$first" 2>/dev/null && fail "the window did not close"
grep -q '^WinWidth=' "$APPDIR/Setup.ini" || fail "Setup.ini not written"
grep -q '^InitDir=' "$APPDIR/Data/Default(640x480).set" || fail "named settings not written"
for expected in RsWidth=1024 RsHeight=768 Filter=5 WatermarkChecked=1 WmPosit=7 WmTrans=80 \
                WmRelSize=5 WmAutoColor=1 \
                RenameChecked=1 "RnMask=holiday_{filename}_###" StartNo=5 OutputFormat=2 \
                ChangeCase=0 "OutputFolder=$OUTDIR/" WebPLossless=1 AVIFSpeed=10 MetaRemove=1 \
                RemoveExif=0 "MetaAuthor=Jane Doe" Extra1Fit=1 Extra2Fit=0 Extra2Format=7 \
                MaxFileKB=500 MinQuality=50 Extra1MaxKB=20 Extra2MaxKB=150; do
  [ "$(setting "${expected%%=*}")" = "$expected" ] ||
    fail "expected $expected, the settings have '$(setting "${expected%%=*}")'"
done
setting WmText | grep -q '^WmText=Holiday {\$DN}$' || fail "watermark text: $(setting WmText)"
setting MetaCopyright | grep -q '^MetaCopyright=(c) {\$EY} Jane Doe$' ||
  fail "copyright: $(setting MetaCopyright)"
# The same keys and values (a new file has them in key order; the shipped file got the
# keys it lacked at its end).
[ "$(sort "$APPDIR/Data/Holiday.set")" = "$(sort "$APPDIR/Data/Default(640x480).set")" ] ||
  fail "Holiday.set differs from the job"

# Started again, the window shows the job: closed at once, it saves the same settings.
cp "$APPDIR/Data/Default(640x480).set" "$WORK/job.set"
"$PROGRAM" >"$WORK/third.log" 2>&1 &
third=$!
pids+=($third)
for _ in $(seq 100); do WID=$(windows | head -n 1); [ -n "$WID" ] && break; sleep 0.1; done
[ -n "$WID" ] || fail "the window did not open again"
sleep 1
click "$WID" 80 294                       # "Rename Files": the template is there
sleep 0.5
import -window "$WID" "$WORK/again.png"
[ -n "${KEEP_AGAIN:-}" ] && cp "$WORK/again.png" "$KEEP_AGAIN"
xdotool windowactivate --sync "$WID" key alt+F4
for _ in $(seq 50); do kill -0 "$third" 2>/dev/null || break; sleep 0.1; done
cmp -s "$WORK/job.set" "$APPDIR/Data/Default(640x480).set" ||
  fail "the job changed between two starts: $(diff "$WORK/job.set" "$APPDIR/Data/Default(640x480).set")"

# 8. The run, as a new user meets it: a program folder and a home folder of its own, the example
#    photos in the home folder (which has no Pictures folder: the destination is the home
#    folder itself).
NEWUSER="$WORK/newuser"
APPDIR="$WORK/app-run"
mkdir -p "$NEWUSER" "$APPDIR"
cp -r examples "$NEWUSER/examples"
cp -r data/Data "$APPDIR/"
cp data/help.html data/Logo.bmp "$APPDIR/"
export QUILLOMAR_APPDIR="$APPDIR"
as_new_user() { HOME="$NEWUSER" "$PROGRAM" "$@"; }
as_new_user >"$WORK/run.log" 2>&1 &
runner=$!
pids+=($runner)
for _ in $(seq 100); do WID=$(windows | head -n 1); [ -n "$WID" ] && break; sleep 0.1; done
[ -n "$WID" ] || fail "the window did not open for the run"
sleep 1
xdotool windowactivate --sync "$WID" >/dev/null 2>&1 || true
eval "$(xdotool getwindowgeometry --shell "$WID")"   # WIDTH, HEIGHT
PROCESS_X=$((WIDTH - 126)); BUTTONS_Y=$((HEIGHT - 17))   # the "&Process" button
logged() { grep -c ']Process>' "$APPDIR/Log.dat" 2>/dev/null || true; }
# Presses "&Process" twice (the Output page, then the run).
process() {
  click "$WID" $PROCESS_X $BUTTONS_Y
  sleep 0.5
  click "$WID" $PROCESS_X $BUTTONS_Y
}
# Waits for the question after a complete run and answers No.
finished() {
  local qid
  qid=$(wait_window '^Quillomar$' 600)
  [ -n "$qid" ] || fail "no question after the run ($1)"
  xdotool windowactivate --sync "$qid" key alt+n >/dev/null 2>&1 || xdotool key alt+n
  sleep 0.5
}
# Answers the replace question with a key, after it has shown its pictures.
answer() {
  local rid
  rid=$(wait_window '^Confirm replace$')
  [ -n "$rid" ] || fail "no replace question ($2)"
  sleep 1
  [ -z "${3:-}" ] || shot "$rid" "$3"
  xdotool windowactivate --sync "$rid" key "$1" >/dev/null 2>&1 || xdotool key "$1"
  sleep 0.3
}

# "Select a Folder": the folder dialog opens on the home folder; its one sub-folder is
# examples/.
click "$WID" 80 122
DID=$(wait_window '^Select Directory$')
[ -n "${DID:-}" ] || fail "the folder dialog did not open"
sleep 1
xdotool windowactivate --sync "$DID" key --delay 200 Tab Right Down Return
sleep 1.5
# The second row (LadyBird.jpg, the list is by name) highlighted and the watermark switched on
# ("Add Watermark" brings the Destination tab): during and after the run the destination
# preview shows that row as the run writes it, watermark included, under its own caption, not
# the last picture the run processed (run-destination.png).
click "$WID" 330 $((HEIGHT - 173 + 40))
sleep 0.5
click "$WID" 80 273                       # "Add Watermark"
sleep 0.5
click "$WID" 185 $((HEIGHT - 173 + 14))   # "I want to watermark my pictures"
sleep 1.5
process
finished "first run"
sleep 1
shot "$WID" run-destination.png
for name in Garden LadyBird Storm YellowFlower; do
  [ "$(gm identify -format %w "$NEWUSER/$name.jpg" 2>/dev/null)" = 640 ] ||
    fail "$name.jpg was not written at 640 pixels wide"
done
[ "$(logged)" = 4 ] || fail "expected 4 records in Log.dat, found $(logged)"

# "View Logs" in the Tools section.
click "$WID" 70 445
LID=$(wait_window '^Logs$')
[ -n "${LID:-}" ] || fail "the log viewer did not open"
sleep 0.5
shot "$LID" logs.png
xdotool windowactivate --sync "$LID" key Escape >/dev/null 2>&1 || xdotool key Escape
sleep 0.5

# The same run again: every output exists. Replace All once, then no more questions.
mkdir -p "$WORK/first-run"
cp "$NEWUSER"/*.jpg "$WORK/first-run/"
process
answer alt+a "second run" replace.png
finished "second run"
[ "$(logged)" = 8 ] || fail "expected 8 records in Log.dat, found $(logged)"

# "Undo Last Run" in the Tools section: the question, then the report; the files the second
# run replaced are back from the Trash as the first run wrote them.
click "$WID" 70 487
UQID=$(wait_window '^Quillomar$')
[ -n "${UQID:-}" ] || fail "Undo Last Run did not ask"
sleep 0.5
shot "$UQID" undo-question.png
xdotool windowactivate --sync "$UQID" key alt+y >/dev/null 2>&1 || xdotool key alt+y
sleep 1
URID=$(wait_window '^Quillomar$')
[ -n "${URID:-}" ] || fail "Undo Last Run showed no report"
sleep 0.5
shot "$URID" undo-report.png
xdotool windowactivate --sync "$URID" key Return >/dev/null 2>&1 || xdotool key Return
sleep 0.5
for name in Garden LadyBird Storm YellowFlower; do
  cmp -s "$WORK/first-run/$name.jpg" "$NEWUSER/$name.jpg" || fail "$name.jpg was not put back"
done
# And once more, so that the runs below meet the files they always met.
process
answer alt+a "run after the undo"
finished "run after the undo"
[ "$(logged)" = 12 ] || fail "expected 12 records in Log.dat, found $(logged)"

# An output file handed to the list (a second start): the first photo's output is now another
# picture of the run, and that file's own output is the file itself. Both are asked about;
# Replace All, answered between them, leaves them.
cp "$NEWUSER/Garden.jpg" "$WORK/garden-before.jpg"
timeout 20 env HOME="$NEWUSER" "$PROGRAM" "$NEWUSER/Garden.jpg" >>"$WORK/run.log" 2>&1 ||
  fail "handing over a file: exit $?"
sleep 1.5
# "Check Targets" in the Actions section: the five targets, those with a problem first; the
# check writes nothing.
ls -lR --time-style=full-iso "$NEWUSER" >"$WORK/before-check.txt"
click "$WID" 80 357
CID=$(wait_window '^Check Targets$')
[ -n "${CID:-}" ] || fail "the check of the targets did not open"
sleep 1
shot "$CID" check-targets.png
xdotool windowactivate --sync "$CID" key Escape >/dev/null 2>&1 || xdotool key Escape
sleep 0.5
ls -lR --time-style=full-iso "$NEWUSER" >"$WORK/after-check.txt"
cmp -s "$WORK/before-check.txt" "$WORK/after-check.txt" || fail "the check of the targets wrote"
process
answer alt+s "another picture of the run"
answer alt+a "replace all"
answer alt+s "the source itself" replace-source.png
finished "third run"
cmp -s "$WORK/garden-before.jpg" "$NEWUSER/Garden.jpg" || fail "a source picture was replaced"
[ "$(logged)" = 15 ] || fail "expected 15 records in Log.dat, found $(logged)"

# Larger pictures (64 PNG files of 25 megapixels), so that the run lasts while the details
# are opened, the dialog hidden and brought back, on an idle machine too.
mkdir -p "$NEWUSER/large"
for name in Garden LadyBird Storm YellowFlower; do
  gm convert "examples/$name.jpg" -resize 800% -quality 10 "$NEWUSER/large/$name-1.png"
  for copy in $(seq 2 16); do
    cp "$NEWUSER/large/$name-1.png" "$NEWUSER/large/$name-$copy.png"
  done
done
click "$WID" 80 185   # "Remove All", answered Yes
QID=$(wait_window '^Quillomar$')
[ -n "${QID:-}" ] || fail "Remove All did not ask"
xdotool windowactivate --sync "$QID" key alt+y >/dev/null 2>&1 || xdotool key alt+y
sleep 0.5
timeout 20 env HOME="$NEWUSER" "$PROGRAM" "$NEWUSER"/large/*.png >>"$WORK/run.log" 2>&1 ||
  fail "handing over the large pictures: exit $?"
sleep 1.5
process
PRID=$(wait_window '^Processing$')
[ -n "${PRID:-}" ] || fail "the progress dialog did not show"
click "$PRID" 50 48   # ">> &Details"
sleep 1
shot "$PRID" progress-details.png
# "&Hide": the run goes on, and the window's status line and title show its progress.
xdotool windowactivate --sync "$PRID" key alt+h >/dev/null 2>&1 || xdotool key alt+h
sleep 2
[ -z "$(window_named '^Processing$')" ] || fail "Hide left the progress dialog on the screen"
xdotool getwindowname "$WID" | grep -q '% - Quillomar 2\.9\.7$' ||
  fail "the title does not show the run's progress: $(xdotool getwindowname "$WID")"
shot "$WID" run-hidden.png
# F9 brings the progress dialog back; "&Abort" stops the run before its next picture, and the
# window says what the run did.
xdotool windowactivate --sync "$WID" key F9 >/dev/null 2>&1 || xdotool key F9
PRID=$(wait_window '^Processing$')
[ -n "${PRID:-}" ] || fail "F9 did not bring the progress dialog back"
xdotool windowactivate --sync "$PRID" key alt+a >/dev/null 2>&1 || xdotool key alt+a
for _ in $(seq 600); do
  [ "$(xdotool getwindowname "$WID")" = "Quillomar 2.9.7" ] && break
  sleep 0.1
done
[ "$(xdotool getwindowname "$WID")" = "Quillomar 2.9.7" ] || fail "the aborted run did not end"
sleep 1
shot "$WID" run-stopped.png
[ "$(logged)" -gt 15 ] && [ "$(logged)" -lt 79 ] ||
  fail "expected some but not all large pictures in Log.dat, found $(logged) records"

# A file that cannot be read, handed over and selected in a wider window: no picture in the
# preview, the reason under it, and the Filename column as wide as the window allows.
printf 'not a picture' >"$NEWUSER/broken.jpg"
timeout 20 env HOME="$NEWUSER" "$PROGRAM" "$NEWUSER/broken.jpg" >>"$WORK/run.log" 2>&1 ||
  fail "handing over a broken file: exit $?"
sleep 1.5
xdotool windowsize --sync "$WID" 1000 680 >/dev/null 2>&1 || xdotool windowsize "$WID" 1000 680
sleep 1
eval "$(xdotool getwindowgeometry --shell "$WID")"   # WIDTH, HEIGHT
click "$WID" 330 $((HEIGHT - 173 + 22))   # the first row
sleep 0.3
# Ctrl+End brings the last row into view at the bottom of the list; a click selects it.
xdotool windowactivate --sync "$WID" key ctrl+End >/dev/null 2>&1 || xdotool key ctrl+End
sleep 0.3
click "$WID" 330 $((HEIGHT - 46))
sleep 1.5
shot "$WID" unreadable.png
xdotool windowactivate --sync "$WID" key alt+F4
for _ in $(seq 50); do kill -0 "$runner" 2>/dev/null || break; sleep 0.1; done
kill -0 "$runner" 2>/dev/null && fail "the window did not close after the runs"

# 9. The result viewer on a slow render: a large picture written as AVIF at speed 0 (a program
#    folder whose job does that). The status bar says what is being rendered
#    (result-viewer-rendering.png); a step to a small picture shows it without waiting for the
#    large one (result-viewer-paged.png); closing the viewer leaves the window answering at
#    once, and the program's exit waits for a render it abandoned.
APPDIR="$WORK/app-viewer"
mkdir -p "$APPDIR" "$WORK/viewer"
cp -r data/Data "$APPDIR/"
sed -i -e 's/^OutputFormat=.*/OutputFormat=8\r/' -e 's/^ResizeChecked=.*/ResizeChecked=0\r/' \
  "$APPDIR/Data/Default(640x480).set"
printf 'AVIFSpeed=0\r\n' >>"$APPDIR/Data/Default(640x480).set"
export QUILLOMAR_APPDIR="$APPDIR"
gm convert examples/Garden.jpg -resize 200% "$WORK/viewer/a-large.jpg"   # 1600 x 1000
cp examples/Storm.jpg "$WORK/viewer/b-small.jpg"
as_new_user "$WORK/viewer/a-large.jpg" "$WORK/viewer/b-small.jpg" >"$WORK/viewer.log" 2>&1 &
viewer_program=$!
pids+=($viewer_program)
for _ in $(seq 100); do WID=$(windows | head -n 1); [ -n "$WID" ] && break; sleep 0.1; done
[ -n "$WID" ] || fail "the window did not open for the viewer"
sleep 2
eval "$(xdotool getwindowgeometry --shell "$WID")"   # WIDTH, HEIGHT
xdotool windowactivate --sync "$WID" key F8
VID=$(wait_window '^View Result$')
[ -n "${VID:-}" ] || fail "F8 did not open the result viewer"
sleep 2.5
shot "$VID" result-viewer-rendering.png
xdotool windowactivate --sync "$VID" key Right   # the small picture, beside the large one
sleep 12
shot "$VID" result-viewer-paged.png
xdotool windowactivate --sync "$VID" key Escape
sleep 0.5
[ -z "$(window_named '^View Result$')" ] || fail "Escape did not close the result viewer"
# The window answers while the abandoned render goes on: "About..." opens and closes.
click "$WID" $((WIDTH - 28)) 22
AID=$(wait_window '^About$' 20)
[ -n "${AID:-}" ] || fail "the window did not answer after the viewer closed"
xdotool windowactivate --sync "$AID" key Return 2>/dev/null || xdotool key Return
sleep 0.5
xdotool windowactivate --sync "$WID" key alt+F4
for _ in $(seq 1800); do kill -0 "$viewer_program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$viewer_program" 2>/dev/null && fail "the program did not end after its window closed"
echo "window journey: all checks passed"
