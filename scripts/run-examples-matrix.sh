#!/bin/sh
# Runs quillomar-batch over examples/ with a matrix of jobs (every output format and its
# options, resize modes and filters, both watermarks, rename, letter case, DPI, metadata,
# existing outputs under Replace All and Skip All) and keeps everything a run produces: the
# output files, the --verbose details lines, standard error, the exit status, the log records
# without their times and the --report lines. Two such folders made by two builds are compared
# with `diff -r`: a change that must not alter the program's output leaves no difference.
#
#   [JOBS=N] scripts/run-examples-matrix.sh QUILLOMAR_BATCH OUTDIR      (default: --jobs 2)
#   diff -r OUTDIR-before OUTDIR-after && echo identical
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=$1
OUT=$2
rm -rf "$OUT"
mkdir -p "$OUT"
APP=$(mktemp -d)
trap 'rm -rf "$APP"' EXIT
cp -r "$ROOT/data/Data" "$APP/Data"
: >"$APP/job.set"  # every key at its default

n=0
# One run of the current job into $dir/out, its options after the shared ones; what it prints,
# its log records and its --report lines are added to the job's files.
run() {
  rm -f "$APP/Log.dat" "$APP/report.jsonl"
  set +e
  "$BIN" --appdir "$APP" --output "$dir/out" --verbose --replace all --jobs "${JOBS:-2}" \
    --report "$APP/report.jsonl" --settings-file "$APP/job.set" "$@" "$ROOT/examples" \
    >>"$dir/stdout.txt" 2>>"$dir/stderr.txt"
  echo "exit $?" >>"$dir/stdout.txt"
  set -e
  # The log's times differ from run to run; the rest of each record must not.
  sed 's/^\[[^]]*\]//' "$APP/Log.dat" 2>/dev/null >>"$dir/log.txt" || true
  cat "$APP/report.jsonl" >>"$dir/report.txt" 2>/dev/null || true
}
next() {
  n=$((n + 1))
  dir="$OUT/$(printf '%02d' $n)"
  mkdir -p "$dir/out"
  echo "$*" >"$dir/job.txt"
}
finish() {
  sed -i "s#$dir#OUT#g; s#$ROOT#ROOT#g" "$dir/stdout.txt" "$dir/stderr.txt" "$dir/log.txt" \
    "$dir/report.txt"
}
job() {
  next "$@"
  run "$@"
  finish
}
# The job run twice into one folder: the second run, with the extra options $1, meets the
# files of the first.
twice() {
  second=$1
  shift
  next "$@" "/ then" "$second"
  run "$@"
  # shellcheck disable=SC2086 # the second run's options are split as words
  run "$@" $second
  finish
}

job
job --set WatermarkChecked=1 --set RenameChecked=1 --set StartNo=7
job --set WatermarkChecked=1 --set WmType=1 --set WmPosit=5 --set WmTrans=40
job --set WatermarkChecked=1 --set WmPosit=9 --set WmAngle=30 --set FontStyle=3 --set FontSize=40
job --set WatermarkChecked=1 --set WmType=1 --set RemoveBgChecked=1 --set WmPosit=1
job --set RsMode=0 --set RsAlign=2 --set RsValign=2 --set RsWidth=300 --set RsHeight=300
job --set RsMode=0 --set RsAlign=1 --set RsValign=1 --set RsWidth=1000 --set RsHeight=900
for t in 0 1 2; do job --set RsType=$t --set RsWidth=500 --set RsHeight=500; done
for f in 0 1 2 3 4 5 6 8 9 10 11; do job --set Filter=$f; done
for q in 0 9 18; do job --set JPEGQuality=$q; done
for c in 0 1 2 3 4; do job --set OutputFormat=1 --set BmpColor=$c; done
for c in 0 9; do job --set OutputFormat=2 --set PNGComp=$c; done
for c in 0 1 2 3 4 5 6; do job --set OutputFormat=3 --set TIFFComp=$c; done
for c in 0 1 2 5 8; do job --set OutputFormat=4 --set GIFColor=$c; done
for c in 0 1 2; do job --set OutputFormat=5 --set PCXColor=$c; done
for c in 0 1 2; do job --set OutputFormat=6 --set TGAColor=$c; done
for c in 0 1; do job --set ChangeCase=$c --set OutputFormat=2; done
job --set ChangeDPI=1 --set NewDPI=300
job --set RemoveExif=1 --set KeepQuality=1 --set ResizeChecked=0
job --set KeepQuality=1
job --set ResizeChecked=0 --set OutputFormat=6
# Existing outputs: files this run wrote for an earlier picture (every picture named "same"),
# under Replace All and Skip All, and a second run over the first one's files.
job --set RenameChecked=1 --set RnMask=same
job --set RenameChecked=1 --set RnMask=same --replace skip
twice "--replace skip" --set OutputFormat=2
twice "--replace all" --set RenameChecked=1 --set StartNo=3
echo "$n jobs in $OUT"
