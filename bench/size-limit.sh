#!/usr/bin/env bash
# Files under a size on the kit's 40 photos, in one command:
#
#   SAME  the 40 photos fitted into 1600 x 1600 (Lanczos) and made JPEG files of at most
#         150 KB without metadata, the whole job per tool:
#           quillomar-batch --max-kb 150 (--jobs 1; the job's quality 100 and MinQuality=1, so
#           that, like ImageMagick's, the search may take any quality; MetaRemove=2),
#           ImageMagick  convert PHOTO -resize 1600x1600 -strip -define jpeg:extent=150kb
#           (MAGICK_THREAD_LIMIT=1), and
#           jpegoptim --strip-all --size=150k, which neither resizes nor reads PNG: from a
#           quality-100 4:4:4 JPEG of the program's resize (made by ImageMagick, not timed, so
#           its time is the limit's alone);
#         the largest file and the mean size, how many are over 150 KB, the mean PSNR against
#         the tool's own resize written losslessly (ImageMagick's compare; this build of it has
#         no SSIM) and the processor time (user + system, all threads) per picture.
#   COST  the whole job from the photos (read, fit into 1600 x 1600, JPEG 80) with and without
#         --max-kb 150: processor and wall time, and their ratio.
#   ENC   the same job under 150 KB written as JPEG (quality 80), WebP (75) and AVIF (60,
#         speed 8): the mean number of encodes per picture, from --report ("encodes"), and the
#         largest file.
#
# Times are medians of RUNS turns (default 3) after a round that warms the caches; the load
# average is printed at the start and the end.
#
#   bench/size-limit.sh [CORPUS]
#
# CORPUS defaults to /tmp/qbench/corpus (made by the kit's make-corpus.sh, ../shared/bench or
# QB_KIT). QUILLOMAR_BATCH names the program; by default this tree is built (Release,
# build-release).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
kit=${QB_KIT:-$here/../shared/bench}
corpus=${1:-/tmp/qbench/corpus}
work=${WORK_DIR:-/tmp/qbench/size-limit}
runs=${RUNS:-3}

# The peers: ImageMagick comes with the kit's peers, jpegoptim is this bench's.
if ! command -v jpegoptim >/dev/null || [ ! -x /usr/bin/convert ]; then
  sudo_cmd=()
  [ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends \
    jpegoptim imagemagick
fi
"$here/scripts/install-deps.sh"
if [[ ! -d "$corpus" || $(find "$corpus" -name '*.jpg' | wc -l) -lt 40 ]]; then
  "$kit/get-photos.sh"
  "$kit/make-corpus.sh" /tmp/qbench/photos "$corpus"
fi

batch=${QUILLOMAR_BATCH:-}
if [[ -z "$batch" ]]; then
  cmake -S "$here" -B "$here/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$here/build-release" --target quillomar-batch >/dev/null
  batch=$here/build-release/src/app/quillomar-batch
fi

rm -rf "$work" && mkdir -p "$work/app"
echo "corpus: $corpus, $(find "$corpus" -maxdepth 1 -name '*.jpg' | wc -l) photos"
echo "program: $batch"
echo "peers: $(/usr/bin/convert -version | head -1); $(jpegoptim --version | head -1)"
echo "machine: $(nproc) cores, $(uname -r); load at start: $(cut -d' ' -f1-3 /proc/loadavg)"

/usr/bin/python3 - "$runs" "$work" "$corpus" "$batch" "$here/bench/settings/W1.set" <<'PY'
import glob, json, os, re, shutil, statistics, subprocess, sys, time
runs, work, corpus, batch, w1 = int(sys.argv[1]), *sys.argv[2:6]
app = work + '/app'
photos = sorted(glob.glob(corpus + '/*.jpg'))
LIMIT = 150 * 1024
med = statistics.median
box = ['RsWidth=1600', 'RsHeight=1600']

def quillomar(out, *sets, paths=None, report=None):
    args = [batch, '--appdir', app, '--settings-file', w1, '--quiet', '--replace', 'all',
            '--jobs', '1', '--output', out]
    for s in sets:
        args += ['--set', s]
    if report:
        args += ['--report', report]
    return args + (paths or [corpus])

def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)

