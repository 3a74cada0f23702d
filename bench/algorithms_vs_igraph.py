#!/usr/bin/env python3
"""Times algorithm methods of zub.Graph (copy into the adjacency graph included) against
python-igraph on the same edges, in the same run.

Usage: make build, then PYTHONPATH=python /usr/bin/python3 bench/algorithms_vs_igraph.py [nodes] [edges]

The graph (default 100,000 nodes, 1,000,000 relationships from the shared splitmix64 stream) is
created through queries; igraph's graph is built outside the timing. Each figure is the median of
five wall-clock runs. The copy's own cost is measured with pagerank(max_iter=0), which copies the
store and runs no round.
"""

import statistics
import sys
import time

import zub

MASK = (1 << 64) - 1


def random_edges(nodes, count, seed=1):
    """(u, v, weight) triples from a splitmix64 stream, weights in [1, 100)."""
    z = seed
    out = []

    def nxt():
        nonlocal z
        z = (z + 0x9E3779B97F4A7C15) & MASK
        x = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        x = ((x ^ (x >> 27)) * 0x94D049BB133111EB) & MASK
        return x ^ (x >> 31)
    for _ in range(count):
        u, v = nxt() % nodes, nxt() % nodes
        out.append((u, v, 1.0 + (nxt() >> 11) * 2.0**-53 * 99.0))
    return out


def median_ms(fn, runs=5):
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        fn()
        times.append((time.perf_counter() - t) * 1000)
    return statistics.median(times)


def build(nodes, edges):
    g = zub.Graph()
    g.execute("UNWIND range(0, $n - 1) AS i CREATE (:N {i: i})", {"n": nodes})
    g.execute("CREATE INDEX ON :N(i)")
    batch = 10000
    for start in range(0, len(edges), batch):
        rows = [{"s": s, "t": t, "w": w} for s, t, w in edges[start:start + batch]]
        g.execute("UNWIND $rows AS row MATCH (a:N {i: row.s}), (b:N {i: row.t}) "
                  "CREATE (a)-[:E {weight: row.w}]->(b)",
                  {"rows": rows})
    return g


def main():
    nodes = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
    m = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    edges = random_edges(nodes, m)
    g = build(nodes, edges)
    ours = {
        "copy (pagerank, 0 rounds)": lambda: g.pagerank(max_iter=0),
        "pagerank": lambda: g.pagerank(),
        "connected_components": lambda: g.connected_components(),
        "strongly_connected_components": lambda: g.strongly_connected_components(),
        "dijkstra (single source)": lambda: g.dijkstra_path(0, nodes - 1),
    }
    try:
        import igraph
        ig = igraph.Graph(n=nodes, edges=[(u, v) for u, v, _ in edges], directed=True)
        ig.es["weight"] = [w for *_, w in edges]
        theirs = {
            "pagerank": lambda: ig.pagerank(damping=0.85),
            "connected_components": lambda: ig.connected_components(mode="weak"),
            "strongly_connected_components": lambda: ig.connected_components(mode="strong"),
            "dijkstra (single source)": lambda: ig.distances(source=[0], weights="weight", mode="out"),
        }
    except ImportError:
        theirs = {}
    print(f"{'algorithm':32} {'zub ms':>10} {'igraph ms':>10} {'ratio':>7}")
    for name, fn in ours.items():
        a = median_ms(fn)
        if name in theirs:
            b = median_ms(theirs[name])
            print(f"{name:32} {a:10.1f} {b:10.1f} {a / b:7.2f}")
        else:
            print(f"{name:32} {a:10.1f} {'-':>10} {'-':>7}")


if __name__ == "__main__":
    main()
