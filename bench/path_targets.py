#!/usr/bin/env python3
"""Times dijkstra_path against astar_path without a heuristic (a plain search that stops at its
target) on zub.Graph, to a nearby and to the farthest target, the copy into the adjacency graph
included: what a user's path query costs beyond its search.

Usage: make build, then PYTHONPATH=python /usr/bin/python3 bench/path_targets.py [nodes] [edges]

The graph (default 100,000 nodes, 1,000,000 relationships from the splitmix64 stream of
bench/random_digraph.py, weights in [0, 1)) is made with the bulk calls. The nearby target is the
first node a search from node 0 settles whose shortest path takes five relationships; the farthest
is the last it settles. The two calls alternate, nine times each; the table gives the minimum and
the median wall time of each and the ratios of those.
"""

import heapq
import statistics
import sys
import time

import zub
from random_digraph import splitmix64


def build(nodes, count):
    """The graph, its node ids by index, and each index's out-relationships (target, weight)."""
    rng = splitmix64(3)
    g = zub.Graph()
    ids = g.bulk_create_nodes([(["N"], {})] * nodes)
    out = [[] for _ in range(nodes)]
    rels = []
    for _ in range(count):
        u, v = next(rng) % nodes, next(rng) % nodes
        w = (next(rng) >> 11) * 2.0**-53
        out[u].append((v, w))
        rels.append((ids[u], ids[v], "E", {"weight": w}))
    g.bulk_create_relationships(rels)
    return g, ids, out


def settle_order(out, source):
    """The indexes in the order a search from `source` settles them, each with its path's length."""
    dist, steps, done, order = {source: 0.0}, {source: 0}, set(), []
    heap = [(0.0, source)]
    while heap:
        d, u = heapq.heappop(heap)
        if u in done:
            continue
        done.add(u)
        order.append((u, steps[u]))
        for v, w in out[u]:
            if v not in dist or d + w < dist[v]:
                dist[v], steps[v] = d + w, steps[u] + 1
                heapq.heappush(heap, (d + w, v))
    return order


def wall_ms(fn):
    t = time.perf_counter()
    result = fn()
    return (time.perf_counter() - t) * 1000, result


def main():
    nodes = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    g, ids, out = build(nodes, count)
    order = settle_order(out, 0)
    near = next(u for u, steps in order if steps == 5)
    targets = {"nearby": near, "farthest": order[-1][0]}
    source = ids[0]
    print(f"{'target':10} {'astar min':>10} {'median':>8} {'dijkstra min':>13} {'median':>8} "
          f"{'ratio min':>10} {'median':>8}")
    for name, t in targets.items():
        astar, dijkstra = [], []
        for _ in range(9):
            a, path_a = wall_ms(lambda: g.astar_path(source, ids[t]))
            d, path_d = wall_ms(lambda: g.dijkstra_path(source, ids[t]))
            assert path_a[0] == path_d[0], (path_a, path_d)
            astar.append(a)
            dijkstra.append(d)
        am, dm = statistics.median(astar), statistics.median(dijkstra)
        print(f"{name:10} {min(astar):10.2f} {am:8.2f} {min(dijkstra):13.2f} {dm:8.2f} "
              f"{min(dijkstra) / min(astar):10.2f} {dm / am:8.2f}")


if __name__ == "__main__":
    main()
