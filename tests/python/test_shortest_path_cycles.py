"""Shortest paths and distance tables around cycles of negative total weight, on the classes that
read weights: a cycle that adds up to -inf (a -inf weight, or finite weights whose sum overflows)
is a negative cycle, and among nodes reached at -inf a cycle is negative by its own total alone; a
-inf weight on no cycle keeps its meaning; every path returned is simple, runs along relationships
and costs what its weights add up to in path order (inf rather than nothing where every cheaper
route costs NaN); and nodes and relationships the source cannot reach change no result."""

import math
import random

import pytest

import zub

INF, NAN = math.inf, math.nan
BIG = 1e308
T = 2.0 ** 54  # past 2**53: T + 3 rounds to T + 4
WEIGHTED_CLASSES = [getattr(zub, n) for n in ("Graph", "RustworkxGraph", "GraphrsGraph") if hasattr(zub, n)]


@pytest.fixture(params=WEIGHTED_CLASSES, ids=lambda cls: cls.__name__)
def cls(request):
    return request.param


def build(cls, n, edges, extra=(), extra_edges=()):
    """Nodes 1..n and the edges (a, b) or (a, b, weight). `extra` lists places (0..n) before which
    one more node is created, numbered -1, -2, ... in creation order; `extra_edges` lists
    (place, a, b) or (place, a, b, weight), created before edge number `place` (0..len(edges)) with
    a and b numbered as above. Returns the graph and the id of each node by its number."""
    g = cls()
    ids = {}
    for place in range(n + 1):
        for _ in range(list(extra).count(place)):
            ids[-1 - len([k for k in ids if k < 0])] = g.create_node(["Extra"])
        if place < n:
            ids[place + 1] = g.create_node(["N"])

    def join(a, b, *w):
        g.create_relationship(ids[a], ids[b], "R", {"weight": w[0]} if w else {})

    for place in range(len(edges) + 1):
        for _, *e in [e for e in extra_edges if e[0] == place]:
            join(*e)
        if place < len(edges):
            join(*edges[place])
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
    # Among nodes reached at -inf a cycle is negative by its own total, whatever leads into it.
    ("a negative self-loop behind -inf and 1", 3, [(1, 2, -INF), (2, 3, 1.0), (3, 3, -1.0)], 1, 3,
     None, None, True),
    ("a negative self-loop behind -inf and -1e20", 3, [(1, 2, -INF), (2, 3, -1e20), (3, 3, -1.0)], 1, 3,
     None, None, True),
    ("a negative two-node cycle behind -inf and -1e20", 4,
     [(1, 2, -INF), (2, 3, -1e20), (3, 4, 1.0), (4, 3, -2.0)], 1, 4, None, None, True),
    # -T and T add up to 0. From 2 the cycle is met at -3, where 3 -> 4 gives -3 - T, which rounds
    # to -(T + 4), and 4 -> 3 would lower -3 to -4 by rounding alone: no search takes it.
    ("a zero cycle among nodes at -inf", 4, [(1, 2, -INF), (2, 3, -3.0), (3, 4, -T), (4, 3, T)], 1, 4,
     (-INF, [1, 2, 3, 4]), {1: 0.0, 2: -INF, 3: -INF, 4: -INF}, False),
    ("a finite negative cycle", 3, [(1, 2, -2.0), (2, 1, 1.0), (2, 3, 1.0)], 1, 3, None, None, True),
    # At -1e20 both relationships 3 -> 2 leave the distance where it is, and the path search
    # takes the first; the cycle through the second adds up to -8190.
    ("a negative cycle through the lighter of two relationships that tie", 4,
     [(1, 2, -1e20), (2, 3, 8191.0), (3, 4, 8191.0), (3, 4, 1.0), (4, 2, -16382.0)], 1, 4,
     None, None, True),
    # At -1e17 the weights 7 and 1 both vanish, so 2 is reached as cheaply through 5 as through
    # 3; going round through 5 adds up to 0, through 3 to -13.
    ("a negative cycle beside one that rounding lowers", 5,
     [(2, 4, -14.0), (4, 5, 7.0), (1, 4, -1e17), (4, 3, 1.0), (3, 2, 0.0), (5, 2, 7.0)], 1, 4,
     None, None, True),
    # -inf on no cycle leads on at -inf.
    ("-inf on a chain", 3, [(1, 2, -INF), (2, 3, 1.0)], 1, 3,
     (-INF, [1, 2, 3]), {1: 0.0, 2: -INF, 3: -INF}, False),
    ("-inf into a positive cycle", 3, [(1, 2, -INF), (2, 3, 1.0), (3, 2, 1.0)], 1, 3,
     (-INF, [1, 2, 3]), {1: 0.0, 2: -INF, 3: -INF}, False),
    ("-inf then +inf costs NaN", 3, [(1, 2, -INF), (2, 3, INF), (3, 2, -1.0)], 1, 2,
     (-INF, [1, 2]), {1: 0.0, 2: -INF, 3: INF}, False),
    # A NaN cost leads nowhere, so it never hides a route that comes later. The only route to 3
    # adds up to -inf + inf.
    ("a NaN cost reaches nothing", 3, [(1, 2, -INF), (2, 3, INF), (3, 2, -1.0)], 1, 3,
     None, {1: 0.0, 2: -INF, 3: INF}, False),
    # Where no route costs less than inf, one that costs inf is returned rather than one of NaN.
    ("inf after a -inf detour", 4, [(1, 2, 0.0), (1, 3, 0.0), (3, 2, -INF), (2, 4, INF)], 1, 4,
     (INF, [1, 2, 4]), {1: 0.0, 2: -INF, 3: 0.0, 4: INF}, False),
    ("inf after 1e308 beside -inf", 3, [(1, 2, -INF), (1, 2, BIG), (2, 3, INF)], 1, 3,
     (INF, [1, 2, 3]), {1: 0.0, 2: -INF, 3: INF}, False),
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


