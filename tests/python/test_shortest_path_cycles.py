"""Shortest paths and distance tables around cycles of negative total weight, on the classes that
read weights: a cycle that adds up to -inf (a -inf weight, or finite weights whose sum overflows)
is a negative cycle; a -inf weight on no cycle keeps its meaning; every path returned is simple and
runs along relationships; and nodes the source cannot reach change no result."""

import math
import random

import pytest

import zub

INF, NAN = math.inf, math.nan
BIG = 1e308
WEIGHTED_CLASSES = [getattr(zub, n) for n in ("Graph", "RustworkxGraph", "GraphrsGraph") if hasattr(zub, n)]


@pytest.fixture(params=WEIGHTED_CLASSES, ids=lambda cls: cls.__name__)
def cls(request):
    return request.param


def build(cls, n, edges, extra=()):
    """Nodes 1..n and the edges (a, b) or (a, b, weight). `extra` lists places (0..n) before which
    one more node, joined to nothing, is created; returns the graph and the id of each of 1..n."""
    g = cls()
    ids = {}
    for place in range(n + 1):
        for _ in range(list(extra).count(place)):
            g.create_node(["Extra"])
        if place < n:
            ids[place + 1] = g.create_node(["N"])
    for a, b, *w in edges:
        g.create_relationship(ids[a], ids[b], "R", {"weight": w[0]} if w else {})
    return g, ids


# (name, nodes, edges, source, target, dijkstra_path, bellman_ford_distances, all_pairs is None)
# Paths and tables use node numbers; None means "no result".
CASES = [
    ("-inf on a two-node cycle", 3, [(1, 2, -INF), (2, 1, 1.0), (2, 3, 1.0)], 1, 3, None, None, True),
    ("-inf self-loop on the source", 2, [(1, 1, -INF), (1, 2, 1.0)], 1, 2, None, None, True),
    ("-inf self-loop further on", 3, [(1, 2, 1.0), (2, 2, -INF), (2, 3, 1.0)], 1, 3, None, None, True),
    ("finite weights that overflow round a cycle", 3,
     [(1, 2, 1.0), (2, 3, -BIG), (3, 2, -BIG)], 1, 3, None, None, True),
    # The cycle 2 -> 3 -> 2 is reached at -inf, so relaxing it changes nothing: it is found anyway.
    ("a -inf cycle whose nodes stand at -inf", 3, [(1, 2, -INF), (2, 3, 1.0), (3, 2, -INF)], 1, 3,
     None, None, True),
    ("a negative self-loop on a node at -inf", 2, [(1, 2, -INF), (2, 2, -1.0)], 1, 2, None, None, True),
    ("a finite negative cycle", 3, [(1, 2, -2.0), (2, 1, 1.0), (2, 3, 1.0)], 1, 3, None, None, True),
    # -inf on no cycle leads on at -inf.
    ("-inf on a chain", 3, [(1, 2, -INF), (2, 3, 1.0)], 1, 3,
     (-INF, [1, 2, 3]), {1: 0.0, 2: -INF, 3: -INF}, False),
    ("-inf into a positive cycle", 3, [(1, 2, -INF), (2, 3, 1.0), (3, 2, 1.0)], 1, 3,
     (-INF, [1, 2, 3]), {1: 0.0, 2: -INF, 3: -INF}, False),
    ("-inf then +inf costs NaN", 3, [(1, 2, -INF), (2, 3, INF), (3, 2, -1.0)], 1, 2,
     (-INF, [1, 2]), {1: 0.0, 2: -INF, 3: INF}, False),
    # A NaN cost leads nowhere, so it never hides a route that comes later.
    ("a NaN cost reaches nothing", 3, [(1, 2, -INF), (2, 3, INF), (3, 2, -1.0)], 1, 3,
     None, {1: 0.0, 2: -INF, 3: INF}, False),
    ("a NaN weight beside a route", 2, [(1, 2, NAN), (1, 2, 1.0)], 1, 2,
     (1.0, [1, 2]), {1: 0.0, 2: 1.0}, False),
    ("a NaN weight beside a route, with negative weights", 2, [(1, 2, NAN), (1, 2, 1.0), (2, 1, -1.0)],
     1, 2, (1.0, [1, 2]), {1: 0.0, 2: 1.0}, False),
    # From -1e308 the cycle 2 -> 3 -> 2 comes back at -inf, yet it adds up to 5e307.
    ("a positive cycle that overflows only where it is entered", 3,
     [(1, 2, -BIG), (2, 3, -BIG), (3, 2, 1.5e308)], 1, 3,
     (-INF, [1, 2, 3]), {1: 0.0, 2: -BIG, 3: -INF}, False),
    # 5 + 1e20 - 1e20 rounds to 0, below 5, yet the cycle adds up to 0.
    ("a zero cycle that rounding lowers", 3, [(1, 2, 5.0), (2, 3, 1e20), (3, 2, -1e20)], 1, 3,
     (1e20, [1, 2, 3]), {1: 0.0, 2: 5.0, 3: 1e20}, False),
    # 1e17 - 1 rounds back to 1e17: no search from 1 sees the negative self-loop (from 2 one does).
    ("a negative cycle whose weight rounds away", 2, [(1, 2, 1e17), (2, 2, -1.0)], 1, 2,
     (1e17, [1, 2]), {1: 0.0, 2: 1e17}, True),
]


