#!/usr/bin/env bash
# box-resize.sh [RESULTS]   Square thumbnails of the 40-photo corpus: fill and crop to 256 x 256
# with the automatic focus against libvips' and Pillow's smart and centred crops, side by side
# in one run; and what the automatic focus and the sharpening cost.
#
# Every row is W1 (bench/settings/W1.set: Lanczos3, JPEG quality 80) with the resize made
#   ours-auto      "Fill the box and crop" 256 x 256, RsFocus=1 (the automatic focus)
#   ours-align     the same at the centre alignment (RsFocus=0, Center/Middle)
#   ours-sharp     ours-auto with RsSharpen=50
#   vipsthumbnail  vipsthumbnail --size 256x256 --smartcrop attention, Q=80
#   pil-fit        Pillow's ImageOps.fit((256, 256), LANCZOS), quality 80
#   pil-fit-draft  the same after im.draft() to the smallest DCT scale that still covers the crop
#   w1-fit, w1-sharp   W1 itself (fit inside 640 x 480) without and with RsSharpen=50, where the
#                  sharpening has the most pixels to go through
# each with one core ("1": --jobs 1, VIPS_CONCURRENCY=1, one Python process) and with all cores
# ("all": the default --jobs, libvips' own threads, one Python process per core over a share of
# the photos). The rows take turns: TURNS turns (default 5), every row once per turn into a fresh
# folder; each row's median wall time and median processor time (user + system, the measure
# that the other helpers' load disturbs least) over the turns are reported, with the ratios and
# the load average before and after. Every output is checked to be 256 x 256 (inside 640 x 480,
# turned with the photo, for W1).
#
#   QB_KIT           the benchmark kit (default <repo>/../shared/bench)
#   QUILLOMAR_BATCH  a quillomar-batch binary to time instead of building build-release
#   QB_CORPUS        a ready corpus folder of *.jpg (default /tmp/qbench/corpus, made by the kit)
#   QB_SKIP_INSTALL  1 = do not run the package installers
#   TURNS            turns (default 5)
set -euo pipefail
REPO=$(cd "$(dirname "$0")/.." && pwd)
KIT=$(realpath -m "${QB_KIT:-$REPO/../shared/bench}")
RES=$(realpath -m "${1:-/tmp/qbench/results/box-$(date +%Y%m%d-%H%M)}")
TURNS=${TURNS:-5}
PY=/usr/bin/python3
for f in make-corpus.sh install-peers.sh; do
  [ -f "$KIT/$f" ] || { echo "box-resize: no $KIT/$f (set QB_KIT to the benchmark kit)" >&2; exit 2; }
done
if [ "${QB_SKIP_INSTALL:-0}" != 1 ]; then
  QUILLOMAR_BENCH=1 bash "$REPO/scripts/install-deps.sh"
  bash "$KIT/install-peers.sh"
fi
if [ -n "${QUILLOMAR_BATCH:-}" ]; then
  QB=$(realpath "$QUILLOMAR_BATCH")
else
  cmake -S "$REPO" -B "$REPO/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build "$REPO/build-release" --target quillomar-batch
  QB="$REPO/build-release/src/app/quillomar-batch"
