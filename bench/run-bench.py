#!/usr/bin/env python3
"""Times a folder scan by qv-scan against `du -s -x` (and gdu, when it is
installed) on the same trees, warm and cold, and reports qv-scan's peak
memory per node.

    run-bench.py [--entries N] [--flat-entries M] [--runs R] [--cold-runs C]
                 [--no-cold] [--qv-scan PATH]
    run-bench.py --peers [--peer 'NAME=COMMAND']... [--runs R] [--cold-runs C]
                 [--no-cold] [--qv-scan PATH] [--scaling] TREE...
    run-bench.py --scaling [--scaling-entries SMALL,LARGE] [--runs R] [--qv-scan PATH]

Default mode: two trees, made by make-tree.py (same seed, same tree) under
bench/out/ when missing: a branching tree of N entries (default 300,000) and
one folder of M empty files (default 1,000,000); 0 leaves a tree out.

--peers mode: the trees named on the command line, each a path or one of
"generated" (the branching tree of N entries above) and "linux-source" (the
Linux source tree that Debian's linux-source package ships, extracted under
bench/out/ when missing). Beside `du -s -x`, any command given with --peer
is timed too, the tree's path taking the place of "{}" (appended when there
is none); the table then gives qv-scan's time as a share of each peer's.
gdu runs beside du as `gdu -n -p -x TREE` whenever it is on the PATH.

--scaling times how the walk grows with the tree: two trees made the same
way, each a branching tree (make-tree.py) beside one flat folder holding a
fifth as many files again, of 1,200,000 and 6,000,000 entries in all by
default (under bench/out/ when missing: the larger takes a while to make
and about 15 GB). Both are
timed warm, alternating, by every tool, and the ratio of the larger's time
to the smaller's is printed for each (a walk that grows in proportion to
the tree gives 5.0).

--realtime runs every timed command at real-time priority (as root), so
that other work on a busy machine does not preempt it.

Warm: every tool runs once to fill the caches, then R times in turn; the
medians are compared. Cold (as root, when /proc/sys/vm/drop_caches can be
written): before each of C runs of each tool the dirty pages are synced and
every cache is dropped. For qv-scan the figure is its walk plus its sort
(walk_seconds + sort_seconds); its process start-up and the printing are
left out, as du's tree is never built. Memory per node is qv-scan's peak
resident size above that of a scan of a folder of a few files, divided by
the nodes of the finished tree. Timings depend on what else the machine runs: the load
average is printed before and after.
"""
import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tarfile
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
OUT = os.path.join(HERE, "out")
DROP_CACHES = "/proc/sys/vm/drop_caches"
QV = "qv-scan"


# A prefix for every timed command: real-time priority with --realtime.
PRIORITY = []


def timed(command):
    command = PRIORITY + command
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def qv_scan(binary, path):
    output = subprocess.run(PRIORITY + [binary, path], capture_output=True, text=True, check=True).stdout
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


def load_average():
    with open("/proc/loadavg") as stream:
        return " ".join(stream.read().split()[:3])


def make_tree(path, entries, flat):
    if os.path.exists(path):
        return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    command = [sys.executable, os.path.join(HERE, "make-tree.py"), path, "--entries", str(entries)]
    subprocess.run(command + (["--flat"] if flat else []), check=True)


def linux_source_tree():
    """The tree of the newest Linux source archive in /usr/src, extracted
    under bench/out/ on first use."""
    archives = sorted(glob.glob("/usr/src/linux-source-*.tar.*"))
    if not archives:
        sys.exit("no /usr/src/linux-source-*.tar.*: install Debian's linux-source package")
    archive = archives[-1]
    name = os.path.basename(archive).split(".tar")[0]
    tree = os.path.join(OUT, name)
    if not os.path.exists(tree):
        os.makedirs(OUT, exist_ok=True)
        print(f"extracting {archive} into {OUT}...", file=sys.stderr)
        partial = tempfile.mkdtemp(dir=OUT)
        with tarfile.open(archive) as stream:
            stream.extractall(partial)
        os.rename(os.path.join(partial, name), tree)
        os.rmdir(partial)
    return tree


GDU = "gdu -n -p -x"


