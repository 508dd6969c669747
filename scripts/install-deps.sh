#!/usr/bin/env bash
# Installs the system packages the build, the tests and the benchmark need, when missing.
# Checks with dpkg first and runs apt-get (update once) only when something is missing.
set -euo pipefail

packages=(
  # build (lld links faster than GNU ld)
  cmake ninja-build g++ pkg-config lld
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  # codec libraries
  libjpeg62-turbo-dev libturbojpeg0-dev libpng-dev zlib1g-dev libdeflate-dev libtiff-dev libgif-dev libopenjp2-7-dev
  libraw-dev libexif-dev libexiv2-dev libimagequant-dev liblcms2-dev
  libheif-dev libavif-dev libwebp-dev libjxl-dev
  # fonts for the text engine ("Arial" resolves to Liberation Sans); the windows' Tahoma and
  # MS Sans Serif come from fonts-wine
  fontconfig fonts-liberation fonts-wine
  # independent decoders the tests cross-check against
  python3 python3-pil graphicsmagick libjpeg-turbo-progs libtiff-tools libimage-exiftool-perl
  libgs-common
  # LittleCMS's transicc: the colour conversions to sRGB are checked against it
  liblcms2-utils
  # the text of the log printed into a PDF
  poppler-utils
  # the formats' own encoders and decoders: test fixtures are made and checked with them
  libheif-examples libavif-bin webp libjxl-tools
  # libvips' smart crop, which the automatic focus of a fill and crop is compared with
  libvips-tools
  # sanitizer and fuzzer runtimes
  clang libclang-rt-14-dev
  # the Debian package and its checks: CPack's dpkg-shlibdeps and file, the validators of the
  # desktop entry and the metainfo, the manual pages' formatter, bash completion, MIME types,
  # and xmllint for the file managers' actions
  dpkg-dev file xz-utils desktop-file-utils appstream groff-base man-db bash-completion
  shared-mime-info libxml2-utils
  # the recipes for runs over several processes (tests/scripts/recipes.sh)
  parallel
)
# The desktop session that the screenshot and journey scripts drive.
if [ "${QUILLOMAR_XVFB:-0}" = 1 ]; then
  packages+=(xvfb openbox xdotool imagemagick)
fi
if [ "${QUILLOMAR_BENCH:-0}" = 1 ]; then
  packages+=(hyperfine imagemagick libvips-tools time)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg -s "$p" >/dev/null 2>&1 || ! dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
