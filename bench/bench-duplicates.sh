#!/usr/bin/env bash
# Times duplicate detection and the largest-files query on saved scans.
#
#   bench/bench-duplicates.sh [--runs N] [--files N] [--size BYTES] [--largest-entries N]
#
# 1. A warm tree of same-size files with a known set of duplicates
#    (make-duplicates-tree.py, 20,000 files of 64 KiB by default) is
#    scanned and saved once. Each run copies that scan database (no digests
#    stored yet) and times `qv-scan --duplicates` on it, next to
#    `jdupes -r -q` and `rmlint -T df` on the same tree; every tool must
#    find the known groups. A last run over the digests already stored
#    shows the cost of an unchanged folder.
# 2. A tree of over 300,000 files (make-tree.py) is scanned and saved once;
#    each run times `qv-scan --largest` (the 500 largest files at the root).
#
# Medians of the runs are printed as "key: value" lines. Trees and scan
# databases are kept in bench/out/ and reused by later runs. Needs a build
# (make build); jdupes and rmlint are left out when not installed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
build=${BUILD:-$repo/build}
out=$here/out
runs=5
files=20000
size=65536
largest_entries=380000

while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --largest-entries) largest_entries=$2; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--files N] [--size BYTES] [--largest-entries N]" >&2; exit 2 ;;
  esac
done

qvscan=$build/tools/qv-scan
if [ ! -x "$qvscan" ]; then
  echo "no $qvscan: build first (make build)" >&2
  exit 1
fi
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The value of "key: value" (or "key value") lines.
value() { awk -v key="$1" '$1 == key":" || $1 == key { print $2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f\n", a / b; else print "n/a" }'; }
# Wall-clock seconds of a command, its output to $work/output.
timed() {
  local start end
  start=$(date +%s.%N)
  "$@" > "$work/output" 2> /dev/null || true
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }'
}
# Groups and files of fdupes-style output: paths, a blank line after each group.
fdupes_groups() { awk 'NF == 0 { if (n) g++; n = 0; next } { n++; f++ } END { if (n) g++; print g + 0, f + 0 }' "$1"; }

# --- Duplicates --------------------------------------------------------------

tree=$out/duplicates-$files-$size
if [ ! -d "$tree" ]; then
  echo "building $tree" >&2
  python3 "$here/make-duplicates-tree.py" "$tree" --files "$files" --size "$size" >&2
fi
expected_groups=$(value groups < "$tree.expected")
expected_files=$(value files < "$tree.expected")
database=$out/duplicates-$files-$size.sqlite
if [ ! -f "$database" ]; then
  "$qvscan" --db "$database" "$tree" > /dev/null
fi
# Warm: every file in the page cache, as for the tools that follow.
find "$tree" -type f -exec cat {} + > /dev/null

have_jdupes=0; command -v jdupes > /dev/null && have_jdupes=1
have_rmlint=0; command -v rmlint > /dev/null && have_rmlint=1
: > "$work/ours"; : > "$work/jdupes"; : > "$work/rmlint"
for run in $(seq "$runs"); do
  cp "$database" "$work/scan.sqlite"
  "$qvscan" --duplicates "$work/scan.sqlite" > "$work/figures"
  groups=$(value duplicate_groups < "$work/figures")
  found=$(value duplicate_files < "$work/figures")
  if [ "$groups" != "$expected_groups" ] || [ "$found" != "$expected_files" ]; then
    echo "qv-scan found $groups groups of $found files, expected $expected_groups of $expected_files" >&2
    exit 1
  fi
  value duplicate_seconds < "$work/figures" >> "$work/ours"
  if [ $have_jdupes = 1 ]; then
    timed jdupes -r -q "$tree" >> "$work/jdupes"
    read -r groups found < <(fdupes_groups "$work/output")
    [ "$groups $found" = "$expected_groups $expected_files" ] || { echo "jdupes found $groups groups of $found files" >&2; exit 1; }
  fi
  if [ $have_rmlint = 1 ]; then
    (cd "$work" && timed rmlint -T df -o fdupes:"$work/rmlint.txt" "$tree") >> "$work/rmlint"
    read -r groups found < <(fdupes_groups "$work/rmlint.txt")
    [ "$groups $found" = "$expected_groups $expected_files" ] || { echo "rmlint found $groups groups of $found files" >&2; exit 1; }
  fi
done
"$qvscan" --duplicates "$work/scan.sqlite" > "$work/figures"
stored=$(value duplicate_seconds < "$work/figures")

ours=$(median < "$work/ours")
echo "duplicate_files_scanned: $files"
echo "duplicate_file_size: $size"
echo "duplicate_groups: $expected_groups"
echo "duplicate_files: $expected_files"
echo "duplicate_seconds: $ours"
echo "duplicate_seconds_digests_stored: $stored"
if [ $have_jdupes = 1 ]; then
  jdupes_seconds=$(median < "$work/jdupes")
  echo "jdupes_seconds: $jdupes_seconds"
  echo "duplicate_ratio_to_jdupes: $(ratio "$ours" "$jdupes_seconds")"
else
  echo "jdupes_seconds: not installed"
fi
if [ $have_rmlint = 1 ]; then
  rmlint_seconds=$(median < "$work/rmlint")
  echo "rmlint_seconds: $rmlint_seconds"
  echo "duplicate_ratio_to_rmlint: $(ratio "$ours" "$rmlint_seconds")"
else
  echo "rmlint_seconds: not installed"
fi

# --- Largest files -------------------------------------------------------------

tree=$out/tree-$largest_entries
if [ ! -d "$tree" ]; then
  echo "building $tree" >&2
  python3 "$here/make-tree.py" "$tree" --entries "$largest_entries" >&2
fi
database=$out/tree-$largest_entries.sqlite
if [ ! -f "$database" ]; then
  "$qvscan" --db "$database" "$tree" > /dev/null
fi
: > "$work/largest"
for run in $(seq "$runs"); do
  "$qvscan" --largest "$database" > "$work/figures"
  value largest_seconds < "$work/figures" >> "$work/largest"
done
scanned=$(python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute(
    "SELECT COUNT(*) FROM items WHERE is_directory=0 AND is_virtual=0 AND is_aggregate=0").fetchone()[0])' "$database")
echo "largest_scan_files: $scanned"
echo "largest_files: $(value largest_files < "$work/figures")"
echo "largest_seconds: $(median < "$work/largest")"
