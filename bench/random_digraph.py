"""The random weighted digraphs of the algorithm benchmarks, built in python-igraph from the same
splitmix64 stream as bench/random_digraph.h, so both sides time the same input."""

import igraph

MASK = (1 << 64) - 1


def splitmix64(seed):
    state = seed
    while True:
        state = (state + 0x9E3779B97F4A7C15) & MASK
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        yield z ^ (z >> 31)


def random_digraph(nodes, edges, seed):
    """`edges` edges between uniformly drawn endpoints, weights (attribute "weight") in [1, 100)."""
    rng = splitmix64(seed)
    pairs, weights = [], []
    for _ in range(edges):
        u = next(rng) % nodes
        v = next(rng) % nodes
        w = 1.0 + (next(rng) >> 11) * 2.0**-53 * 99.0
        pairs.append((u, v))
        weights.append(w)
    g = igraph.Graph(n=nodes, edges=pairs, directed=True)
    g.es["weight"] = weights
    return g