def peer_commands(tree, named):
    peers = {"du -s -x": ["du", "-s", "-x", tree]}
    if shutil.which("gdu"):
        peers[GDU] = ["gdu", "-n", "-p", "-x", tree]
    for entry in named:
        name, _, command = entry.partition("=")
        words = command.split() if command else name.split()
        words = [word.replace("{}", tree) for word in words]
        if "{}" not in command:
            words.append(tree)
        peers[name] = words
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
    warm[QV] = statistics.median(scan_seconds(s) for s in scans)
    return warm, scans


def measure_cold(binary, tree, peers, runs):
    times = {name: [] for name in [QV, *peers]}
    for _ in range(runs):
        drop_caches()
        times[QV].append(scan_seconds(qv_scan(binary, tree)))
        for name, command in peers.items():
            drop_caches()
            times[name].append(timed(command))
    return {name: statistics.median(values) for name, values in times.items()}


def bytes_per_node(scans, baseline_kb):
    nodes = int(scans[-1]["nodes"])
    peak_kb = statistics.median(int(s["peak_rss_kb"]) for s in scans)
    return peak_kb, (peak_kb - baseline_kb) * 1024 / nodes


def report(tree, scans, warm, cold, baseline_kb):
    peak_kb, per_node = bytes_per_node(scans, baseline_kb)
    walk = statistics.median(float(s["walk_seconds"]) for s in scans)
    sort = statistics.median(float(s["sort_seconds"]) for s in scans)
    print(f"tree: {tree}")
    print(f"items: {scans[-1]['items']}  nodes: {scans[-1]['nodes']}  root_size: {scans[-1]['root_size']}")
    print(f"{'':12}{'warm s':>10}{'cold s':>10}")
    for name in warm:
        cold_text = f"{cold[name]:10.3f}" if cold else f"{'-':>10}"
        print(f"{name:12}{warm[name]:10.3f}{cold_text}")
    print(f"qv-scan warm: walk {walk:.3f} s + sort {sort:.3f} s")
    for peer in [name for name in warm if name != QV]:
        ratios = f"warm {warm[QV] / warm[peer]:.2f}"
        if cold:
            ratios += f", cold {cold[QV] / cold[peer]:.2f}"
        print(f"qv-scan / {peer}: {ratios}")
    print(f"peak memory: {peak_kb} kB, baseline {baseline_kb} kB, {per_node:.1f} bytes per node")
    print()


def peers_table(rows, peer_names):
    """The issue-style table: one line per tree and mode."""
    header = ["tree", "mode", QV, *peer_names, *[f"qv/{name}" for name in peer_names]]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for tree, mode, figures in rows:
        cells = [tree, mode, f"{figures[QV]:.3f} s"]
        cells += [f"{figures[name]:.3f} s" for name in peer_names]
        cells += [f"{figures[QV] / figures[name]:.2f}" for name in peer_names]
        print("| " + " | ".join(cells) + " |")


def baseline_memory(binary):
    """qv-scan's peak memory for a folder of a few files: what every scan
    costs whatever its size. The names need the system's collation rules
    to be ordered, so the code and data of those rules count here, as they
    do in every real tree that holds a name outside ASCII."""
    with tempfile.TemporaryDirectory() as folder:
        for index in range(12):
            with open(os.path.join(folder, f"R\u00e9sum\u00e9 {index}.txt"), "w") as stream:
                stream.write("x")
        return min(int(qv_scan(binary, folder)["peak_rss_kb"]) for _ in range(3))


def run_default(args, cold_runs):
    trees = []
    if args.entries:
        trees.append((os.path.join(OUT, f"tree-{args.entries}"), args.entries, False))
    if args.flat_entries:
        trees.append((os.path.join(OUT, f"flat-{args.flat_entries}"), args.flat_entries, True))
    baseline_kb = baseline_memory(args.qv_scan)
    for tree, entries, flat in trees:
        make_tree(tree, entries, flat)
        peers = peer_commands(tree, [])
        warm, scans = measure_warm(args.qv_scan, tree, peers, args.runs)
        cold = measure_cold(args.qv_scan, tree, peers, cold_runs) if cold_runs else None
        report(tree, scans, warm, cold, baseline_kb)


def resolve_tree(name, entries):
    if name == "generated":
        tree = os.path.join(OUT, f"tree-{entries}")
        make_tree(tree, entries, False)
        return tree
    if name == "linux-source":
        return linux_source_tree()
    return os.path.abspath(name)


