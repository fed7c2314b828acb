#!/usr/bin/env bash
# Times saving a finished scan as a scan database and reading it back,
# against `du -s` of the same warm tree, with the estimate of the file's
# size a save makes first (its time and how far above the file it is), and
# checks the targets:
#   writing                          at most 1.0 x du -s
#   peak resident size while writing at most 2 x the scan's own
#   loading every folder lazily      at most 2 x du -s
#   opening the file and its root    under 1% of the full load
#
#   bench/scan-store-bench.sh [BUILD_DIR] [TREE]
#
# Without TREE a reproducible tree of about 340,000 entries (at least
# 300,000 files) is generated with bench/make-tree.py in a temporary folder
# and removed afterwards. Every figure is the best of three runs.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
tree=${2:-}
qvscan="$build/tools/qv-scan"
[ -x "$qvscan" ] || { echo "no $qvscan: build first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "$tree" ]; then
    tree="$work/tree"
    echo "generating the tree..." >&2
    python3 "$here/make-tree.py" "$tree" --entries 340000 >&2
fi
files=$(find "$tree" -xdev -type f | wc -l)
echo "tree: $tree ($files files)"
[ "$files" -ge 300000 ] || echo "warning: fewer than 300,000 files" >&2

now() { date +%s.%N; }
best() { sort -g | head -n 1; }
field() { sed -n "s/^$1: //p"; }

# Warm the tree, then time du -s.
du -s "$tree" >/dev/null; du -s "$tree" >/dev/null
du_seconds=$(for i in 1 2 3; do
    start=$(now); du -s "$tree" >/dev/null; end=$(now)
    echo "$end - $start" | bc -l
done | best)

database="$work/scan.sqlite"
write_runs=(); estimate_runs=(); rss_ratios=()
for i in 1 2 3; do
    rm -f "$database"
    "$qvscan" --db "$database" "$tree" >"$work/write.txt"
    write_runs+=("$(field write_seconds <"$work/write.txt")")
    estimate_runs+=("$(field estimate_seconds <"$work/write.txt")")
    rss_ratios+=("$(echo "scale=3; $(field write_peak_rss_kb <"$work/write.txt") / $(field peak_rss_kb <"$work/write.txt")" | bc -l)")
done
write_seconds=$(printf '%s\n' "${write_runs[@]}" | best)
estimate_seconds=$(printf '%s\n' "${estimate_runs[@]}" | best)
rss_ratio=$(printf '%s\n' "${rss_ratios[@]}" | best)
scan_rss=$(field peak_rss_kb <"$work/write.txt")
write_rss=$(field write_peak_rss_kb <"$work/write.txt")
db_bytes=$(field db_bytes <"$work/write.txt")
estimated_db_bytes=$(field estimated_db_bytes <"$work/write.txt")
nodes_written=$(field nodes <"$work/write.txt")

open_runs=(); load_runs=()
for i in 1 2 3; do
    "$qvscan" --load "$database" >"$work/load.txt"
    open_runs+=("$(field open_seconds <"$work/load.txt")")
    load_runs+=("$(field load_seconds <"$work/load.txt")")
done
open_seconds=$(printf '%s\n' "${open_runs[@]}" | best)
load_seconds=$(printf '%s\n' "${load_runs[@]}" | best)
nodes_loaded=$(field nodes <"$work/load.txt")
load_rss=$(field peak_rss_kb <"$work/load.txt")

ratio() { echo "scale=3; $1 / $2" | bc -l; }
verdict() { if [ "$(echo "$1 <= $2" | bc -l)" = 1 ]; then echo "met"; else echo "MISSED"; fi; }
write_ratio=$(ratio "$write_seconds" "$du_seconds")
load_ratio=$(ratio "$load_seconds" "$du_seconds")
open_percent=$(echo "scale=3; 100 * $open_seconds / $load_seconds" | bc -l)

echo "du_seconds: $du_seconds"
echo "nodes: $nodes_written written, $nodes_loaded loaded"
echo "db_bytes: $db_bytes (estimated $estimated_db_bytes before writing: $(ratio "$estimated_db_bytes" "$db_bytes") x)"
echo "estimate_seconds: $estimate_seconds ($(ratio "$estimate_seconds" "$write_seconds") x the write)"
echo "write_seconds: $write_seconds ($write_ratio x du; target 1.0: $(verdict "$write_ratio" 1.0))"
echo "write_peak_rss_kb: $write_rss (scan alone $scan_rss: $rss_ratio x; target 2: $(verdict "$rss_ratio" 2))"
echo "load_seconds: $load_seconds ($load_ratio x du; target 2: $(verdict "$load_ratio" 2))"
echo "open_seconds: $open_seconds ($open_percent% of the load; target under 1: $(verdict "$open_percent" 0.999))"
echo "load_peak_rss_kb: $load_rss"
[ "$nodes_written" = "$nodes_loaded" ] || { echo "the loaded tree differs in size" >&2; exit 1; }
