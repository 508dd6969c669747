#!/usr/bin/env bash
# JPEG data left as it is, on the kit's 40 photos, in one command:
#
#   META  the metadata-only job (no resize, "Keep quality", the location and private data
#         removed: --set ResizeChecked=0 --set KeepQuality=1 --set MetaRemove=1), the program
#         before (decodes and re-encodes every photo) against after (keeps their JPEG data),
#         against `exiftool -gps:all= -overwrite_original` and `exiv2 rm` over copies of the
#         photos; and how many outputs hold the source's image data byte for byte.
#   JXL   JPEG XL from pixels at quality 90, effort 7 (cjxl's defaults) against
#         `cjxl -j 0 -q 90 -e 7` on the first JXL_PHOTOS photos (default 8): time and bytes.
#   REV   the reversible recompression (--set OutputFormat=9 --set JXLLossless=1) of every
#         photo: bytes against the JPEG files, each checked through `djxl` bit for bit, and its
#         time against `cjxl` (whose default for a JPEG is the same recompression).
#
# Every comparison runs its commands in turns and gives the medians of wall time and processor
# time (user + system, children included): META RUNS rounds (default 5) after one that warms
# the caches, JXL and REV RUNS_JXL rounds (default 3, the files already in the cache). The load
# average is printed at the start and the end.
#
#   bench/kept-jpeg.sh [CORPUS]
#
# CORPUS defaults to /tmp/qbench/corpus (made by the kit's make-corpus.sh, ../shared/bench or
# QB_KIT). QUILLOMAR_AFTER and QUILLOMAR_BEFORE name the two quillomar-batch programs; by
# default this tree is built (Release, build-release) and the engine before the kept data
# (commit 1b6fb3e, BEFORE_REV) is exported and built in /tmp/qbench/kept-before.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
kit=${QB_KIT:-$here/../shared/bench}
corpus=${1:-/tmp/qbench/corpus}
work=${WORK_DIR:-/tmp/qbench/kept-jpeg}
runs=${RUNS:-5}
runs_jxl=${RUNS_JXL:-3}
jxl_photos=${JXL_PHOTOS:-8}
before_rev=${BEFORE_REV:-1b6fb3e}

