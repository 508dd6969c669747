#!/usr/bin/env bash
# The file managers' right-click actions: each passes its program's check (desktop-file-validate
# for Dolphin's service menu, xmllint for Thunar's actions, Python's compiler for the Nautilus
# extension, the keys Nemo needs for its actions), every named settings of DATA_DIR has its
# action in each, and the runner they call processes the pictures with the named settings and
# ends with a notification that says what was written and where (notify-send is stood in for by
# a script that records what it is given: no notification service runs here).
#
# Usage: tests/desktop/file-manager.sh ACTIONS_DIR RUNNER BIN_DIR DATA_DIR EXAMPLES_DIR
#   ACTIONS_DIR: what scripts/make-file-manager-actions.sh wrote (or the installed files laid out
#   the same way); RUNNER: quillomar-file-manager; BIN_DIR: the folder of quillomar-batch.
set -uo pipefail
actions=$1 runner=$2 bin=$3 data=$4 examples=$5
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

menu=$actions/io.github.quillomar.Quillomar.servicemenu.desktop
out=$(desktop-file-validate "$menu" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
xmllint --noout "$actions/thunar-uca.xml" || fail "thunar-uca.xml is not well-formed"
python3 -c 'import ast, sys; ast.parse(open(sys.argv[1]).read(), sys.argv[1])' \
  "$actions/quillomar_nautilus.py" || fail "the Nautilus extension does not compile"
grep -q '@DATADIR@\|@LIBEXECDIR@' "$actions/quillomar_nautilus.py" &&
  fail "the Nautilus extension names no installed folders"
for action in "$actions"/nemo/*.nemo_action; do
  for key in '^\[Nemo Action\]$' '^Name=.' '^Exec=.' '^Selection=' '^Mimetypes=.'; do
    grep -q "$key" "$action" || fail "${action##*/} lacks $key"
  done
done
grep -q '^Exec=quillomar %F$' "$actions/nemo/quillomar-open.nemo_action" ||
  fail "Nemo has no Open in Quillomar"
for file in "$data"/*.set; do
  name=${file##*/}
  name=${name%.set}
  grep -qxF "Name=Quillomar: $name" "$actions"/nemo/*.nemo_action || fail "Nemo lacks $name"
  grep -qxF "Name=Quillomar: $name" "$menu" || fail "Dolphin lacks $name"
  grep -qF "<name>Quillomar: ${name//&/&amp;}</name>" "$actions/thunar-uca.xml" ||
    fail "Thunar lacks $name"
done

# The runner over two photos, with the first shipped named settings' job.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/home" "$work/photos"
cp "$examples/Garden.jpg" "$examples/Storm.jpg" "$work/photos/"
cat >"$work/bin/notify-send" <<END
#!/usr/bin/env bash
printf '%s\n' "\$@" >"$work/notified"
END
chmod +x "$work/bin/notify-send"
export HOME=$work/home QUILLOMAR_APPDIR=$work/app PATH=$work/bin:$bin:$PATH
mkdir -p "$QUILLOMAR_APPDIR/Data"
cp "$data"/*.set "$QUILLOMAR_APPDIR/Data/"
"$runner" "Thumbnails(160x120)" "$work/photos/Garden.jpg" "$work/photos/Storm.jpg" ||
  fail "the runner failed"
notified=$(cat "$work/notified" 2>/dev/null)
grep -qx 'Quillomar: Thumbnails(160x120)' <<<"$notified" || fail "no notification: $notified"
grep -q '^2 written, 0 skipped, 0 failed; destination: ' <<<"$notified" ||
  fail "the notification does not say what was written and where: $notified"
# A failure says so, with the reason.
"$runner" "No such settings" "$work/photos/Garden.jpg" && fail "a missing named settings ran"
grep -q 'critical' "$work/notified" && grep -q 'Named settings not found: No such settings' \
  "$work/notified" || fail "the failure's notification: $(cat "$work/notified")"

[ $failures -eq 0 ] && echo "file manager actions: all checks passed"
exit $((failures > 0))