@pytest.mark.parametrize("n, edges, s, t, path, distances, no_table",
                         [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_negative_cycles(cls, n, edges, s, t, path, distances, no_table):
    g, _ = build(cls, n, edges)
    assert g.dijkstra_path(s, t) == path
    assert g.bellman_ford_distances(s) == distances
    assert (g.all_pairs_distances() is None) == no_table
    # A node is its own shortest path even beside a negative cycle: the search settles it first.
    assert g.dijkstra_path(s, s) == (0.0, [s])


def test_distance_tables_of_a_minus_inf_chain(cls):
    g, _ = build(cls, 3, [(1, 2, -INF), (2, 3, 1.0), (3, 2, 1.0)])
    assert g.all_pairs_distances() == {1: {1: 0.0, 2: -INF, 3: -INF}, 2: {2: 0.0, 3: 1.0},
                                       3: {3: 0.0, 2: 1.0}}
    assert g.floyd_warshall_distances()[(1, 3)] == -INF


def test_floyd_warshall_keeps_showing_negative_cycles_as_values(cls):
    g, _ = build(cls, 2, [(1, 2, -INF), (2, 1, 1.0)])
    assert g.floyd_warshall_distances() == {(1, 1): -INF, (1, 2): -INF, (2, 1): -INF, (2, 2): -INF}


def assert_well_formed(edges, s, t, result):
    if result is None:
        return
    _, path = result
    joined = {(a, b) for a, b, *_ in edges}
    assert path[0] == s and path[-1] == t, (s, t, result)
    assert len(set(path)) == len(path), (s, t, result)
    assert all((a, b) in joined for a, b in zip(path, path[1:])), (s, t, result)


def results(g, ids):
    """Every result of the path and distance methods, keyed by node number; nodes outside `ids` must read as
    unreached (inf in bellman_ford_distances) and are left out."""
    number = {v: k for k, v in ids.items()}
    out = {}
    for s in ids:
        for t in ids:
            r = g.dijkstra_path(ids[s], ids[t])
            out["path", s, t] = None if r is None else (r[0], [number[x] for x in r[1]])
            r = g.astar_path(ids[s], ids[t])
            out["astar", s, t] = None if r is None else (r[0], [number[x] for x in r[1]])
            r = g.bfs_path(ids[s], ids[t])
            out["bfs", s, t] = None if r is None else (0.0, [number[x] for x in r])
        d = g.bellman_ford_distances(ids[s])
        if d is not None:
            assert all(v == INF for k, v in d.items() if k not in number)
            d = {number[k]: v for k, v in d.items() if k in number}
        out["bellman_ford", s] = d
    table = g.all_pairs_distances()
    if table is not None:
        assert all(row == {k: 0.0} for k, row in table.items() if k not in number)
        table = {number[k]: {number[t]: v for t, v in row.items()} for k, row in table.items() if k in number}
    out["all_pairs"] = table
    return out


def same(a, b):
    """Equality that takes NaN as equal to itself, for costs that are NaN."""
    if isinstance(a, float) and isinstance(b, float):
        return a == b or (math.isnan(a) and math.isnan(b))
    if isinstance(a, (list, tuple)) and isinstance(b, (list, tuple)):
        return type(a) is type(b) and len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    return a == b


WEIGHTS = [0.0, -0.0, 1.0, 2.5, -1.0, -3.0, NAN, INF, -INF, None, BIG, -BIG, 1.5e308, 1e20, -1e20]


def test_paths_are_simple_and_unreached_nodes_change_nothing(cls):
    rng = random.Random(60)
    for _ in range(150):
        n = rng.randint(1, 5)
        edges = []
        for _ in range(rng.randint(0, 3 * n)):
            w = rng.choice(WEIGHTS)
            edges.append((rng.randint(1, n), rng.randint(1, n)) + (() if w is None else (w,)))
        g, ids = build(cls, n, edges)
        base = results(g, ids)
        for (kind, *ends), r in base.items():
            if kind in ("path", "astar", "bfs"):
                assert_well_formed(edges, *ends, r)
        # The path search and the tables agree: no path beside a negative cycle, and a path of
        # the table's cost to every node the table reaches below inf.
        for s in ids:
            distances = base["bellman_ford", s]
            for t in ids:
                path = base["path", s, t]
                if s == t:
                    assert path == (0.0, [s])
                elif distances is None:
                    assert path is None, (edges, s, t)
                elif distances[t] < INF:
                    assert path is not None and path[0] == distances[t], (edges, s, t, path, distances)
        assert (base["all_pairs"] is None) == any(base["bellman_ford", s] is None for s in ids), edges
        extra = [rng.randint(0, n) for _ in range(3)]
        g2, ids2 = build(cls, n, edges, extra)
        assert same(results(g2, ids2), base), (edges, extra)


def bellman_ford_replica(n, edges, s):
    """Relaxation passes over all edges in creation order, node_count - 1 of them, then one more
    that must change nothing: exact for small integer weights."""
    dist = {u: INF for u in range(1, n + 1)}
    dist[s] = 0.0
    order = sorted(edges, key=lambda e: e[0])  # by start node, each node's in creation order
    for _ in range(n - 1):
        changed = False
        for a, b, w in order:
            if dist[a] < INF and dist[b] > w + dist[a]:
                dist[b], changed = w + dist[a], True
        if not changed:
            break
    if any(dist[a] < INF and dist[b] > w + dist[a] for a, b, w in order):
        return None
    return dist


def test_finite_negative_weights_give_the_plain_relaxation(cls):
    rng = random.Random(61)
    for _ in range(150):
        n = rng.randint(1, 6)
        edges = [(rng.randint(1, n), rng.randint(1, n), float(rng.randint(-3, 6)))
                 for _ in range(rng.randint(0, 3 * n))]
        g, _ = build(cls, n, edges)
        any_cycle = False
        for s in range(1, n + 1):
            expected = bellman_ford_replica(n, edges, s)
            assert g.bellman_ford_distances(s) == expected, (edges, s)
            any_cycle |= expected is None
            for t in range(1, n + 1):
                r = g.dijkstra_path(s, t)
                if s == t:
                    assert r == (0.0, [s])
                elif expected is None or expected[t] == INF:
                    assert r is None, (edges, s, t)
                else:
                    assert r[0] == expected[t], (edges, s, t)
                    assert_well_formed(edges, s, t, r)
                    weight = {}
                    for a, b, w in edges:
                        weight[a, b] = min(weight.get((a, b), INF), w)
                    assert sum(weight[a, b] for a, b in zip(r[1], r[1][1:])) == r[0]
        table = g.all_pairs_distances()
        if any_cycle:
            assert table is None
        else:
            assert table == {s: {t: d for t, d in bellman_ford_replica(n, edges, s).items() if d < INF}
                             for s in range(1, n + 1)}


def test_fractional_weights_give_what_the_plain_passes_settle_on(cls):
    # Rounding makes the order of relaxation matter along the way, not where it ends: wherever
    # the passes end with one that changes nothing, the distances are theirs to the last bit.
    rng = random.Random(62)
    weights = [0.1, 0.2, 0.3, 0.7, 1 / 3, -0.1, -0.2, -0.3, INF]
    settled = 0
    for _ in range(200):
        n = rng.randint(1, 6)
        edges = [(rng.randint(1, n), rng.randint(1, n), rng.choice(weights))
                 for _ in range(rng.randint(0, 3 * n))]
        g, _ = build(cls, n, edges)
        for s in range(1, n + 1):
            expected = bellman_ford_replica(n, edges, s)
            if expected is None:
                continue
            settled += 1
            got = g.bellman_ford_distances(s)
            assert got == expected, (edges, s)
            for t in range(1, n + 1):
                r = g.dijkstra_path(s, t)
                assert_well_formed(edges, s, t, r)
                if expected[t] < INF:
                    assert r[0] == (0.0 if s == t else expected[t]), (edges, s, t)
                else:  # the path search still crosses an inf weight
                    assert r is None or r[0] == INF, (edges, s, t)
    assert settled > 300  # the draw must give the comparison something to compare
