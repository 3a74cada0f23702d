#!/usr/bin/env python3
"""Times algorithm methods of zub.Graph (the copy into the adjacency graph included) against
python-igraph on the same edges, in the same run.

Usage: make build, then PYTHONPATH=python /usr/bin/python3 bench/algorithms_vs_igraph.py [nodes] [edges]

The graph (default 100,000 nodes, 1,000,000 relationships from the splitmix64 stream of
bench/random_digraph.py, weights in [1, 100)) is created through queries; igraph's graph is built
outside the timing. Each figure is the median of five runs in process CPU time (the machine is
shared; wall time would mostly measure the neighbours); zub's wall time is shown beside it, since
a copy of a large store is made on a few threads (their CPU time adds up). The copy's own cost is
shown by
pagerank(max_iter=0), which copies the store, runs no round and returns the 100,000-entry dict;
bench/bench_bridge.cpp times the copy alone in C++.

Single-source Dijkstra: igraph's distances() settles every reachable node, so ours asks for a path
to one extra node that nothing reaches, which makes its search settle every reachable node too.
"""

import statistics
import sys
import time

import zub
from random_digraph import splitmix64


def random_edges(nodes, count, seed=1):
    """(u, v, weight) triples, the same stream as random_digraph()."""
    rng = splitmix64(seed)
    out = []
    for _ in range(count):
        u, v = next(rng) % nodes, next(rng) % nodes
        out.append((u, v, 1.0 + (next(rng) >> 11) * 2.0**-53 * 99.0))
    return out


def median_ms(fn, runs=5):
    """Medians of the process CPU time and of the wall time, in ms."""
    cpu, wall = [], []
    for _ in range(runs):
        t, w = time.process_time(), time.perf_counter()
        fn()
        cpu.append((time.process_time() - t) * 1000)
        wall.append((time.perf_counter() - w) * 1000)
    return statistics.median(cpu), statistics.median(wall)


def build(nodes, edges):
    """Nodes 0..nodes-1 by their property i, then the relationships in batches, all through queries."""
    g = zub.Graph()
    g.execute("UNWIND range(0, $n - 1) AS i CREATE (:N {i: i})", {"n": nodes})
    g.execute("CREATE INDEX ON :N(i)")
    batch = 10000
    for start in range(0, len(edges), batch):
        rows = [{"s": s, "t": t, "w": w} for s, t, w in edges[start:start + batch]]
        g.execute("UNWIND $rows AS row MATCH (a:N {i: row.s}), (b:N {i: row.t}) "
                  "CREATE (a)-[:E {weight: row.w}]->(b)", {"rows": rows})
    ids = {r["i"]: r["id"] for r in g.execute("MATCH (n:N) RETURN n.i AS i, id(n) AS id")}
    unreached = g.execute("CREATE (n:Unreached) RETURN id(n) AS id")[0]["id"]
    return g, ids, unreached


def main():
    nodes = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
    m = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    edges = random_edges(nodes, m)
    t = time.perf_counter()
    g, ids, unreached = build(nodes, edges)
    print(f"built {g!r} through queries in {time.perf_counter() - t:.1f} s")
    source = ids[0]
    ours = {
        "copy (pagerank, 0 rounds)": lambda: g.pagerank(max_iter=0),
        "pagerank": lambda: g.pagerank(),
        "connected_components": lambda: g.connected_components(),
        "strongly_connected_components": lambda: g.strongly_connected_components(),
        "dijkstra (single source)": lambda: g.dijkstra_path(source, unreached),
    }
    import igraph
    ig = igraph.Graph(n=nodes, edges=[(u, v) for u, v, _ in edges], directed=True)
    ig.es["weight"] = [w for *_, w in edges]
    theirs = {
        "pagerank": lambda: ig.pagerank(damping=0.85),
        "connected_components": lambda: ig.connected_components(mode="weak"),
        "strongly_connected_components": lambda: ig.connected_components(mode="strong"),
        "dijkstra (single source)": lambda: ig.distances(source=[0], weights="weight", mode="out"),
    }
    extra = {"pagerank (igraph arpack)": lambda: ig.pagerank(damping=0.85, implementation="arpack")}
    print(f"{'algorithm':32} {'zub ms':>10} {'zub wall':>10} {'igraph ms':>10} {'ratio':>7}")
    for name, fn in ours.items():
        a, a_wall = median_ms(fn)
        if name in theirs:
            b = median_ms(theirs[name])[0]
            print(f"{name:32} {a:10.1f} {a_wall:10.1f} {b:10.1f} {a / b:7.2f}")
        else:
            print(f"{name:32} {a:10.1f} {a_wall:10.1f} {'-':>10} {'-':>7}")
    for name, fn in extra.items():
        print(f"{name:32} {'-':>10} {'-':>10} {median_ms(fn)[0]:10.1f} {'-':>7}")


if __name__ == "__main__":
    main()
