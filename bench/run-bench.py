#!/usr/bin/env python3
"""Times a folder scan by qv-scan against du -s, gdu -n and ncdu -o on the
same trees, warm and cold, and reports qv-scan's peak memory per node.

    run-bench.py [--entries N] [--flat-entries M] [--runs R] [--cold-runs C]
                 [--no-cold] [--qv-scan PATH]

Two trees, made by make-tree.py (same seed, same tree) under bench/out/
when missing: a branching tree of N entries (default 300,000) and one
folder of M empty files (default 1,000,000); 0 leaves a tree out.

Warm: every tool runs once to fill the caches, then R times in turn; the
medians are compared. Cold (as root, when /proc/sys/vm/drop_caches can be
written): before each of C runs of each tool the dirty pages are synced and
every cache is dropped. For qv-scan the figure is its walk plus its sort
(walk_seconds + sort_seconds); its process start-up and the printing are
left out, as du's tree is never built. Memory per node is qv-scan's peak
resident size above that of a scan of an empty folder, divided by the nodes
of the finished tree. gdu and ncdu are timed where installed
(tools/install-deps.sh installs them).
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
DROP_CACHES = "/proc/sys/vm/drop_caches"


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


def scan_seconds(figures):
    return float(figures["walk_seconds"]) + float(figures["sort_seconds"])


def can_drop_caches():
    return os.geteuid() == 0 and os.access(DROP_CACHES, os.W_OK)


def drop_caches():
    os.sync()
    with open(DROP_CACHES, "w") as control:
        control.write("3\n")


def make_tree(path, entries, flat):
    if os.path.exists(path):
        return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    command = [sys.executable, os.path.join(HERE, "make-tree.py"), path, "--entries", str(entries)]
    subprocess.run(command + (["--flat"] if flat else []), check=True)


def peers_for(tree):
    peers = {"du -s": ["du", "-s", tree]}
    if shutil.which("gdu"):
        peers["gdu -n"] = ["gdu", "-n", "-p", "-s", tree]
    if shutil.which("ncdu"):
        peers["ncdu -o"] = ["ncdu", "-0", "-o", "/dev/null", tree]
    return peers


def measure_warm(binary, tree, peers, runs):
    # Warm the caches, then alternate the tools so that load from elsewhere
    # falls on all of them alike.
    for command in peers.values():
        timed(command)
    qv_scan(binary, tree)
    times = {name: [] for name in peers}
    scans = []
    for _ in range(runs):
        for name, command in peers.items():
            times[name].append(timed(command))
        scans.append(qv_scan(binary, tree))
    warm = {name: statistics.median(values) for name, values in times.items()}
    warm["qv-scan"] = statistics.median(scan_seconds(s) for s in scans)
    return warm, scans


def measure_cold(binary, tree, peers, runs):
    times = {name: [] for name in ["qv-scan", *peers]}
    for _ in range(runs):
        drop_caches()
        times["qv-scan"].append(scan_seconds(qv_scan(binary, tree)))
        for name, command in peers.items():
            drop_caches()
            times[name].append(timed(command))
    return {name: statistics.median(values) for name, values in times.items()}


def report(tree, scans, warm, cold, baseline_kb):
    nodes = int(scans[-1]["nodes"])
    peak_kb = statistics.median(int(s["peak_rss_kb"]) for s in scans)
    walk = statistics.median(float(s["walk_seconds"]) for s in scans)
    sort = statistics.median(float(s["sort_seconds"]) for s in scans)
    print(f"tree: {tree}")
    print(f"items: {scans[-1]['items']}  nodes: {nodes}  root_size: {scans[-1]['root_size']}")
    print(f"{'':12}{'warm s':>10}{'cold s':>10}")
    for name in warm:
        cold_text = f"{cold[name]:10.3f}" if cold else f"{'-':>10}"
        print(f"{name:12}{warm[name]:10.3f}{cold_text}")
    print(f"qv-scan warm: walk {walk:.3f} s + sort {sort:.3f} s")
    for peer in [name for name in warm if name != "qv-scan"]:
        ratios = f"warm {warm['qv-scan'] / warm[peer]:.2f}"
        if cold:
            ratios += f", cold {cold['qv-scan'] / cold[peer]:.2f}"
        print(f"qv-scan / {peer}: {ratios}")
    print(f"peak memory: {peak_kb} kB, baseline {baseline_kb} kB, "
          f"{(peak_kb - baseline_kb) * 1024 / nodes:.1f} bytes per node")
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--entries", type=int, default=300000)
    parser.add_argument("--flat-entries", type=int, default=1000000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cold-runs", type=int, default=3)
    parser.add_argument("--no-cold", action="store_true")
    parser.add_argument("--qv-scan", default=os.path.join(ROOT, "build", "tools", "qv-scan"))
    args = parser.parse_args()
    if not os.access(args.qv_scan, os.X_OK):
        sys.exit(f"{args.qv_scan} is missing: build first (make build)")
    cold_runs = 0 if args.no_cold else args.cold_runs
    if cold_runs and not can_drop_caches():
        print("cold runs need root (to drop the caches): warm figures only\n")
        cold_runs = 0

    trees = []
    if args.entries:
        trees.append((os.path.join(HERE, "out", f"tree-{args.entries}"), args.entries, False))
    if args.flat_entries:
        trees.append((os.path.join(HERE, "out", f"flat-{args.flat_entries}"), args.flat_entries, True))
    with tempfile.TemporaryDirectory() as empty:
        baseline_kb = min(int(qv_scan(args.qv_scan, empty)["peak_rss_kb"]) for _ in range(3))
    print(f"runs: {args.runs} warm, {cold_runs} cold (medians)\n")
    for tree, entries, flat in trees:
        make_tree(tree, entries, flat)
        peers = peers_for(tree)
        warm, scans = measure_warm(args.qv_scan, tree, peers, args.runs)
        cold = measure_cold(args.qv_scan, tree, peers, cold_runs) if cold_runs else None
        report(tree, scans, warm, cold, baseline_kb)


if __name__ == "__main__":
    main()
