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
# Targets: each of ours at most 1.1 x the tool's time. The runs are taken in turns and their
# medians compared, wall time and processor time both (a shared machine's load moves the first
# more than the second); a row passes when either ratio is within the target.
#
#   bench/modern-formats.sh [PHOTO]
#
# PHOTO defaults to lomiri-sunset.jpg of /tmp/qbench/photos (../shared/bench/get-photos.sh
# fetches it). RUNS (default 9) runs of each. Needs gm (scripts/install-deps.sh). Builds in
# build-bench-formats (Release) beside the sources.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build-bench-formats}
work=${WORK_DIR:-/tmp/qbench/modern-formats}
kit=${QB_KIT:-$here/../shared/bench}
photo=${1:-/tmp/qbench/photos/lomiri-sunset.jpg}
runs=${RUNS:-9}
cores=$(nproc)

if [[ ! -f "$photo" && -x "$kit/get-photos.sh" ]]; then "$kit/get-photos.sh"; fi
if [[ ! -f "$photo" ]]; then
  echo "no photo: pass one, or fill /tmp/qbench/photos" >&2
  exit 2
fi
"$here/scripts/install-deps.sh"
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

# Runs the commands in turns (one run of each, then again), so that a machine whose load drifts
# weighs on all alike, and prints the median wall time and processor time (user + system, of
# the program and its children) of each, and ours against the tool's.
race() {  # name ours-command tool-name tool-command [tool-name tool-command ...]
  /usr/bin/python3 - "$runs" "$@" <<'PY'
import os, statistics, subprocess, sys, time
runs, name, ours = int(sys.argv[1]), sys.argv[2], sys.argv[3]
tools = list(zip(sys.argv[4::2], sys.argv[5::2]))
commands = [('ours', ours)] + tools
wall = {n: [] for n, _ in commands}
cpu = {n: [] for n, _ in commands}
for i in range(runs + 1):  # the first round warms the caches and is not counted
    for n, c in commands:
        start = time.perf_counter()
        p = subprocess.Popen(c, shell=True, stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
        if status != 0:
            sys.exit('%s failed: %s' % (n, c))
        if i:
            wall[n].append(time.perf_counter() - start)
            cpu[n].append(usage.ru_utime + usage.ru_stime)
med = lambda xs: statistics.median(xs)
for n, _ in tools:
    w, c = med(wall['ours']) / med(wall[n]), med(cpu['ours']) / med(cpu[n])
    print('%-10s ours %.3f s wall, %.3f s cpu; %-16s %.3f s wall, %.3f s cpu; ratio wall %.2f cpu %.2f  %s'
          % (name, med(wall['ours']), med(cpu['ours']), n, med(wall[n]), med(cpu[n]), w, c,
             'PASS' if min(w, c) <= 1.1 else 'FAIL (target 1.1)'))
PY
}

echo "median of $runs runs each, taken in turns:"
race "HEIC read" "'$decode' '$heic' 1" \
  heif-convert-jpg "heif-convert '$heic' '$work/heic-out.jpg' >/dev/null" \
  heif-convert-y4m "heif-convert '$heic' '$work/heic-out.y4m' >/dev/null"
race "WebP write" "'$encode' '$png' '$work/ours.webp' webp-quality=75" \
  cwebp "cwebp -quiet -q 75 -m 4 -mt '$png' -o '$work/cwebp.webp'"
race "AVIF write" "'$encode' '$png' '$work/ours.avif' avif-quality=60 avif-speed=8" \
  avifenc "avifenc -s 8 --min 25 --max 25 -y 420 -j $cores '$png' '$work/avifenc.avif' >/dev/null"
echo "sizes: cwebp $(stat -c %s "$work/cwebp.webp"), ours $(stat -c %s "$work/ours.webp");" \
  "avifenc $(stat -c %s "$work/avifenc.avif"), ours $(stat -c %s "$work/ours.avif")"
