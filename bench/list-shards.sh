#!/usr/bin/env bash
# Shares of one list: (1) a list of 1,000,000 paths (made here; the files need not exist)
# read and sharded as quillomar-batch --list --shard does, time and peak memory, for one share
# and for share 3 of 4 (with the foresight of the whole list's output names); (2) the 40-photo
# corpus (W1 job) as 2 shares with --jobs 1 each, run at once, against one process with
# --jobs 2, RUNS times each (default 3), best wall time of each.
#   bench/list-shards.sh [BUILD_DIR]     # default BUILD_DIR: build-release
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-release}")
corpus=${QB_CORPUS:-/tmp/qbench/corpus}
runs=${RUNS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk 'BEGIN { for (i = 0; i < 1000000; i++)
  printf "/srv/archive/%04d/%02d/IMG_%07d.jpg\n", 2000 + i % 25, i % 12 + 1, i }' >"$work/big.txt"
echo "list: $(wc -l <"$work/big.txt") paths, $(($(stat -c %s "$work/big.txt") / 1048576)) MB"
for share in 0/1 3/4; do "$build/bench/bench_path_list" "$work/big.txt" "$share"; done
# with --base: the sub-folders below it kept (the foresight looks at the base folder once per
# entry)
mkdir -p "$work/srv/archive"
sed "s|^/srv/|$work/srv/|" "$work/big.txt" >"$work/based.txt"
echo "with --base:"
"$build/bench/bench_path_list" "$work/based.txt" 3/4 "$work/srv/archive/"

[ -d "$corpus" ] || { echo "no corpus in $corpus (bench/README.md: the kit's make-corpus.sh)"; exit 0; }
program=$build/src/app/quillomar-batch
ls "$corpus"/*.jpg >"$work/list.txt"
job=(--appdir "$work/app" --settings-file bench/settings/W1.set --quiet --replace all
  --list "$work/list.txt")
mkdir -p "$work/app" "$work/one" "$work/two"
best() { sort -n | head -1; }
ms() { echo $((($(date +%s%N) - $1) / 1000000)); }
one=() two=()
for ((r = 0; r < runs; r++)); do
  t=$(date +%s%N)
  "$program" "${job[@]}" --jobs 2 --output "$work/one"
  one+=("$(ms "$t")")
  t=$(date +%s%N)
  "$program" "${job[@]}" --jobs 1 --shard 0/2 --output "$work/two" &
  a=$!
  "$program" "${job[@]}" --jobs 1 --shard 1/2 --output "$work/two"
  wait "$a"
  two+=("$(ms "$t")")
done
diff -r "$work/one" "$work/two" >/dev/null && same=identical || same=DIFFERENT
b1=$(printf '%s\n' "${one[@]}" | best) b2=$(printf '%s\n' "${two[@]}" | best)
echo "corpus $(wc -l <"$work/list.txt") photos: one process --jobs 2: ${one[*]} ms (best $b1);" \
  "2 shares x --jobs 1: ${two[*]} ms (best $b2); ratio $(awk "BEGIN { printf \"%.3f\", $b2 / $b1 }");" \
  "outputs $same"
