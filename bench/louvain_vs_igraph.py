#!/usr/bin/env python3
"""Times our Louvain against python-igraph's multilevel method on the same generated graph.

Usage: make bench (builds build-bench/), then
    /usr/bin/python3 bench/louvain_vs_igraph.py [path/to/bench_adjacency_communities]

Both sides build the same graphs from the same splitmix64 stream: 100,000 nodes with 1,000,000
edges, and 10,000 nodes with 100,000 edges (igraph's multilevel time grows faster than linearly
with size here, so the smaller graph gives a fairer second figure). igraph's multilevel method
takes undirected graphs only, so it runs on the same edges with directions dropped (the
conversion is not timed); ours runs on the directed graph and optimises the directed modularity.
Both are timed in process CPU time (best of igraph's runs, median of ours; igraph runs once on
the large graph, which takes minutes). Prints ours / igraph (below 1 means we are faster) and,
for quality, the directed modularity of each side's partition.
"""

import json
import os
import subprocess
import sys
import time

import igraph
from random_digraph import random_digraph


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        root, "build-bench", "bench_adjacency_communities")
    out = subprocess.run(
        [binary, "--benchmark_format=json", "--benchmark_repetitions=3",
         "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    ours = {b["run_name"]: b for b in json.loads(out)["benchmarks"]
            if b.get("aggregate_name") == "median"}
    print(f"{'algorithm':26} {'ours ms':>10} {'igraph ms':>10} {'ratio':>7} "
          f"{'ours Q':>8} {'igraph Q':>8}")
    for name, nodes, edges in (("BM_Louvain", 100000, 1000000),
                               ("BM_LouvainSmall", 10000, 100000)):
        directed = random_digraph(nodes, edges, 1)
        undirected = directed.as_undirected(mode="each")
        best, membership = float("inf"), None
        for _ in range(3 if nodes < 100000 else 1):
            start = time.process_time()
            clustering = undirected.community_multilevel()
            best = min(best, time.process_time() - start)
            membership = clustering.membership
        igraph_ms = best * 1000.0
        igraph_q = directed.modularity(membership, directed=True)
        mine = ours[name]
        label = f"Louvain {nodes}/{edges}"
        print(f"{label:26} {mine['cpu_time']:10.2f} {igraph_ms:10.2f} "
              f"{mine['cpu_time'] / igraph_ms:7.2f} {mine['modularity']:8.4f} {igraph_q:8.4f}")


if __name__ == "__main__":
    main()
