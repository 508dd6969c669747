#!/usr/bin/env bash
# Draws the program's bitmap data files from their SVG sources in data/art/: the placeholder
# pictures of the previews (data/Data/source.bmp, destination.bmp) and the about box's band
# (data/Logo.bmp), as 24-bit BMP files. The results are committed; rerun after editing an SVG.
# Needs rsvg-convert (librsvg2-bin) and GraphicsMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
for p in librsvg2-bin graphicsmagick; do
  dpkg -s "$p" >/dev/null 2>&1 || { sudo_cmd=(); [ "$(id -u)" = 0 ] || sudo_cmd=(sudo);
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "$p"; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
render() {  # svg bmp
  rsvg-convert --background-color=white -o "$tmp/p.png" "$1"
  gm convert "$tmp/p.png" -type TrueColor "BMP3:$2"
}
render data/art/source.svg data/Data/source.bmp
render data/art/destination.svg data/Data/destination.bmp
render data/art/Logo.svg data/Logo.bmp
echo "Wrote data/Data/source.bmp, data/Data/destination.bmp, data/Logo.bmp"