def costs_along(edges, path):
    """Every cost of `path`: its weights added in path order from 0.0, one of each set of parallel
    relationships (no weight counts 1.0)."""
    weights = {}
    for a, b, *w in edges:
        weights.setdefault((a, b), []).append(w[0] if w else 1.0)
    sums = [0.0]
    for a, b in zip(path, path[1:]):
        sums = [x + w for x in sums for w in weights[a, b]]
    return sums


def assert_cost_adds_up(edges, result):
    if result is not None:
        cost, path = result
        assert not math.isnan(cost) and cost in costs_along(edges, path), (edges, result)


def simple_paths(edges, s, t):
    following = {}
    for a, b, *_ in edges:
        following.setdefault(a, set()).add(b)

    def walk(path):
        if path[-1] == t:
            yield path
            return
        for b in sorted(following.get(path[-1], ())):
            if b not in path:
                yield from walk(path + [b])

    return walk([s])


def results(g, ids):
    """The results of the path and distance methods between the nodes numbered above 0, keyed by
    number, and all_pairs_distances() with every node numbered as in `ids`. The other nodes cannot
    be reached from these: they must read inf in bellman_ford_distances and are left out."""
    number = {v: k for k, v in ids.items()}
    out = {}
    numbered = [k for k in ids if k > 0]
    for s in numbered:
        for t in numbered:
            r = g.dijkstra_path(ids[s], ids[t])
            out["path", s, t] = None if r is None else (r[0], [number[x] for x in r[1]])
            r = g.astar_path(ids[s], ids[t])
            out["astar", s, t] = None if r is None else (r[0], [number[x] for x in r[1]])
            r = g.bfs_path(ids[s], ids[t])
            out["bfs", s, t] = None if r is None else (0.0, [number[x] for x in r])
        d = g.bellman_ford_distances(ids[s])
        if d is not None:
            assert all(v == INF for k, v in d.items() if number[k] < 0)
            d = {number[k]: v for k, v in d.items() if number[k] > 0}
        out["bellman_ford", s] = d
    table = g.all_pairs_distances()
    if table is not None:
        table = {number[k]: {number[t]: v for t, v in row.items()} for k, row in table.items()}
    return out, table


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
    extra_rng = random.Random(63)  # for the extra relationships, so that `rng` draws what it drew before
    for _ in range(150):
        n = rng.randint(1, 5)
        edges = []
        for _ in range(rng.randint(0, 3 * n)):
            w = rng.choice(WEIGHTS)
            edges.append((rng.randint(1, n), rng.randint(1, n)) + (() if w is None else (w,)))
        g, ids = build(cls, n, edges)
        base, table = results(g, ids)
        for (kind, *ends), r in base.items():
            if kind in ("path", "astar", "bfs"):
                assert_well_formed(edges, *ends, r)
            if kind == "path":
                assert_cost_adds_up(edges, r)
        # The path search and the tables agree: no path beside a negative cycle, a path of the
        # table's cost to every node the table reaches below inf, and past that, where every route
        # costs inf or NaN, a path of cost inf exactly where a simple route's weights add up to inf.
        # (These draws hold no such route through a node that finite weights also reach at a sum
        # below the smallest float: a search by least cost stands there at -inf and misses it.)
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
                else:
                    found = any(INF in costs_along(edges, p) for p in simple_paths(edges, s, t))
                    assert (path is not None) == found, (edges, s, t, path)
                    assert path is None or path[0] == INF, (edges, s, t, path)
        assert (table is None) == any(base["bellman_ford", s] is None for s in ids), edges

        # Three more nodes, created anywhere, with relationships of any weight among themselves and
        # into the numbered nodes, created anywhere too; the numbered nodes cannot reach them.
        extra = [rng.randint(0, n) for _ in range(3)]
        extra_edges = []
        for _ in range(extra_rng.choice([0, 0, 1, 2, 4])):
            w = extra_rng.choice(WEIGHTS)
            a, b = extra_rng.randint(-3, -1), extra_rng.choice([-3, -2, -1, *range(1, n + 1)])
            extra_edges.append((extra_rng.randint(0, len(edges)), a, b) + (() if w is None else (w,)))
        g2, ids2 = build(cls, n, edges, extra, extra_edges)
        got, got_table = results(g2, ids2)
        assert same(got, base), (edges, extra, extra_edges)
        # The searches from numbered nodes keep their rows of all_pairs_distances, and the table
        # stays None where it was. The rows of the extra nodes may reach numbered nodes and meet
        # cycles of their own, so they are compared only where they are joined to nothing.
        if not extra_edges:
            alone = {x: {x: 0.0} for x in ids2 if x < 0}
            assert same(got_table, None if table is None else table | alone), (edges, extra)
        elif table is None:
            assert got_table is None, (edges, extra, extra_edges)
        elif got_table is not None:
            numbered_rows = {k: row for k, row in got_table.items() if k > 0}
            assert same(numbered_rows, table), (edges, extra, extra_edges)