def timed(command, env=None):
    start = time.perf_counter()
    p = subprocess.Popen(command, shell=isinstance(command, str), env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(p.pid, 0)
    if status != 0:
        sys.exit('%s failed (%d): %s' % (command, status, p.stderr.read().decode()))
    return time.perf_counter() - start, usage.ru_utime + usage.ru_stime

def race(title, commands):
    """commands: (name, prepare, argv or shell text, env). Runs them in turns after one round
    that is not counted; returns and prints the medians."""
    wall = {c[0]: [] for c in commands}
    cpu = {c[0]: [] for c in commands}
    for i in range(runs + 1):
        for name, prepare, command, env in commands:
            prepare()
            w, c = timed(command, env)
            if i:
                wall[name].append(w)
                cpu[name].append(c)
    print('\n%s (medians of %d turns)' % (title, runs))
    print('| run | wall s | cpu s (user+sys) | cpu per picture ms |')
    print('|---|---|---|---|')
    for name, *_ in commands:
        print('| %s | %.2f | %.2f | %.0f |' % (name, med(wall[name]), med(cpu[name]),
                                               1000 * med(cpu[name]) / len(photos)))
    return {c[0]: (med(wall[c[0]]), med(cpu[c[0]])) for c in commands}

def psnr(reference, path):
    r = subprocess.run(['/usr/bin/compare', '-metric', 'PSNR', reference, path, 'null:'],
                       capture_output=True, text=True)
    if r.returncode > 1:  # 0 the same, 1 different, 2 an error (such as two sizes)
        sys.exit('compare %s %s: %s' % (reference, path, r.stderr))
    return float(r.stderr.split()[0])

def stem(p):
    return os.path.splitext(os.path.basename(p))[0]

# The references: every photo fitted into 1600 x 1600 without metadata, by the program and by
# ImageMagick, written as PNG (not timed); each tool's output is measured against its own.
refs, refs_im = work + '/ref', work + '/ref-magick'
fresh(refs)
fresh(refs_im)
subprocess.run(quillomar(refs, *box, 'OutputFormat=2', 'PNGComp=1', 'MetaRemove=2'), check=True)
for p in photos:
    subprocess.run(['/usr/bin/convert', p, '-resize', '1600x1600', '-strip',
                    refs_im + '/' + stem(p) + '.png'], check=True)
q100 = work + '/q100'
fresh(q100)
for p in photos:
    subprocess.run(['/usr/bin/convert', refs + '/' + stem(p) + '.png', '-quality', '100',
                    '-sampling-factor', '1x1', '-strip', q100 + '/' + stem(p) + '.jpg'],
                   check=True)

ours, im, jo = work + '/ours', work + '/magick', work + '/jpegoptim'
one_thread = dict(os.environ, MAGICK_THREAD_LIMIT='1', OMP_NUM_THREADS='1')
def magick_all():
    return ' && '.join("/usr/bin/convert '%s' -resize 1600x1600 -strip "
                       "-define jpeg:extent=150kb '%s/%s.jpg'" % (p, im, stem(p)) for p in photos)
def jpegoptim_all():
    return "jpegoptim -q --strip-all --size=150k -d '%s' '%s'/*.jpg" % (jo, q100)
r = race('SAME: the photos fitted into 1600 x 1600 and made JPEG files of at most 150 KB', [
    ('quillomar-batch --max-kb 150', lambda: fresh(ours),
     quillomar(ours, *box, 'JPEGQuality=18', 'MinQuality=1', 'MetaRemove=2', 'MaxFileKB=150'),
     None),
    ('convert -resize 1600x1600 -define jpeg:extent=150kb', lambda: fresh(im), magick_all(),
     one_thread),
    ('jpegoptim --size=150k (the limit only)', lambda: fresh(jo), jpegoptim_all(), None),
])
print('\n| tool | largest KB | mean KB | over 150 KB | mean PSNR dB | against |')
print('|---|---|---|---|---|---|')
for name, folder, reference in (('quillomar-batch', ours, refs), ('ImageMagick', im, refs_im),
                                ('jpegoptim', jo, refs)):
    sizes, values, over = [], [], 0
    for p in photos:
        out = folder + '/' + stem(p) + '.jpg'
        size = os.path.getsize(out)
        sizes.append(size)
        over += size > LIMIT
        values.append(psnr(reference + '/' + stem(p) + '.png', out))
    print('| %s | %.1f | %.1f | %d | %.2f | %s |'
          % (name, max(sizes) / 1024, statistics.mean(sizes) / 1024, over,
             statistics.mean(values), os.path.basename(reference)))
a = r['quillomar-batch --max-kb 150']
b = r['convert -resize 1600x1600 -define jpeg:extent=150kb']
print('processor time: ImageMagick takes %.1f x ours' % (b[1] / a[1]))

# The whole job with and without the limit.
job = work + '/job'
r = race('COST: the photos fitted into 1600 x 1600 as JPEG 80, with and without the limit', [
    ('without a limit', lambda: fresh(job), quillomar(job, *box), None),
    ('--max-kb 150', lambda: fresh(job), quillomar(job, *box, 'MaxFileKB=150'), None),
])
a, b = r['without a limit'], r['--max-kb 150']
print('the limit costs %.2f x the processor time and %.2f x the wall time of the run without it'
      % (b[1] / a[1], b[0] / a[0]))

# Encodes per picture in each format with a quality.
print('\nENC: the same job under 150 KB, encodes per picture (from --report)')
print('| format | mean encodes | most | pictures searched | largest KB | cpu s |')
print('|---|---|---|---|---|---|')
for name, sets in (('JPEG 80', ['OutputFormat=0']),
                   ('WebP 75', ['OutputFormat=7', 'WebPQuality=13']),
                   ('AVIF 60 speed 8', ['OutputFormat=8', 'AVIFQuality=10', 'AVIFSpeed=8'])):
    out, report = work + '/enc', work + '/enc.jsonl'
    fresh(out)
    _, cpu = timed(quillomar(out, *box, 'MaxFileKB=150', *sets, report=report))
    lines = [json.loads(l) for l in open(report)]
    encodes = [l.get('encodes', 0) for l in lines]
    searched = sum(e > 1 for e in encodes)
    print('| %s | %.2f | %d | %d of %d | %.1f | %.1f |'
          % (name, statistics.mean(encodes), max(encodes), searched, len(lines),
             max(l['bytes'] for l in lines) / 1024, cpu))
PY
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
