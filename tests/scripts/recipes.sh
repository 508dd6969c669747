#!/usr/bin/env bash
# The recipes of scripts/ over copies of the example photos: GNU parallel in 3 shares and the
# Slurm task script run by hand for each task id write what one run writes, and their merged
# reports say what one run's says; the merge reads a cut-short report as far as it goes.
#   recipes.sh QUILLOMAR_BATCH SOURCE_DIR
set -euo pipefail
program=$1 root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p app pictures/a pictures/b
for c in 0 1 2 3 4; do
  for p in Garden Storm LadyBird YellowFlower; do
    cp "$root/examples/$p.jpg" "pictures/$([ $((c % 2)) = 0 ] && echo a || echo b)/$c-$p.jpg"
  done
done
find "$PWD/pictures" -name '*.jpg' | sort -r >list.txt
job=(--appdir app --base "$PWD/pictures" --set RsType=2 --set RsWidth=64 --set RenameChecked=1
  --set "RnMask=p ###")
# The merged report without the output folder and the times, to compare runs.
normal() {
  python3 -c 'import json,sys
for l in open(sys.argv[1]):
    o = json.loads(l); o.pop("modified", None)
    o["output"] = o["output"].replace(sys.argv[2], "OUT")
    print(json.dumps(o, sort_keys=True))' "$1" "$2"
}
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir single
"$program" --quiet "${job[@]}" --list list.txt --output single --report single.jsonl
python3 "$root/scripts/merge-reports.py" -o single.json single.jsonl 2>/dev/null

if command -v parallel >/dev/null; then
  mkdir parallel
  QUILLOMAR_BATCH=$program "$root/scripts/shard-parallel.sh" 3 list.txt reports-p "${job[@]}" \
    --output parallel 2>summary.txt || fail "shard-parallel.sh: $(cat summary.txt)"
  grep -q "20 pictures in 3 reports: 20 written" summary.txt || fail "$(cat summary.txt)"
  diff -r single parallel >/dev/null || fail "GNU parallel's outputs differ from one run's"
  cmp -s <(normal single.json "$PWD/single/") <(normal reports-p/report.json "$PWD/parallel/") ||
    fail "GNU parallel's merged report differs from one run's"
else
  fail "GNU parallel is not installed (scripts/install-deps.sh installs it)"
fi

mkdir slurm reports-s
for k in 0 1 2 3; do
  SLURM_ARRAY_TASK_ID=$k SLURM_ARRAY_TASK_COUNT=4 QB_LIST=list.txt QB_REPORTS=reports-s \
    QUILLOMAR_BATCH=$program bash "$root/scripts/slurm-array.sh" "${job[@]}" --output slurm
done
python3 "$root/scripts/merge-reports.py" -o reports-s/report.json reports-s/report-*.jsonl \
  2>/dev/null || fail "the merge of the Slurm tasks' reports"
diff -r single slurm >/dev/null || fail "the Slurm tasks' outputs differ from one run's"
cmp -s <(normal single.json "$PWD/single/") <(normal reports-s/report.json "$PWD/slurm/") ||
  fail "the Slurm tasks' merged report differs from one run's"

# A report cut in its last line, and one missing: read as far as they go, the gap named.
head -c -20 reports-s/report-3.jsonl >cut.jsonl
status=0
python3 "$root/scripts/merge-reports.py" --list list.txt reports-s/report-0.jsonl reports-s/report-1.jsonl \
  reports-s/report-2.jsonl cut.jsonl nowhere.jsonl >merged.json 2>merge.txt || status=$?
[ "$status" = 1 ] || fail "the merge of a cut report ended with $status"
grep -q "cut.jsonl: line 5 is damaged" merge.txt || fail "$(cat merge.txt)"
grep -q "19 pictures in 5 reports: 19 written.*1 missing" merge.txt || fail "$(cat merge.txt)"
echo "recipes: GNU parallel and Slurm tasks equal one run"
