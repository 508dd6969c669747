#!/usr/bin/env bash
# Draws the application icon's PNG sizes for the desktop's hicolor theme from its SVG source
# (data/icons/quillomar.svg) into data/hicolor/NxN/apps/. The results are committed; rerun after
# editing the SVG. Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/.."
dpkg -s librsvg2-bin >/dev/null 2>&1 || { sudo_cmd=(); [ "$(id -u)" = 0 ] || sudo_cmd=(sudo);
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends librsvg2-bin; }
for size in 16 22 24 32 48 64 128 256; do
  dir="data/hicolor/${size}x${size}/apps"
  mkdir -p "$dir"
  rsvg-convert -w "$size" -h "$size" -o "$dir/io.github.quillomar.Quillomar.png" \
    data/icons/quillomar.svg
done
echo "Wrote data/hicolor/*/apps/io.github.quillomar.Quillomar.png"
