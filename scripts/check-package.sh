#!/usr/bin/env bash
# Checks a Debian package of Quillomar without installing it: its files are unpacked into a
# temporary root (dpkg-deb -x), where the desktop entry and the AppStream metainfo must pass
# their validators without a warning, the manual pages format cleanly, the shell completion
# works, the file managers' actions pass their checks, and the unpacked quillomar-batch runs the
# example photos with the data beside it, keeping the user's files in the per-user folder and
# writing nothing into the root.
#
# Usage: scripts/check-package.sh PACKAGE.deb
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(readlink -f "$1")
app_id=io.github.quillomar.Quillomar

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "-- $*"; }

step "package $(basename "$deb")"
dpkg-deb -f "$deb" Package Version Architecture Depends Recommends
depends=$(dpkg-deb -f "$deb" Depends)
# dpkg-shlibdeps computed these from the programs; a package without them would install and
# not start.
for lib in libqt6core6 libqt6widgets6 libjpeg62-turbo libheif1; do
  [[ $depends == *"$lib "* || $depends == *"$lib," || $depends == *"$lib" ]] ||
    fail "Depends lacks $lib: $depends"
done

dpkg-deb -x "$deb" "$root"
for f in usr/bin/quillomar usr/bin/quillomar-batch \
  usr/share/quillomar/Data/"Default(640x480).set" usr/share/quillomar/Data/dontcopy.png \
  usr/share/quillomar/help.html usr/share/quillomar/Logo.bmp \
  usr/share/applications/$app_id.desktop usr/share/metainfo/$app_id.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/$app_id.svg \
  usr/share/icons/hicolor/48x48/apps/$app_id.png usr/share/icons/hicolor/256x256/apps/$app_id.png \
  usr/share/man/man1/quillomar.1.gz usr/share/man/man1/quillomar-batch.1.gz \
  usr/share/bash-completion/completions/quillomar-batch usr/share/doc/quillomar/copyright \
  usr/share/kio/servicemenus/$app_id.servicemenu.desktop usr/share/nemo/actions/quillomar-open.nemo_action \
  usr/share/nautilus-python/extensions/quillomar_nautilus.py \
  usr/share/quillomar/filemanager/thunar-uca.xml usr/libexec/quillomar/quillomar-file-manager; do
  [ -f "$root/$f" ] || fail "the package lacks /$f"
done
outside=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "the package installs outside /usr: $outside"

step "desktop-file-validate"
out=$(desktop-file-validate "$root/usr/share/applications/$app_id.desktop" 2>&1) ||
  fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
echo "no errors, warnings or hints"

step "appstreamcli validate"
# --no-net: the check runs offline; the addresses of the screenshots are not fetched.
out=$(appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" 2>&1) ||
  fail "appstreamcli validate: $out"
echo "$out"
! grep -qE '^[EW]:' <<<"$out" || fail "appstreamcli validate reports errors or warnings"

step "manual pages"
for page in quillomar quillomar-batch; do
  # groff itself, as man would run it, with every warning; man would also keep a formatted
  # copy in the system's cache.
  warnings=$(zcat "$root/usr/share/man/man1/$page.1.gz" | LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 2>&1)
  [ -z "$warnings" ] || fail "$page(1): $warnings"
  echo "$page(1) formats without warnings"
done

# The unpacked programs run as installed: no program folder beside them, a new user.
export HOME=$work/home
mkdir -p "$HOME"
unset QUILLOMAR_APPDIR XDG_DATA_HOME XDG_CONFIG_HOME
batch=$root/usr/bin/quillomar-batch
find "$root" -printf '%p %s %T@\n' | sort >"$work/root-before"

step "quillomar-batch --version"
version=$("$batch" --version) || fail "quillomar-batch --version failed"
echo "$version"
[[ $version == "quillomar-batch $(dpkg-deb -f "$deb" Version)" ]] || fail "unexpected version"
QT_QPA_PLATFORM=offscreen "$root/usr/bin/quillomar" --version || fail "quillomar --version failed"

step "quillomar-batch over examples/"
mkdir -p "$work/out" "$work/thumbs"
"$batch" --output "$work/out" --replace all examples || fail "the run over examples/ failed"
written=$(find "$work/out" -type f | wc -l)
photos=$(find examples -name '*.jpg' | wc -l)
[ "$written" = "$photos" ] || fail "$written pictures written for $photos photos"
user=$HOME/.local/share/Quillomar
for f in Data/"Default(640x480).set" Data/"Web(1600px JPEG 85).set" Data/source.bmp \
  help.html Logo.bmp Log.dat; do
  [ -f "$user/$f" ] || fail "the per-user folder lacks $f"
done
echo "written: $written pictures; the user's files in ~/.local/share/Quillomar"

step "named settings and --set from the installed data"
"$batch" --settings "Thumbnails(160x120)" --set RsWidth=100 --output "$work/thumbs" --quiet \
  examples/Garden.jpg || fail "the run with installed named settings failed"
[ -n "$(find "$work/thumbs" -type f)" ] || fail "no thumbnail written"

find "$root" -printf '%p %s %T@\n' | sort >"$work/root-after"
diff "$work/root-before" "$work/root-after" >&2 || fail "the runs changed files under the root"
echo "nothing written under the root"

step "file manager actions"
# The installed files laid out as the build writes them, checked as the build's are; the runner
# calls the unpacked quillomar-batch, with a program folder of its own.
fm=$work/filemanager
mkdir -p "$fm/nemo"
ln -s "$root/usr/share/kio/servicemenus/$app_id.servicemenu.desktop" \
  "$root/usr/share/quillomar/filemanager/thunar-uca.xml" \
  "$root/usr/share/nautilus-python/extensions/quillomar_nautilus.py" "$fm/"
ln -s "$root"/usr/share/nemo/actions/*.nemo_action "$fm/nemo/"
grep -q '^DATA = "/usr/share/quillomar/Data"$' "$fm/quillomar_nautilus.py" &&
  grep -q '^RUNNER = "/usr/libexec/quillomar/quillomar-file-manager"$' "$fm/quillomar_nautilus.py" ||
  fail "the Nautilus extension does not name the installed folders"
[ -x "$root/usr/libexec/quillomar/quillomar-file-manager" ] || fail "the runner is not executable"
bash tests/desktop/file-manager.sh "$fm" "$root/usr/libexec/quillomar/quillomar-file-manager" \
  "$root/usr/bin" "$root/usr/share/quillomar/Data" examples || fail "the file manager actions"

step "bash completion of the unpacked program"
bash tests/desktop/completion.sh "$batch" "$root/usr/share/bash-completion/completions/quillomar-batch"

echo "package checks passed"
