#!/usr/bin/env bash
# Times our HEIC reading and our WebP and AVIF writing against the formats' own command-line
# tools on the same 12-megapixel photo (4000 x 3000), each a whole run of one program:
#
#   HEIC read:  heif-convert (to JPEG, and to Y4M, which skips the RGB conversion) against
#               bench_jpeg_decode FILE 1 (our ReadPicture into a 24-bit picture)
#   WebP write: cwebp -q 75 -m 4 -mt against bench_encode (quality 75, method 4, threads)
#   AVIF write: avifenc -s 8 --min 25 --max 25 -y 420 -j N against bench_encode (quality 60 =
#               quantizer 25, speed 8, 4:2:0, N = the cores: the program's defaults)
#
# Targets: each of ours at most 1.1 x the tool's time (HEIC against heif-convert to JPEG).
#
#   bench/modern-formats.sh [PHOTO]
#
# PHOTO defaults to lomiri-sunset.jpg of /tmp/qbench/photos (../shared/bench/get-photos.sh
# fetches it). Needs hyperfine and gm (scripts/install-deps.sh with QUILLOMAR_BENCH=1). Builds
# in build-bench-formats (Release) beside the sources.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build-bench-formats}
work=${WORK_DIR:-/tmp/qbench/modern-formats}
kit=${QB_KIT:-$here/../shared/bench}
photo=${1:-/tmp/qbench/photos/lomiri-sunset.jpg}
runs=${RUNS:-5}
cores=$(nproc)

if [[ ! -f "$photo" && -x "$kit/get-photos.sh" ]]; then "$kit/get-photos.sh"; fi
if [[ ! -f "$photo" ]]; then
  echo "no photo: pass one, or fill /tmp/qbench/photos" >&2
  exit 2
fi
QUILLOMAR_BENCH=1 "$here/scripts/install-deps.sh"
mkdir -p "$work"
png=$work/12mp.png
heic=$work/12mp.heic
if [[ ! -f "$png" || "$photo" -nt "$png" ]]; then
  gm convert "$photo" -resize '4000x3000!' "$png"
  heif-enc -q 50 -o "$heic" "$png" >/dev/null
fi

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLOMAR_CORE_ONLY=ON >/dev/null
cmake --build "$build" --target bench_jpeg_decode bench_encode >/dev/null
decode=$build/bench/bench_jpeg_decode
encode=$build/bench/bench_encode

echo "photo: $photo as $png ($(gm identify -format '%wx%h' "$png")); $heic $(stat -c %s "$heic") bytes"
echo "machine: $(nproc) cores, $(uname -r); load $(cut -d' ' -f1-3 /proc/loadavg)"

compare() {  # name json ours theirs
  /usr/bin/python3 - "$@" <<'PY'
import json, sys
name, path, ours, theirs = sys.argv[1:5]
r = {x['command']: x for x in json.load(open(path))['results']}
o, t = r[ours], r[theirs]
ratio = o['mean'] / t['mean']
print('%-10s ours %.3f s (min %.3f), %s %.3f s (min %.3f): ratio %.2f  %s' % (
    name, o['mean'], o['min'], theirs, t['mean'], t['min'], ratio,
    'PASS' if ratio <= 1.1 else 'FAIL (target 1.1)'))
PY
}

hyperfine --warmup 1 --runs "$runs" --export-json "$work/heic.json" \
  -n heif-convert-jpg "heif-convert '$heic' '$work/heic-out.jpg'" \
  -n heif-convert-y4m "heif-convert '$heic' '$work/heic-out.y4m'" \
  -n ours "'$decode' '$heic' 1"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/webp.json" \
  -n cwebp "cwebp -quiet -q 75 -m 4 -mt '$png' -o '$work/cwebp.webp'" \
  -n ours "'$encode' '$png' '$work/ours.webp' webp-quality=75"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/avif.json" \
  -n avifenc "avifenc -s 8 --min 25 --max 25 -y 420 -j $cores '$png' '$work/avifenc.avif'" \
  -n ours "'$encode' '$png' '$work/ours.avif' avif-quality=60 avif-speed=8"

echo
compare "HEIC read" "$work/heic.json" ours heif-convert-jpg
compare "HEIC read" "$work/heic.json" ours heif-convert-y4m
compare "WebP write" "$work/webp.json" ours cwebp
compare "AVIF write" "$work/avif.json" ours avifenc
echo "sizes: cwebp $(stat -c %s "$work/cwebp.webp"), ours $(stat -c %s "$work/ours.webp");" \
  "avifenc $(stat -c %s "$work/avifenc.avif"), ours $(stat -c %s "$work/ours.avif")"