def run_peers(args, cold_runs):
    if not args.trees:
        sys.exit("--peers needs at least one TREE")
    if not shutil.which("gdu"):
        print("gdu is not installed (tools/install-deps.sh installs it): timed against du alone\n")
    baseline_kb = baseline_memory(args.qv_scan)
    rows = []
    peer_names = None
    for name in args.trees:
        tree = resolve_tree(name, args.entries)
        peers = peer_commands(tree, args.peer)
        peer_names = list(peers)
        warm, scans = measure_warm(args.qv_scan, tree, peers, args.runs)
        cold = measure_cold(args.qv_scan, tree, peers, cold_runs) if cold_runs else None
        report(tree, scans, warm, cold, baseline_kb)
        label = f"{name} ({scans[-1]['nodes']} nodes)"
        rows.append((label, f"warm, {args.runs} runs", warm))
        if cold:
            rows.append((label, f"cold, {cold_runs} runs", cold))
    peers_table(rows, peer_names)


def scaling_tree(total):
    """A folder holding `tree` (make-tree.py's branching tree) and `flat`
    (one folder of files, a sixth of the entries), made under bench/out/
    when missing."""
    flat = total // 6
    folder = os.path.join(OUT, f"scaling-{total}")
    make_tree(os.path.join(folder, "tree"), total - flat, False)
    make_tree(os.path.join(folder, "flat"), flat, True)
    return folder


def run_scaling(args):
    """Warm times of every tool on the two sizes, and how they grow."""
    baseline_kb = baseline_memory(args.qv_scan)
    sizes = [int(size) for size in args.scaling_entries.split(",")]
    if len(sizes) != 2:
        sys.exit("--scaling-entries takes two sizes, SMALL,LARGE")
    trees = [scaling_tree(total) for total in sizes]
    results = []
    for tree in trees:
        peers = peer_commands(tree, args.peer)
        warm, scans = measure_warm(args.qv_scan, tree, peers, args.runs)
        report(tree, scans, warm, None, baseline_kb)
        results.append((warm, scans))
    (small, small_scans), (large, large_scans) = results
    nodes = int(large_scans[-1]["nodes"]) / int(small_scans[-1]["nodes"])
    print(f"scaling {sizes[0]:,} -> {sizes[1]:,} entries (nodes x{nodes:.2f}), warm, "
          f"{args.runs} runs:")
    for name in small:
        print(f"  {name:14} {small[name]:8.3f} s -> {large[name]:8.3f} s   x{large[name] / small[name]:.2f}")
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--entries", type=int, default=300000)
    parser.add_argument("--flat-entries", type=int, default=1000000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cold-runs", type=int, default=3)
    parser.add_argument("--no-cold", action="store_true")
    parser.add_argument("--qv-scan", default=os.path.join(ROOT, "build", "tools", "qv-scan"))
    parser.add_argument("--peers", action="store_true", help="time the TREEs against du and the --peer commands")
    parser.add_argument("--peer", action="append", default=[], metavar="NAME=COMMAND",
                        help="another command to time on each tree ({} stands for the tree)")
    parser.add_argument("--scaling", action="store_true",
                        help="time the walk on two trees made the same way (see --scaling-entries)")
    parser.add_argument("--scaling-entries", default="1200000,6000000", metavar="SMALL,LARGE",
                        help="the entries of the scaling check's two trees")
    parser.add_argument("--realtime", action="store_true",
                        help="run every timed command at real-time priority (root): on a machine busy with other "
                             "work the figures come closer to a quiet machine's")
    parser.add_argument("trees", nargs="*", metavar="TREE")
    args = parser.parse_args()
    if args.realtime:
        if os.geteuid() != 0:
            sys.exit("--realtime needs root")
        PRIORITY.extend(["chrt", "--fifo", "20"])
    if not os.access(args.qv_scan, os.X_OK):
        sys.exit(f"{args.qv_scan} is missing: build first (make build)")
    if args.trees and not args.peers:
        sys.exit("TREE arguments need --peers")
    cold_runs = 0 if args.no_cold else args.cold_runs
    if cold_runs and not can_drop_caches():
        print("cold runs need root (to drop the caches): warm figures only\n")
        cold_runs = 0
    priority = ", real-time priority" if args.realtime else ""
    print(f"runs: {args.runs} warm, {cold_runs} cold (medians){priority}; load average {load_average()}\n")
    if args.peers:
        run_peers(args, cold_runs)
    if args.scaling:
        run_scaling(args)
    if not args.peers and not args.scaling:
        run_default(args, cold_runs)
    print(f"\nload average at the end: {load_average()}")


if __name__ == "__main__":
    main()