# The tools of the comparison: exiftool comes with the build's packages, exiv2 is the bench's.
if ! command -v exiv2 >/dev/null; then
  sudo_cmd=()
  [ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends exiv2
fi
"$here/scripts/install-deps.sh"
if [[ ! -d "$corpus" || $(find "$corpus" -name '*.jpg' | wc -l) -lt 40 ]]; then
  "$kit/get-photos.sh"
  "$kit/make-corpus.sh" /tmp/qbench/photos "$corpus"
fi

after=${QUILLOMAR_AFTER:-}
if [[ -z "$after" ]]; then
  cmake -S "$here" -B "$here/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$here/build-release" --target quillomar-batch >/dev/null
  after=$here/build-release/src/app/quillomar-batch
fi
before=${QUILLOMAR_BEFORE:-}
if [[ -z "$before" ]]; then
  src=/tmp/qbench/kept-before
  if [[ ! -x "$src/build/src/app/quillomar-batch" ]]; then
    rm -rf "$src" && mkdir -p "$src"
    git -C "$here" archive "$before_rev" | tar -x -C "$src"
    cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$src/build" --target quillomar-batch >/dev/null
  fi
  before=$src/build/src/app/quillomar-batch
fi

rm -rf "$work" && mkdir -p "$work/app/Data" "$work/jxl-in"
cp "$here"/data/Data/*.png "$work/app/Data/"
: >"$work/app/job.set"
mapfile -t photos < <(find "$corpus" -maxdepth 1 -name '*.jpg' | sort)
for p in "${photos[@]:0:$jxl_photos}"; do ln -s "$p" "$work/jxl-in/"; done

echo "corpus: $corpus, ${#photos[@]} photos, $(du -cb "${photos[@]}" | tail -1 | cut -f1) bytes"
echo "after: $after; before: $before"
echo "machine: $(nproc) cores, $(uname -r); load at start: $(cut -d' ' -f1-3 /proc/loadavg)"

/usr/bin/python3 - "$runs" "$runs_jxl" "$work" "$corpus" "$after" "$before" <<'PY'
import glob, os, re, shutil, statistics, subprocess, sys, time
runs, runs_jxl, work, corpus, after, before = int(sys.argv[1]), int(sys.argv[2]), *sys.argv[3:7]
app, job = work + '/app', work + '/app/job.set'
photos = sorted(glob.glob(corpus + '/*.jpg'))
jxl_photos = sorted(glob.glob(work + '/jxl-in/*.jpg'))

def batch(program, out, *sets, paths=None):
    args = [program, '--appdir', app, '--settings-file', job, '--quiet', '--replace', 'all',
            '--output', out]
    for s in sets:
        args += ['--set', s]
    return args + (paths or [corpus])

def fresh(folder, files=None):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for f in files or []:
        shutil.copy(f, folder)

def race(title, commands, turns, warm):
    """commands: (name, prepare, argv or shell text). Runs them in turns, the first round not
    counted when warm; prints medians."""
    wall = {n: [] for n, _, _ in commands}
    cpu = {n: [] for n, _, _ in commands}
    for i in range(0 if warm else 1, turns + 1):
        for name, prepare, command in commands:
            prepare()
            start = time.perf_counter()
            p = subprocess.Popen(command, shell=isinstance(command, str),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            _, status, usage = os.wait4(p.pid, 0)
            if status != 0:
                sys.exit('%s failed (%d): %s' % (name, status, p.stderr.read().decode()))
            if i:
                wall[name].append(time.perf_counter() - start)
                cpu[name].append(usage.ru_utime + usage.ru_stime)
    first = commands[0][0]
    print('\n%s (medians of %d turns)' % (title, turns))
    print('| run | wall s | cpu s (user+sys) | wall against %s |' % first)
    print('|---|---|---|---|')
    med = statistics.median
    for name, _, _ in commands:
        print('| %s | %.3f | %.3f | %.2f x |' % (name, med(wall[name]), med(cpu[name]),
                                               med(wall[name]) / med(wall[first])))
    return {n: (med(wall[n]), med(cpu[n])) for n, _, _ in commands}

SCAN_END = re.compile(rb'\xff[^\x00\xd0-\xd7\xff]')

def image_data(path):
    """The bytes from the first SOF marker to the end of the EOI marker that closes the picture
    (walking the segments and the scans' data, so that data after the picture is left out)."""
    b = open(path, 'rb').read()
    i, start = 2, None
    while i + 1 < len(b):
        if b[i] != 0xFF or b[i + 1] == 0xFF: i += 1; continue
        m = b[i + 1]
        if m == 0xD9:
            return b[start:i + 2] if start is not None else None
        if m in (0x00, 0x01) or 0xD0 <= m <= 0xD8: i += 2; continue
        if start is None and m in (0xC0, 0xC1, 0xC2, 0xC9, 0xCA): start = i
        i += 2 + (b[i + 2] << 8 | b[i + 3])
        if m == 0xDA:  # the scan's data runs to the next marker that is no restart marker
            found = SCAN_END.search(b, i)
            if not found: return None
            i = found.start()
    return None

meta = ['ResizeChecked=0', 'KeepQuality=1', 'MetaRemove=1']
out_a, out_b, ex, e2 = (work + d for d in ('/meta-after', '/meta-before', '/exiftool', '/exiv2'))
r = race('META: the metadata-only job, 40 photos', [
    ('quillomar-batch after', lambda: fresh(out_a), batch(after, out_a, *meta)),
    ('quillomar-batch before', lambda: fresh(out_b), batch(before, out_b, *meta)),
    ('exiftool -gps:all= -overwrite_original', lambda: fresh(ex, photos),
     ['exiftool', '-q', '-gps:all=', '-overwrite_original', ex]),
    ('exiv2 rm', lambda: fresh(e2, photos), 'exiv2 rm %s/*.jpg' % e2),
], runs, True)
a, b = r['quillomar-batch after'], r['quillomar-batch before']
print('after against before: %.1f x faster (wall), %.1f x less processor time'
      % (b[0] / a[0], b[1] / a[1]))
for label, folder in (('after', out_a), ('before', out_b)):
    same = sum(image_data(os.path.join(folder, os.path.basename(p))) == image_data(p)
               for p in photos)
    size = sum(os.path.getsize(os.path.join(folder, os.path.basename(p))) for p in photos)
    print('%s: %d of %d outputs hold the source image data byte for byte; %d bytes'
          % (label, same, len(photos), size))

# JPEG XL from pixels: ours decodes the JPEG and encodes; cjxl likewise with -j 0.
jx_o, jx_c = work + '/jxl-ours', work + '/jxl-cjxl'
def cjxl_all(out):
    return ' && '.join('cjxl -j 0 -q 90 -e 7 %s %s/%s.jxl >/dev/null 2>&1'
                       % (p, out, os.path.basename(p)) for p in jxl_photos)
race('JXL: JPEG XL at quality 90, effort 7, from pixels, %d photos' % len(jxl_photos), [
    ('quillomar-batch --jobs 1', lambda: fresh(jx_o),
     batch(after, jx_o, 'ResizeChecked=0', 'OutputFormat=9', 'JXLQuality=16', 'JXLEffort=6',
           paths=['--jobs', '1', work + '/jxl-in'])),
    ('cjxl -j 0 -q 90 -e 7', lambda: fresh(jx_c), cjxl_all(jx_c)),
], runs_jxl, False)
ours = sum(os.path.getsize(f) for f in glob.glob(jx_o + '/*.jxl'))
theirs = sum(os.path.getsize(f) for f in glob.glob(jx_c + '/*.jxl'))
print('bytes: ours %d, cjxl %d (%.3f x)' % (ours, theirs, ours / theirs))

# Reversible recompression of every photo.
rv_o, rv_c = work + '/rev-ours', work + '/rev-cjxl'
def cjxl_rev(out):
    return ' && '.join('cjxl %s %s/%s.jxl >/dev/null 2>&1' % (p, out, os.path.basename(p))
                       for p in photos)
race('REV: JPEG recompressed reversibly into JPEG XL, 40 photos', [
    ('quillomar-batch', lambda: fresh(rv_o),
     batch(after, rv_o, 'ResizeChecked=0', 'OutputFormat=9', 'JXLLossless=1')),
    ('cjxl (lossless JPEG transcoding)', lambda: fresh(rv_c), cjxl_rev(rv_c)),
], runs_jxl, False)
jpeg = sum(os.path.getsize(p) for p in photos)
ours = sum(os.path.getsize(f) for f in glob.glob(rv_o + '/*.jxl'))
theirs = sum(os.path.getsize(f) for f in glob.glob(rv_c + '/*.jxl'))
exact = 0
for p in photos:
    back = work + '/back.jpg'
    subprocess.run(['djxl', os.path.join(rv_o, os.path.basename(p)[:-4] + '.jxl'), back],
                   check=True, capture_output=True)
    exact += open(back, 'rb').read() == open(p, 'rb').read()
print('bytes: JPEG %d, ours %d (saving %.1f %%), cjxl %d (saving %.1f %%); djxl gives back '
      '%d of %d JPEG files bit for bit'
      % (jpeg, ours, 100 * (1 - ours / jpeg), theirs, 100 * (1 - theirs / jpeg), exact,
         len(photos)))
PY
echo "load at end: $(cut -d' ' -f1-3 /proc/loadavg)"
