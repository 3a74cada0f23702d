#!/usr/bin/env python3
"""Louvain through zub.Graph (the copy included) against python-igraph's multilevel method, on
graphs with planted communities.

Usage: make build, then PYTHONPATH=python /usr/bin/python3 bench/louvain_vs_igraph.py

On a graph without communities the two methods stop at very different points (igraph keeps
sweeping while the modularity creeps up), so a time ratio there says nothing about speed. Here
each graph has planted communities of equal size: every relationship starts at a uniformly drawn
node and ends, with probability 0.9, at a node of the same community, else anywhere (splitmix64
stream of bench/random_digraph.py). igraph's multilevel method takes undirected graphs only, so it
runs on the same edges with directions dropped (conversion not timed); ours runs on the directed
graph. Both partitions are scored with the directed modularity of the directed graph and with their
normalised mutual information against the planted partition (1.0 = found exactly). Times are
process CPU time, median of three runs.
"""

import statistics
import time

import igraph

import zub
from random_digraph import splitmix64


def planted(nodes, communities, edges, p_in=0.9, seed=7):
    rng = splitmix64(seed)
    size = nodes // communities
    out = []
    for _ in range(edges):
        u = next(rng) % nodes
        if next(rng) % 1000 < p_in * 1000:
            v = (u // size) * size + next(rng) % size
        else:
            v = next(rng) % nodes
        out.append((u, v))
    return out, [u // size for u in range(nodes)]


def median_ms(fn, runs=3):
    times, result = [], None
    for _ in range(runs):
        t = time.process_time()
        result = fn()
        times.append((time.process_time() - t) * 1000)
    return statistics.median(times), result


def main():
    print(f"{'graph':34} {'zub ms':>9} {'igraph ms':>10} {'ratio':>6} {'zub Q':>7} {'igraph Q':>8} "
          f"{'zub NMI':>8} {'igraph NMI':>10}")
    for nodes, communities, m in ((10000, 20, 100000), (100000, 100, 1000000)):
        edges, truth = planted(nodes, communities, m)
        g = zub.Graph()
        ids = g.bulk_create_nodes([(["N"], {})] * nodes)
        g.bulk_create_relationships([(ids[u], ids[v], "E", {}) for u, v in edges])
        position = {node: i for i, node in enumerate(ids)}

        ours_ms, result = median_ms(g.louvain_communities)
        ours = [0] * nodes
        for node, c in result["node_to_community"].items():
            ours[position[node]] = c

        directed = igraph.Graph(n=nodes, edges=edges, directed=True)
        undirected = directed.as_undirected(mode="each")
        theirs_ms, clustering = median_ms(undirected.community_multilevel)
        theirs = clustering.membership

        q_ours = directed.modularity(ours, directed=True)
        q_theirs = directed.modularity(theirs, directed=True)
        nmi_ours = igraph.compare_communities(truth, ours, method="nmi")
        nmi_theirs = igraph.compare_communities(truth, theirs, method="nmi")
        label = f"{nodes}/{m}, {communities} planted"
        print(f"{label:34} {ours_ms:9.1f} {theirs_ms:10.1f} {ours_ms / theirs_ms:6.2f} {q_ours:7.4f} "
              f"{q_theirs:8.4f} {nmi_ours:8.4f} {nmi_theirs:10.4f}")
        # Ours reports the modularity it optimised; it must agree with igraph's reading of it.
        assert abs(result["modularity"] - q_ours) < 1e-9, (result["modularity"], q_ours)


if __name__ == "__main__":
    main()
