#!/usr/bin/env python3
"""Times algorithm methods of zub.NetworKitGraph (run on the store's own graph, no copy) against
python-igraph on the same edges, in the same run, and measures the memory per node and per
relationship of NetworKitGraph against Graph.

Usage: make build, then PYTHONPATH=python /usr/bin/python3 bench/networkit_vs_igraph.py [nodes] [edges]

The graph (default 100,000 nodes, 1,000,000 relationships from the same splitmix64 stream as
bench/algorithms_vs_igraph.py) is created with create_node / create_relationship; igraph's graph
is built outside the timing. NetworKitGraph reads no weights (every relationship costs 1), so
igraph's Dijkstra gets weight 1.0 on every edge. Each figure is the median of five runs in process
CPU time.
"""

import gc
import os
import subprocess
import sys
import time

import zub
from algorithms_vs_igraph import median_ms, random_edges



def pairs(nodes, count):
    """The (u, v) pairs of the other benchmark's edges, weights dropped."""
    return [(u, v) for u, v, _ in random_edges(nodes, count)]


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def build(cls, nodes, edges):
    g = cls()
    ids = [g.create_node(["N"], {"i": i}) for i in range(nodes)]
    for u, v in edges:
        g.create_relationship(ids[u], ids[v], "E", {"w": 1})
    return g, ids


def memory(cls, nodes, edges):
    """Bytes per node (nodes alone) and per relationship (the rest), from the growth of RSS."""
    gc.collect()
    base = rss_bytes()
    g = cls()
    ids = [g.create_node(["N"], {"i": i}) for i in range(nodes)]
    after_nodes = rss_bytes()
    for u, v in edges:
        g.create_relationship(ids[u], ids[v], "E", {"w": 1})
    after_edges = rss_bytes()
    del ids
    return (after_nodes - base) / nodes, (after_edges - after_nodes) / len(edges), g


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--memory":
        # One class per process, so freed memory of another store is not counted as reused.
        cls = getattr(zub, sys.argv[2])
        nodes, m = int(sys.argv[3]), int(sys.argv[4])
        per_node, per_rel, _ = memory(cls, nodes, pairs(nodes, m))
        print(f"{cls.__name__:16} {per_node:8.1f} bytes/node {per_rel:8.1f} bytes/relationship")
        return
    nodes = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
    m = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    edges = pairs(nodes, m)
    g, ids = build(zub.NetworKitGraph, nodes, edges)
    # A node nothing reaches: a search towards it settles every node the source reaches.
    unreached = g.create_node(["Unreached"])
    source = ids[0]
    ours = {
        "pagerank": lambda: g.pagerank(),
        "connected_components": lambda: g.connected_components(),
        "strongly_connected_components": lambda: g.strongly_connected_components(),
        "dijkstra (single source)": lambda: g.dijkstra_path(source, unreached),
        "bfs (single source)": lambda: g.bfs_path(source, unreached),
    }
    import igraph

    ig = igraph.Graph(n=nodes, edges=edges, directed=True)
    ig.es["weight"] = [1.0] * len(edges)
    theirs = {
        "pagerank": lambda: ig.pagerank(damping=0.85),
        "connected_components": lambda: ig.connected_components(mode="weak"),
        "strongly_connected_components": lambda: ig.connected_components(mode="strong"),
        # Dijkstra with unit costs on both sides.
        "dijkstra (single source)": lambda: ig.distances(source=[0], weights="weight", mode="out"),
        "bfs (single source)": lambda: ig.bfs(0, mode="out"),
    }
    extra = {"pagerank (igraph arpack)": lambda: ig.pagerank(damping=0.85, implementation="arpack")}
    print(f"{'algorithm':32} {'zub ms':>10} {'igraph ms':>10} {'ratio':>7}")
    for name, fn in ours.items():
        a = median_ms(fn)
        if name in theirs:
            b = median_ms(theirs[name])
            print(f"{name:32} {a:10.1f} {b:10.1f} {a / b:7.2f}")
        else:
            print(f"{name:32} {a:10.1f} {'-':>10} {'-':>7}")
    for name, fn in extra.items():
        print(f"{name:32} {'-':>10} {median_ms(fn):10.1f} {'-':>7}")
    for name in ("Graph", "NetworKitGraph"):
        sys.stdout.flush()
        subprocess.run([sys.executable, __file__, "--memory", name, str(nodes), str(m)], check=True)


if __name__ == "__main__":
    main()