fi
CORPUS=${QB_CORPUS:-/tmp/qbench/corpus}
if [ ! -d "$CORPUS" ] || ! ls "$CORPUS"/*.jpg > /dev/null 2>&1; then
  bash "$KIT/make-corpus.sh" "${QB_PHOTOS:-/tmp/qbench/photos}" "$CORPUS"
fi
CORPUS=$(realpath "$CORPUS")
CORES=$(nproc)
N=$(ls "$CORPUS"/*.jpg | wc -l)

rm -rf "$RES"
mkdir -p "$RES/app" "$RES/out"
cat > "$RES/pil_fit.py" << 'EOF'
import os, sys
from PIL import Image, ImageOps
mode, out, files = sys.argv[1], sys.argv[2], sys.argv[3:]
BOX = (256, 256)
for f in files:
    im = Image.open(f)
    if mode == "draft":
        # The smallest DCT scale whose picture still covers the crop.
        w, h = im.size
        s = max(BOX[0] / w, BOX[1] / h)
        im.draft("RGB", (max(1, round(w * s)), max(1, round(h * s))))
    ImageOps.fit(im, BOX, Image.LANCZOS).save(
        os.path.join(out, os.path.splitext(os.path.basename(f))[0] + ".jpg"), quality=80)
EOF

base="'$QB' --quiet --replace all --appdir '$RES/app' --settings-file '$REPO/bench/settings/W1.set'"
crop="--set RsType=4 --set RsWidth=256 --set RsHeight=256"
# One Python process per core, each over its share of the photos.
pil_all() { echo "ls *.jpg | xargs -n $(((N + CORES - 1) / CORES)) -P $CORES $PY '$RES/pil_fit.py' $1 \"\$OUT\""; }
ROWS=(
  "ours-auto|1|$base $crop --set RsFocus=1 --jobs 1 --output \"\$OUT\" *.jpg"
  "ours-auto|all|$base $crop --set RsFocus=1 --output \"\$OUT\" *.jpg"
  "ours-align|1|$base $crop --set RsFocus=0 --set RsAlign=1 --set RsValign=1 --jobs 1 --output \"\$OUT\" *.jpg"
  "ours-align|all|$base $crop --set RsFocus=0 --set RsAlign=1 --set RsValign=1 --output \"\$OUT\" *.jpg"
  "ours-sharp|1|$base $crop --set RsFocus=1 --set RsSharpen=50 --jobs 1 --output \"\$OUT\" *.jpg"
  "ours-sharp|all|$base $crop --set RsFocus=1 --set RsSharpen=50 --output \"\$OUT\" *.jpg"
  "vipsthumbnail|1|VIPS_CONCURRENCY=1 vipsthumbnail --size 256x256 --smartcrop attention -o \"\$OUT/%s.jpg[Q=80]\" *.jpg"
  "vipsthumbnail|all|vipsthumbnail --size 256x256 --smartcrop attention -o \"\$OUT/%s.jpg[Q=80]\" *.jpg"
  "pil-fit|1|$PY '$RES/pil_fit.py' plain \"\$OUT\" *.jpg"
  "pil-fit|all|$(pil_all plain)"
  "pil-fit-draft|1|$PY '$RES/pil_fit.py' draft \"\$OUT\" *.jpg"
  "pil-fit-draft|all|$(pil_all draft)"
  "w1-fit|1|$base --jobs 1 --output \"\$OUT\" *.jpg"
  "w1-sharp|1|$base --set RsSharpen=50 --jobs 1 --output \"\$OUT\" *.jpg"
)

cd "$CORPUS"
cat *.jpg > /dev/null  # the page cache warm for every row alike
LOAD_BEFORE=$(uptime)
printf 'turn\trow\tthreads\twall_s\tcpu_s\n' > "$RES/times.tsv"
for ((turn = 1; turn <= TURNS; turn++)); do
  for row in "${ROWS[@]}"; do
    IFS='|' read -r name threads cmd <<< "$row"
    export OUT="$RES/out/$name-$threads"
    rm -rf "$OUT" && mkdir -p "$OUT"
    /usr/bin/time -f '%e %U %S' -o "$RES/time.txt" bash -c "$cmd" > /dev/null 2>> "$RES/stderr.txt"
    read -r wall user sys < <(tail -n 1 "$RES/time.txt")
    printf '%d\t%s\t%s\t%s\t%s\n' "$turn" "$name" "$threads" "$wall" \
      "$(echo "$user + $sys" | bc)" >> "$RES/times.tsv"
    echo ">> turn $turn $name ($threads): ${wall}s" >&2
  done
done
LOAD_AFTER=$(uptime)

# Every output there and of its size.
"$PY" - "$RES/out" "$N" << 'EOF'
import os, sys
from PIL import Image
root, n = sys.argv[1], int(sys.argv[2])
for row in sorted(os.listdir(root)):
    files = os.listdir(os.path.join(root, row))
    sizes = {Image.open(os.path.join(root, row, f)).size for f in files}
    square = all(s == (256, 256) for s in sizes)
    # W1's box takes the photo's orientation: 640 x 480 or 480 x 640.
    fitted = all(max(s) <= 640 and min(s) <= 480 for s in sizes)
    ok = len(files) == n and (fitted if row.startswith("w1-") else square)
    print(f"{'ok' if ok else 'WRONG'}: {row}: {len(files)} files, sizes {sorted(sizes)[:3]}{'...' if len(sizes) > 3 else ''}")
    if not ok: sys.exit(1)
EOF

{
  echo "box-resize: $N photos of $CORPUS, $TURNS turns, $CORES cores, $(date -Is)"
  echo "load before: $LOAD_BEFORE"
  echo "load after:  $LOAD_AFTER"
  "$PY" - "$RES/times.tsv" "$N" << 'EOF'
import csv, statistics, sys
rows = list(csv.DictReader(open(sys.argv[1]), delimiter="\t"))
n = int(sys.argv[2])
med = {}
for r in rows:
    med.setdefault((r["row"], r["threads"]), []).append((float(r["wall_s"]), float(r["cpu_s"])))
table = {k: (statistics.median(w for w, _ in v), statistics.median(c for _, c in v)) for k, v in med.items()}
print()
print("| row | threads | wall s (median) | photos/s | processor s (median) | processor ms per photo |")
print("|---|---|---|---|---|---|")
for (name, th), (wall, cpu) in table.items():
    print(f"| {name} | {th} | {wall:.2f} | {n / wall:.1f} | {cpu:.2f} | {1000 * cpu / n:.0f} |")
print()
def ratio(a, b, th):
    if (a, th) not in table or (b, th) not in table: return
    (wa, ca), (wb, cb) = table[(a, th)], table[(b, th)]
    print(f"- {a} / {b} ({th}): wall {wa / wb:.3f}, processor {ca / cb:.3f}")
for th in ("1", "all"):
    ratio("ours-auto", "ours-align", th)
    ratio("ours-sharp", "ours-auto", th)
    ratio("ours-auto", "vipsthumbnail", th)
    ratio("ours-auto", "pil-fit", th)
    ratio("ours-auto", "pil-fit-draft", th)
ratio("w1-sharp", "w1-fit", "1")
EOF
} | tee "$RES/summary.md"
