#!/usr/bin/env python3
"""Times a folder scan by qv-scan against du -s (and gdu -n, ncdu -o where
installed) on the same warm tree, and reports the peak memory per node.

    run-bench.py [--entries N] [--tree DIR] [--runs R] [--qv-scan PATH]

The tree is made by make-tree.py (same seed, same tree) when DIR does not
exist yet; the default of 100,000 entries is a quick run, --entries 1000000
the full size. Every tool runs once to warm the caches, then R times in
turn; the medians are compared. For qv-scan the figure is its walk plus
its sort (walk_seconds + sort_seconds); its process start-up and the
printing are left out, as du's tree is never built. Memory per node is
qv-scan's peak resident size above that of a scan of an empty folder,
divided by the nodes of the finished tree.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def qv_scan(binary, path):
    output = subprocess.run([binary, path], capture_output=True, text=True, check=True).stdout
    figures = {}
    for line in output.splitlines():
        key, _, value = line.partition(": ")
        figures[key] = value
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--entries", type=int, default=100000)
    parser.add_argument("--tree")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--qv-scan", default=os.path.join(ROOT, "build", "tools", "qv-scan"))
    args = parser.parse_args()
    tree = args.tree or os.path.join(HERE, "out", f"tree-{args.entries}")
    if not os.path.exists(tree):
        os.makedirs(os.path.dirname(tree), exist_ok=True)
        subprocess.run([sys.executable, os.path.join(HERE, "make-tree.py"), tree, "--entries", str(args.entries)],
                       check=True)
    if not os.access(args.qv_scan, os.X_OK):
        sys.exit(f"{args.qv_scan} is missing: build first (make build)")

    peers = {"du -s": ["du", "-s", tree]}
    if shutil.which("gdu"):
        peers["gdu -n"] = ["gdu", "-n", "-p", "-s", tree]
    if shutil.which("ncdu"):
        peers["ncdu -o"] = ["ncdu", "-0", "-o", "/dev/null", tree]

    # Warm the caches, then alternate the tools so that load from elsewhere
    # falls on all of them alike.
    for command in peers.values():
        timed(command)
    qv_scan(args.qv_scan, tree)
    times = {name: [] for name in peers}
    scans = []
    for _ in range(args.runs):
        for name, command in peers.items():
            times[name].append(timed(command))
        scans.append(qv_scan(args.qv_scan, tree))
    with tempfile.TemporaryDirectory() as empty:
        baseline_kb = min(int(qv_scan(args.qv_scan, empty)["peak_rss_kb"]) for _ in range(3))

    walk_sort = [float(s["walk_seconds"]) + float(s["sort_seconds"]) for s in scans]
    walk = statistics.median(float(s["walk_seconds"]) for s in scans)
    sort = statistics.median(float(s["sort_seconds"]) for s in scans)
    qv = statistics.median(walk_sort)
    du = statistics.median(times["du -s"])
    nodes = int(scans[-1]["nodes"])
    peak_kb = statistics.median(int(s["peak_rss_kb"]) for s in scans)

    print(f"tree: {tree}")
    print(f"items: {scans[-1]['items']}  nodes: {nodes}  root_size: {scans[-1]['root_size']}")
    print(f"runs: {args.runs} (medians)")
    print(f"qv-scan walk+sort: {qv:.3f} s (walk {walk:.3f} s, sort {sort:.3f} s)  ratio to du: {qv / du:.2f}")
    for name in peers:
        median = statistics.median(times[name])
        print(f"{name}: {median:.3f} s  ratio to du: {median / du:.2f}")
    print(f"peak memory: {peak_kb} kB, baseline {baseline_kb} kB, "
          f"{(peak_kb - baseline_kb) * 1024 / nodes:.1f} bytes per node")


if __name__ == "__main__":
    main()
