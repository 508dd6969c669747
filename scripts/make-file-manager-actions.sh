#!/usr/bin/env bash
# Writes the right-click actions of the file managers for the named settings in DATA_DIR (the
# shipped Data/*.set): "Open in Quillomar" and "Quillomar: NAME" for each, the latter running
# LIBEXECDIR/quillomar/quillomar-file-manager (which ends with a notification).
#
#   OUT_DIR/nemo/quillomar-*.nemo_action    Nemo, one file per action (share/nemo/actions)
#   OUT_DIR/io.github.quillomar.Quillomar.servicemenu.desktop
#                                           Dolphin's service menu (share/kio/servicemenus)
#   OUT_DIR/thunar-uca.xml                  Thunar's custom actions, to copy into the user's
#                                           ~/.config/Thunar/uca.xml
#   OUT_DIR/quillomar_nautilus.py           the Nautilus extension with the installed paths
#                                           (share/nautilus-python/extensions)
#
# Usage: scripts/make-file-manager-actions.sh DATA_DIR OUT_DIR DATADIR LIBEXECDIR
#   DATADIR, LIBEXECDIR: the installed folders (/usr/share, /usr/libexec).
set -euo pipefail
data=$1 out=$2 datadir=$3 libexecdir=$4
here=$(cd "$(dirname "$0")/.." && pwd)
runner=$libexecdir/quillomar/quillomar-file-manager
icon=io.github.quillomar.Quillomar
# The picture types the program reads that a file manager knows by MIME type.
mimetypes="image/jpeg;image/png;image/tiff;image/gif;image/bmp;image/webp;image/avif;image/heif;image/jxl;image/x-pcx;image/x-tga;image/jp2;image/x-portable-anymap;image/x-icon;"

names=()
for file in "$data"/*.set; do
  [ -f "$file" ] || continue
  name=${file##*/}
  names+=("${name%.set}")
done

rm -rf "$out"
mkdir -p "$out/nemo"

# Nemo and Dolphin read Exec as a command line: the name in double quotes, with the characters
# that are special there escaped.
exec_quoted() {
  local s=$1
  s=${s//\\/\\\\}
  s=${s//\"/\\\"}
  s=${s//\`/\\\`}
  s=${s//\$/\\\$}
  printf '"%s"' "$s"
}
# A text as XML element content.
xml_text() {
  local s=$1
  s=${s//&/&amp;}
  s=${s//</&lt;}
  s=${s//>/&gt;}
  printf '%s' "$s"
}

# Nemo: one action a file.
cat >"$out/nemo/quillomar-open.nemo_action" <<END
[Nemo Action]
Name=Open in Quillomar
Comment=Add the selected pictures to Quillomar's list
Exec=quillomar %F
Icon-Name=$icon
Selection=notnone
Mimetypes=$mimetypes
END
i=0
for name in "${names[@]}"; do
  i=$((i + 1))
  cat >"$out/nemo/quillomar-settings-$i.nemo_action" <<END
[Nemo Action]
Name=Quillomar: ${name//%/%%}
Comment=Process the selected pictures with the named settings ${name//%/%%}
Exec=$runner $(exec_quoted "$name") %F
Icon-Name=$icon
Selection=notnone
Mimetypes=$mimetypes
END
done

# Dolphin: one service menu with a sub-menu of actions.
menu=$out/$icon.servicemenu.desktop
actions="open;"
for ((i = 1; i <= ${#names[@]}; i++)); do actions+="settings$i;"; done
cat >"$menu" <<END
[Desktop Entry]
Type=Application
Name=Quillomar
NoDisplay=true
Exec=quillomar %F
Icon=$icon
MimeType=$mimetypes
Actions=$actions
X-KDE-ServiceTypes=KonqPopupMenu/Plugin
X-KDE-Submenu=Quillomar

[Desktop Action open]
Name=Open in Quillomar
Icon=$icon
Exec=quillomar %F
END
i=0
for name in "${names[@]}"; do
  i=$((i + 1))
  cat >>"$menu" <<END

[Desktop Action settings$i]
Name=Quillomar: $name
Icon=$icon
Exec=$runner $(exec_quoted "$name") %F
END
done

# Thunar: the custom actions as a uca.xml of their own.
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<actions>'
  echo '<action>'
  echo "  <icon>$icon</icon>"
  echo '  <name>Open in Quillomar</name>'
  echo '  <unique-id>io.github.quillomar.open</unique-id>'
  echo '  <command>quillomar %F</command>'
  echo "  <description>Add the selected pictures to Quillomar's list</description>"
  echo '  <patterns>*</patterns>'
  echo '  <image-files/>'
  echo '</action>'
  i=0
  for name in "${names[@]}"; do
    i=$((i + 1))
    # Thunar runs the command through the shell: the name in single quotes.
    quoted="'${name//\'/\'\\\'\'}'"
    echo '<action>'
    echo "  <icon>$icon</icon>"
    echo "  <name>Quillomar: $(xml_text "$name")</name>"
    echo "  <unique-id>io.github.quillomar.settings$i</unique-id>"
    echo "  <command>$(xml_text "$runner $quoted %F")</command>"
    echo "  <description>Process the selected pictures with the named settings $(xml_text "$name")</description>"
    echo '  <patterns>*</patterns>'
    echo '  <directories/>'
    echo '  <image-files/>'
    echo '</action>'
  done
  echo '</actions>'
} >"$out/thunar-uca.xml"

sed -e "s|@DATADIR@|$datadir|g" -e "s|@LIBEXECDIR@|$libexecdir|g" \
  "$here/data/filemanager/quillomar_nautilus.py" >"$out/quillomar_nautilus.py"
