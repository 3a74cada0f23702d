#!/usr/bin/env python3
"""Times our native algorithms against python-igraph on the same generated graphs.

Usage: make bench (builds build-bench/), then
    /usr/bin/python3 bench/adjacency_vs_igraph.py [path/to/bench_adjacency_algorithms]

Both sides build the same graphs from the same splitmix64 stream: 100,000 nodes and 1,000,000
weighted edges (PageRank, weak and strong components, single-source Dijkstra), and 5,000 nodes
with 50,000 edges (betweenness). Prints ours / igraph per algorithm (below 1 means we are faster).
Both sides are timed in process CPU time (best of igraph's runs, median of ours), so a build
machine busy with other jobs skews the figures less than wall-clock time would.
"""

import json
import os
import subprocess
import sys
import time

# Our algorithms run on one thread; keep igraph's OpenMP parts on one too, or its idle worker
# threads spinning on a busy machine are counted as its CPU time.
os.environ["OMP_NUM_THREADS"] = "1"

import igraph  # noqa: E402
from random_digraph import random_digraph  # noqa: E402


def best_time(fn, repeat):
    best = float("inf")
    for _ in range(repeat):
        start = time.process_time()
        fn()
        best = min(best, time.process_time() - start)
    return best * 1000.0


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        root, "build-bench", "bench_adjacency_algorithms")
    large = random_digraph(100000, 1000000, 1)
    sample = random_digraph(5000, 50000, 2)
    igraph_ms = {
        "BM_PageRank": best_time(lambda: large.pagerank(damping=0.85), 5),
        "BM_BetweennessSample": best_time(lambda: sample.betweenness(directed=True), 3),
        "BM_WeakComponents": best_time(lambda: large.connected_components(mode="weak"), 5),
        "BM_StrongComponents": best_time(lambda: large.connected_components(mode="strong"), 5),
        "BM_DijkstraSingleSource": best_time(
            lambda: large.distances(source=[0], weights="weight", mode="out"), 5),
    }
    out = subprocess.run(
        [binary, "--benchmark_format=json", "--benchmark_repetitions=5",
         "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    ours_ms = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            ours_ms[b["run_name"]] = b["cpu_time"]  # reported in milliseconds
    print(f"{'algorithm':26} {'ours ms':>10} {'igraph ms':>10} {'ratio':>7}")
    for name, theirs in igraph_ms.items():
        ours = ours_ms[name]
        print(f"{name[3:]:26} {ours:10.2f} {theirs:10.2f} {ours / theirs:7.2f}")


if __name__ == "__main__":
    main()