# (name, places of the extra nodes, their relationships), as build() takes them.
UNREACHED = [
    ("-1 between two later nodes", [4, 4], [(4, -1, -2, -1.0)]),
    ("-1 into the target, created first", [0], [(0, -1, 4, -1.0)]),
    ("a -inf self-loop between the others", [2], [(2, -1, -1, -INF)]),
]


@pytest.mark.parametrize("extra, extra_edges", [u[1:] for u in UNREACHED], ids=[u[0] for u in UNREACHED])
def test_unreached_negative_weights_change_no_tie(cls, extra, extra_edges):
    # Two routes of cost 2 from 1 to 4; a negative weight that 1 cannot reach must not change which
    # of them is returned.
    edges = [(1, 2, 1.0), (1, 3, 1.0), (2, 4, 1.0), (3, 4, 1.0)]
    g, ids = build(cls, 4, edges)
    base = results(g, ids)[0]
    assert base["path", 1, 4] == (2.0, [1, 3, 4])
    g2, ids2 = build(cls, 4, edges, extra, extra_edges)
    assert same(results(g2, ids2)[0], base)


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
                assert_cost_adds_up(edges, r)
                if expected[t] < INF:
                    assert r[0] == (0.0 if s == t else expected[t]), (edges, s, t)
                else:  # the path search still crosses an inf weight
                    assert r is None or r[0] == INF, (edges, s, t)
    assert settled > 300  # the draw must give the comparison something to compare
