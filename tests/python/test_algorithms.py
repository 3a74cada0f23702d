"""The thirty algorithm methods: results against NetworkX on small fixtures, the bridge's copy
(weights, deleted nodes), argument conversion and its errors, the A* heuristic, result order."""

import inspect
import random

import pytest

import zub

nx = pytest.importorskip("networkx")


# Every class answers alike, except that NetworKitGraph weighs every relationship 1.0: tests that
# read weights take `weighted_graph_with`, which leaves it out. (A class joins once it has the methods.)
ALGORITHM_CLASSES = [getattr(zub, n) for n in ("Graph", "NetworKitGraph", "RustworkxGraph", "GraphrsGraph")
                     if hasattr(getattr(zub, n, None), "pagerank")]
UNWEIGHTED_CLASSES = {"NetworKitGraph"}


@pytest.fixture(params=ALGORITHM_CLASSES, ids=lambda cls: cls.__name__)
def cls(request):
    return request.param


@pytest.fixture
def graph_with(cls):
    return lambda edges, nodes=0: build(cls, edges, nodes)


@pytest.fixture
def weighted_graph_with(cls):
    if cls.__name__ in UNWEIGHTED_CLASSES:
        pytest.skip("every relationship weighs 1.0 in this class")
    return lambda edges, nodes=0: build(cls, edges, nodes)


def build(cls, edges, nodes=0):
    """A graph with nodes 1..n (n the larger of `nodes` and the highest endpoint; ids are given in
    creation order from 1) and one relationship per edge, carrying the weight when one is given."""
    g = cls()
    count = max([nodes] + [max(a, b) for a, b, *_ in edges])
    assert [g.create_node(["N"]) for _ in range(count)] == list(range(1, count + 1))
    for a, b, *w in edges:
        g.create_relationship(a, b, "R", {"weight": w[0]} if w else {})
    return g


def nx_graph(edges, n):
    d = nx.DiGraph()
    d.add_nodes_from(range(1, n + 1))
    for a, b, *w in edges:
        d.add_edge(a, b, **({"weight": w[0]} if w else {}))
    return d


def close(ours, theirs, tol=1e-9):
    assert ours.keys() == theirs.keys()
    for k in ours:
        assert ours[k] == pytest.approx(theirs[k], abs=tol), k


# A cycle feeding a tail, a node joining the tail, and an isolated self-loop.
EDGES = [(1, 2), (2, 3), (3, 1), (3, 4), (4, 5), (6, 5), (7, 7)]
# Weighted, with a cycle 2 -> 3 -> 4 -> 2 and a source 5 nobody reaches.
WEIGHTED = [(1, 2, 2), (2, 3, 3.5), (1, 3, 7), (3, 4, 1), (4, 2, 4), (5, 4, 2)]
# A DAG with a heavy middle edge.
DAG = [(1, 2, 1), (2, 3, 5), (1, 3, 1), (3, 4, 1)]


# ---- against NetworkX ----

def test_centralities_against_networkx(graph_with):
    loopless = [e for e in EDGES if e[0] != e[1]]
    g = graph_with(loopless, nodes=8)
    d = nx_graph(loopless, 8)
    close(g.betweenness_centrality(), nx.betweenness_centrality(d, normalized=True))
    close(g.betweenness_centrality(False), nx.betweenness_centrality(d, normalized=False))
    # Ours scores what a node reaches; NetworkX scores what reaches it.
    close(g.closeness_centrality(), nx.closeness_centrality(d.reverse()))
    close(g.closeness_centrality(normalized=False), nx.closeness_centrality(d.reverse(), wf_improved=False))
    assert g.degree_centrality() == {n: float(d.out_degree(n)) for n in d}


# NetworkX's pure-Python power iteration; its public pagerank needs numpy.
nx_pagerank = getattr(nx.algorithms.link_analysis.pagerank_alg, "_pagerank_python", nx.pagerank)


def test_pagerank_against_networkx(graph_with):
    # Every node has an outgoing relationship: no rank leaks through a dead end.
    edges = [(1, 2), (2, 3), (3, 1), (3, 4), (4, 1), (5, 4), (4, 5), (2, 5)]
    g = graph_with(edges)
    d = nx_graph(edges, 5)
    for damping in (0.85, 0.5):
        # Ours stops once a round changes the sum of ranks by less than 1e-9, so it can sit a few
        # 1e-9 away from the fixed point that NetworkX approaches with its tiny tolerance.
        close(g.pagerank(damping=damping, max_iter=1000), nx_pagerank(d, alpha=damping, tol=1e-15, max_iter=10000),
              tol=1e-8)


def test_paths_against_networkx(weighted_graph_with):
    g = weighted_graph_with(WEIGHTED)
    d = nx_graph(WEIGHTED, 5)
    for s in d:
        for t in d:
            if nx.has_path(d, s, t):
                path = g.bfs_path(s, t)
                assert path[0] == s and path[-1] == t and all(d.has_edge(a, b) for a, b in zip(path, path[1:]))
                assert len(path) - 1 == nx.shortest_path_length(d, s, t)
                cost, path = g.dijkstra_path(s, t)
                assert cost == pytest.approx(nx.dijkstra_path_length(d, s, t), abs=1e-9)
                assert path == nx.dijkstra_path(d, s, t)
                assert g.astar_path(s, t) == (cost, path)
            else:
                assert g.bfs_path(s, t) is None
                assert g.dijkstra_path(s, t) is None
                assert g.astar_path(s, t) is None


def test_distances_against_networkx(weighted_graph_with):
    g = weighted_graph_with(WEIGHTED)
    d = nx_graph(WEIGHTED, 5)
    for s in d:
        assert g.bellman_ford_distances(s) == {**{n: float("inf") for n in d},
                                               **nx.single_source_bellman_ford_path_length(d, s)}
    fw = nx.floyd_warshall(d)
    assert g.floyd_warshall_distances() == {(a, b): fw[a][b] for a in d for b in d}
    assert g.all_pairs_distances() == {a: dict(nx.single_source_dijkstra_path_length(d, a)) for a in d}


def test_spanning_trees_against_networkx(weighted_graph_with):
    g = weighted_graph_with(WEIGHTED)
    u = nx.Graph()
    u.add_weighted_edges_from(WEIGHTED)
    for ours, theirs in ((g.minimum_spanning_tree(), nx.minimum_spanning_tree(u)),
                         (g.maximum_spanning_tree(), nx.maximum_spanning_tree(u))):
        assert sum(w for *_, w in ours) == pytest.approx(theirs.size(weight="weight"), abs=1e-9)
        assert len(ours) == theirs.number_of_edges()
        assert all(u.has_edge(a, b) and u[a][b]["weight"] == w for a, b, w in ours)
    # Lightest first, heaviest first.
    assert [w for *_, w in g.minimum_spanning_tree()] == [1.0, 2.0, 2.0, 3.5]
    assert [w for *_, w in g.maximum_spanning_tree()] == [7.0, 4.0, 3.5, 2.0]


def test_dag_structure_against_networkx(weighted_graph_with):
    g = weighted_graph_with(DAG)
    d = nx_graph(DAG, 4)
    order = g.topological_sort()
    assert sorted(order) == [1, 2, 3, 4]
    assert all(order.index(a) < order.index(b) for a, b, _ in DAG)
    assert g.is_dag() is True
    length, path = g.dag_longest_path()
    assert length == nx.dag_longest_path_length(d, weight=None) and len(path) == length + 1
    assert g.dag_longest_path_weighted() == (float(nx.dag_longest_path_length(d)), nx.dag_longest_path(d))
    closure = nx.transitive_closure(d, reflexive=None)
    assert g.transitive_closure() == sorted(closure.edges())
    assert g.find_cycles() == []


def test_cycles_against_networkx(graph_with):
    edges = [(1, 2), (2, 1), (2, 3), (3, 2), (3, 3), (3, 4)]
    g = graph_with(edges)
    d = nx_graph(edges, 4)
    assert g.is_dag() is False
    assert g.dag_longest_path() is None
    assert g.dag_longest_path_weighted() is None
    cycles = g.find_cycles()
    assert sorted(sorted(set(c)) for c in cycles) == sorted(sorted(c) for c in nx.simple_cycles(d))
    closure = g.transitive_closure()
    # NetworkX keeps the self-loop it started from; a node is never paired with itself here.
    assert closure == sorted((a, b) for a, b in nx.transitive_closure(d, reflexive=None).edges() if a != b)
    assert all(a != b for a, b in closure)
    with pytest.raises(RuntimeError, match=r"^Graph has cycles involving nodes: \[1, 2, 3, 4\]$"):
        g.topological_sort()


def test_flow_against_networkx(weighted_graph_with):
    g = weighted_graph_with(WEIGHTED)
    d = nx_graph(WEIGHTED, 5)
    for s, t in ((1, 4), (5, 3), (1, 5)):
        value, flows = g.max_flow(s, t)
        assert value == pytest.approx(nx.maximum_flow_value(d, s, t, capacity="weight"), abs=1e-9)
        assert all(d.has_edge(a, b) and 0 <= f <= d[a][b]["weight"] for (a, b), f in flows.items())
        assert g.min_cut_capacity(s, t) == pytest.approx(nx.minimum_cut_value(d, s, t, capacity="weight"), abs=1e-9)


INF, NAN = float("inf"), float("nan")
# From node 1 to node 2. A relationship of weight 0, negative or NaN carries nothing: it neither
# cancels a parallel one nor counts in the cut.
FLOW_WEIGHTS = [
    ("2 and 3", [(1, 2, 2), (1, 2, 3)], 5.0, {(1, 2): 5.0}),
    ("2 and 0", [(1, 2, 2), (1, 2, 0)], 2.0, {(1, 2): 2.0}),
    ("2 and -5", [(1, 2, 2), (1, 2, -5)], 2.0, {(1, 2): 2.0}),
    ("-5 and 2", [(1, 2, -5), (1, 2, 2.0)], 2.0, {(1, 2): 2.0}),
    ("2 and NaN", [(1, 2, 2), (1, 2, NAN)], 2.0, {(1, 2): 2.0}),
    ("NaN and 2", [(1, 2, NAN), (1, 2, 2)], 2.0, {(1, 2): 2.0}),
    ("2 and -inf", [(1, 2, 2), (1, 2, -INF)], 2.0, {(1, 2): 2.0}),
    ("inf and -inf", [(1, 2, INF), (1, 2, -INF)], INF, {(1, 2): INF}),
    ("-5 and NaN", [(1, 2, -5), (1, 2, NAN)], 0.0, {}),
    ("-5 crossing the cut elsewhere", [(1, 2, 2), (1, 3, -5), (3, 2, 4)], 2.0, {(1, 2): 2.0}),
    # Every cut crosses the unbounded relationship, whatever other routes are left open.
    ("inf beside an open route", [(1, 2, INF), (1, 3, 1), (3, 2, 1)], INF, {(1, 2): INF}),
]


@pytest.mark.parametrize("edges,value,flows", [c[1:] for c in FLOW_WEIGHTS], ids=[c[0] for c in FLOW_WEIGHTS])
def test_flow_and_cut_count_only_positive_weights(weighted_graph_with, edges, value, flows):
    g = weighted_graph_with(edges)
    assert g.max_flow(1, 2) == (value, flows)
    assert g.min_cut_capacity(1, 2) == value


def test_colorings_and_matchings_against_networkx(weighted_graph_with):
    edges = [(1, 2, 1), (2, 3, 5), (3, 1, 1), (3, 4, 2), (4, 5, 3), (5, 6, 1)]
    g = weighted_graph_with(edges)
    colors = g.node_coloring()
    assert list(colors) == [1, 2, 3, 4, 5, 6]
    assert all(colors[a] != colors[b] for a, b, _ in edges)
    ecolors = g.edge_coloring()
    assert list(ecolors) == sorted((a, b) for a, b, _ in edges)
    touching = lambda e, f: bool({e[0], e[1]} & {f[0], f[1]})
    assert all(ecolors[e] != ecolors[f] for e in ecolors for f in ecolors if e != f and touching(e, f))
    assert g.chromatic_number() == 3
    u = nx.Graph()
    u.add_weighted_edges_from(edges)
    weight = lambda m: sum(u[a][b]["weight"] for a, b in m)
    ours = g.max_weight_matching()
    assert weight(ours) == pytest.approx(weight(nx.max_weight_matching(u)), abs=1e-9)
    cardinality = g.max_cardinality_matching()
    assert len(cardinality) == len(nx.max_weight_matching(u, maxcardinality=True)) == 3
    for m in (ours, cardinality):
        ends = [n for pair in m for n in pair]
        assert len(ends) == len(set(ends)) and all(u.has_edge(a, b) for a, b in m)


def test_communities_against_networkx(graph_with):
    # Two triangles joined by one relationship.
    edges = [(1, 2), (2, 3), (3, 1), (4, 5), (5, 6), (6, 4), (3, 4)]
    g = graph_with(edges)
    d = nx_graph(edges, 6)
    for result in (g.louvain_communities(), g.label_propagation_communities(), g.girvan_newman_communities(2)):
        assert list(result) == ["node_to_community", "communities", "modularity", "num_communities"]
        assert result["num_communities"] == len(result["communities"])
        assert sorted(n for c in result["communities"] for n in c) == [1, 2, 3, 4, 5, 6]
        assert result["node_to_community"] == {n: i for i, c in enumerate(result["communities"]) for n in c}
        assert result["modularity"] == pytest.approx(
            nx.community.modularity(d, [set(c) for c in result["communities"]]), abs=1e-9)
    assert g.louvain_communities()["communities"] == [[1, 2, 3], [4, 5, 6]]
    assert g.girvan_newman_communities(2)["communities"] == [[1, 2, 3], [4, 5, 6]]
    assert g.louvain_communities(None) == g.louvain_communities() == g.louvain_communities(1)
    assert g.girvan_newman_communities(10)["communities"] == [[n] for n in range(1, 7)]


# A directed cycle 1 -> 2 -> 3 -> 4 -> 1 with these weights in that order. Louvain pairs the nodes
# joined by the heavy relationships. When some weight is negative, NaN or infinite, or all are 0,
# every relationship weighs 1.0, and the plain cycle splits as {1, 2}, {3, 4}.
HEAVY_12_34, HEAVY_23_41 = [[1, 2], [3, 4]], [[1, 4], [2, 3]]
LOUVAIN_WEIGHTS = [
    ((100, 1, 100, 1), HEAVY_12_34),
    ((1, 100, 1, 100), HEAVY_23_41),
    ((1, 100.0, 1, 100.0), HEAVY_23_41),
    ((1, "100", 1, "100"), HEAVY_12_34),  # not a number: 1.0
    ((1e300, 1e302, 1e300, 1e302), HEAVY_23_41),  # strengths multiplied would overflow
    ((1, 1.5e308, 1, 1.5e308), HEAVY_23_41),  # their sum would overflow
    ((5e-324, 1e-322, 5e-324, 1e-322), HEAVY_23_41),  # below the normal doubles
    ((1, 100, -1, 100), HEAVY_12_34),
    ((1, 100, 1, float("nan")), HEAVY_12_34),
    ((1, 100, 1, float("inf")), HEAVY_12_34),
    ((1, 100, 1, float("-inf")), HEAVY_12_34),
    ((0, 0, 0, 0), HEAVY_12_34),
]


@pytest.mark.parametrize("weights,expected", LOUVAIN_WEIGHTS, ids=[repr(w) for w, _ in LOUVAIN_WEIGHTS])
def test_louvain_weighs_relationships(weighted_graph_with, weights, expected):
    g = weighted_graph_with([(i + 1, i % 4 + 2 if i < 3 else 1, w) for i, w in enumerate(weights)])
    result = g.louvain_communities()
    assert result["communities"] == expected
    # The reported modularity reads no weights.
    assert result["modularity"] == pytest.approx(
        nx.community.modularity(nx_graph([(1, 2), (2, 3), (3, 4), (4, 1)], 4), map(set, expected)), abs=1e-12)


def test_louvain_on_weighted_les_miserables_reaches_networkx(weighted_graph_with):
    # Co-appearance weights, each relationship in both directions.
    undirected = nx.les_miserables_graph()
    names = list(undirected)
    number = {name: i + 1 for i, name in enumerate(names)}
    edges = [(number[a], number[b], w) for a, b, w in undirected.edges(data="weight")]
    result = weighted_graph_with([e for a, b, w in edges for e in ((a, b, w), (b, a, w))]).louvain_communities()
    ours = [{names[n - 1] for n in c} for c in result["communities"]]
    reached = nx.community.modularity(undirected, ours, weight="weight")
    theirs = sorted(nx.community.modularity(undirected, nx.community.louvain_communities(
        undirected, weight="weight", seed=seed), weight="weight") for seed in range(8))
    # At least what NetworkX reaches from most of its random orders.
    assert reached >= theirs[len(theirs) // 2] - 1e-12, (reached, theirs)
    assert result["modularity"] == pytest.approx(nx.community.modularity(undirected, ours, weight=None), abs=1e-12)


def test_components_against_networkx(graph_with):
    g = graph_with(EDGES, nodes=8)
    d = nx_graph(EDGES, 8)
    by_lowest = lambda groups: sorted((sorted(c) for c in groups), key=lambda c: c[0])
    assert g.connected_components() == by_lowest(nx.weakly_connected_components(d)) == [[1, 2, 3, 4, 5, 6], [7], [8]]
    assert g.strongly_connected_components() == by_lowest(nx.strongly_connected_components(d))


# ---- the bridge's copy ----

def test_weight_property_kinds(weighted_graph_with, cls):
    # 1 -> 2 -> 3 weighs 5 + 5; 1 -> 4 -> 3 weighs 3 plus a String "5", which counts 1.0.
    g = weighted_graph_with([(1, 2, 5), (2, 3, 5), (1, 4, 3), (4, 3, "5")])
    assert g.dijkstra_path(1, 3) == (4.0, [1, 4, 3])
    assert g.dijkstra_path(1, 2) == (5.0, [1, 2])
    assert weighted_graph_with([(1, 2, 5), (2, 3, 5)]).dijkstra_path(1, 3) == (10.0, [1, 2, 3])
    kinds = weighted_graph_with([(1, 2, 3), (2, 3, 2.5), (3, 4, True), (4, 5, [1]), (5, 6, None)])
    assert [w for *_, w in kinds.minimum_spanning_tree()] == [1.0, 1.0, 1.0, 2.5, 3.0]
    upper = cls()
    a, b = upper.create_node([]), upper.create_node([])
    upper.create_relationship(a, b, "R", {"Weight": 9})
    assert upper.dijkstra_path(a, b) == (1.0, [a, b])


def test_pagerank_start_scores_and_one_entry_per_node(graph_with):
    g = graph_with([(1, 2)], nodes=4)
    assert g.pagerank(max_iter=0) == {i: 0.25 for i in range(1, 5)}
    for method in ("degree_centrality", "betweenness_centrality", "closeness_centrality", "pagerank"):
        assert list(getattr(g, method)()) == [1, 2, 3, 4], method


def test_deleted_nodes_appear_nowhere_and_shift_nothing(graph_with):
    g = graph_with([(2, 3), (3, 4)], nodes=4)
    g.execute("MATCH (n) WHERE id(n) = 1 DELETE n")
    assert list(g.pagerank()) == [2, 3, 4]
    assert g.pagerank(max_iter=0) == {i: pytest.approx(1 / 3) for i in (2, 3, 4)}
    assert g.bfs_path(2, 4) == [2, 3, 4]
    assert g.bfs_path(1, 4) is None
    assert g.connected_components() == [[2, 3, 4]]
    # The new node reuses the deleted node's slot, so it comes first in the copy; results still
    # list nodes by ascending id.
    five = g.create_node(["N"])
    g.create_relationship(five, 2, "R")
    assert five == 5
    assert list(g.pagerank()) == [2, 3, 4, 5]
    assert list(g.node_coloring()) == [2, 3, 4, 5]
    assert g.connected_components() == [[2, 3, 4, 5]]
    assert g.strongly_connected_components() == [[2], [3], [4], [5]]
    assert g.topological_sort() == [5, 2, 3, 4]
    assert g.bfs_path(5, 4) == [5, 2, 3, 4]


def test_algorithms_change_nothing(graph_with):
    g = graph_with(WEIGHTED)
    before = g.execute("MATCH (a)-[r]->(b) RETURN id(a) AS a, id(b) AS b, r.weight AS w ORDER BY a, b")
    for name, args in ALL_CALLS:
        getattr(g, name)(*args)
    assert g.execute("MATCH (a)-[r]->(b) RETURN id(a) AS a, id(b) AS b, r.weight AS w ORDER BY a, b") == before
    assert (g.node_count(), g.edge_count()) == (5, 6)


ALL_CALLS = [
    ("degree_centrality", ()), ("betweenness_centrality", ()), ("closeness_centrality", ()), ("pagerank", ()),
    ("bfs_path", (1, 4)), ("dijkstra_path", (1, 4)), ("astar_path", (1, 4)), ("bellman_ford_distances", (1,)),
    ("floyd_warshall_distances", ()), ("all_pairs_distances", ()), ("minimum_spanning_tree", ()),
    ("maximum_spanning_tree", ()), ("is_dag", ()), ("find_cycles", ()), ("dag_longest_path", ()),
    ("dag_longest_path_weighted", ()), ("transitive_closure", ()), ("max_flow", (1, 4)),
    ("min_cut_capacity", (1, 4)), ("node_coloring", ()), ("edge_coloring", ()), ("chromatic_number", ()),
    ("max_weight_matching", ()), ("max_cardinality_matching", ()), ("louvain_communities", ()),
    ("label_propagation_communities", ()), ("girvan_newman_communities", (2,)), ("connected_components", ()),
    ("strongly_connected_components", ()),
]


def test_results_repeat_exactly(graph_with):
    g = graph_with(WEIGHTED + [(6, 7, 1), (7, 6, 1)])
    for name, args in ALL_CALLS:
        first = getattr(g, name)(*args)
        again = getattr(g, name)(*args)
        assert first == again, name
        if isinstance(first, dict) and name not in ("louvain_communities", "label_propagation_communities",
                                                    "girvan_newman_communities"):
            assert list(first) == sorted(first), name


def test_empty_graph(cls):
    g = cls()
    for m in ("degree_centrality", "betweenness_centrality", "closeness_centrality", "pagerank",
              "floyd_warshall_distances", "all_pairs_distances", "node_coloring", "edge_coloring"):
        assert getattr(g, m)() == {}, m
    for m in ("topological_sort", "connected_components", "strongly_connected_components", "find_cycles",
              "minimum_spanning_tree", "transitive_closure", "max_cardinality_matching"):
        assert getattr(g, m)() == [], m
    assert g.is_dag() is True
    assert g.chromatic_number() == 0
    assert g.dag_longest_path() is None and g.dag_longest_path_weighted() is None
    for m in ("bfs_path", "dijkstra_path", "astar_path", "max_flow", "min_cut_capacity"):
        assert getattr(g, m)(1, 1) is None, m
    assert g.bellman_ford_distances(1) is None
    assert g.label_propagation_communities()["communities"] == []


def test_unknown_ids_give_none(graph_with):
    g = graph_with([(1, 2, 1)])
    for m in ("bfs_path", "dijkstra_path", "astar_path", "max_flow", "min_cut_capacity"):
        assert getattr(g, m)(1, 99) is None, m
        assert getattr(g, m)(99, 1) is None, m
    assert g.bellman_ford_distances(99) is None
    assert g.bfs_path(2, 2) == [2]
    assert g.dijkstra_path(2, 2) == (0.0, [2])


def test_nodes_without_relationships_have_trivial_longest_paths(graph_with):
    lone = graph_with([], nodes=2)
    assert lone.dag_longest_path() == (0, [1])
    assert lone.dag_longest_path_weighted() == (0.0, [1])


def test_negative_cycle_gives_none(weighted_graph_with):
    g = weighted_graph_with([(1, 2, -2), (2, 1, 1)])
    assert g.bellman_ford_distances(1) is None
    # No shortest distances exist, so no table either (an empty one would read as "no nodes").
    assert g.all_pairs_distances() is None
    negative = weighted_graph_with([(1, 2, -2), (2, 3, 1)])
    assert negative.bellman_ford_distances(1) == {1: 0.0, 2: -2.0, 3: -1.0}
    assert negative.all_pairs_distances() == {1: {1: 0.0, 2: -2.0, 3: -1.0}, 2: {2: 0.0, 3: 1.0}, 3: {3: 0.0}}


def floyd_warshall_replica(n, edges):
    """The all-pairs relaxation step by step, on nodes 1..n: D[i][k] is read at every j, so once
    j = k has lowered it on a negative cycle, the later j of that row see the lower value."""
    inf = float("inf")
    d = [[0.0 if i == j else inf for j in range(n)] for i in range(n)]
    for a, b, w in edges:
        if d[a - 1][b - 1] > w:
            d[a - 1][b - 1] = w
    for k in range(n):
        for i in range(n):
            if d[i][k] == inf:
                continue
            for j in range(n):
                if d[i][j] > d[i][k] + d[k][j]:
                    d[i][j] = d[i][k] + d[k][j]
    return {(i + 1, j + 1): d[i][j] for i in range(n) for j in range(n)}


def test_floyd_warshall_relaxes_in_step_order_under_negative_cycles(weighted_graph_with):
    # A self-loop of -1 on 1: relaxing (1, 2) through k = 1 after (1, 1) fell to -2 gives -1.
    assert weighted_graph_with([(1, 1, -1.0), (1, 2, 1.0)]).floyd_warshall_distances() == {
        (1, 1): -2.0, (1, 2): -1.0, (2, 1): float("inf"), (2, 2): 0.0}
    rng = random.Random(7)
    for _ in range(30):
        n = rng.randint(1, 7)
        edges = [(rng.randint(1, n), rng.randint(1, n), float(rng.randint(-3, 5)))
                 for _ in range(rng.randint(0, 3 * n))]
        got = weighted_graph_with(edges, nodes=n).floyd_warshall_distances()
        assert got == floyd_warshall_replica(n, edges), edges


def dijkstra_distances_replica(n, edges, source):
    """The single-source relaxation step by step: a missing distance reads as +inf, and a target
    takes a cost only when that cost is below what it holds, so a NaN or +inf cost reaches nothing."""
    import heapq
    inf = float("inf")
    out = {u: [] for u in range(1, n + 1)}
    for a, b, w in edges:
        out[a].append((b, w))
    dist, heap = {source: 0.0}, [(0.0, source)]
    while heap:
        c, v = heapq.heappop(heap)
        if dist[v] < c:
            continue
        for t, w in out[v]:
            if dist.get(t, inf) > w + c:
                dist[t] = w + c
                heapq.heappush(heap, (w + c, t))
    return dist


# Edges over nodes 1..3 and the table expected: a NaN or +inf weight leads nowhere, -inf leads on.
@pytest.mark.parametrize("edges, table", [
    ([(1, 2, NAN), (2, 3, 1.0)], {1: {1: 0.0}, 2: {2: 0.0, 3: 1.0}, 3: {3: 0.0}}),
    ([(1, 2, INF), (2, 3, 1.0)], {1: {1: 0.0}, 2: {2: 0.0, 3: 1.0}, 3: {3: 0.0}}),
    ([(1, 2, -INF), (2, 3, 1.0)], {1: {1: 0.0, 2: -INF, 3: -INF}, 2: {2: 0.0, 3: 1.0}, 3: {3: 0.0}}),
    # -inf then +inf costs NaN.
    ([(1, 2, -INF), (2, 3, INF)], {1: {1: 0.0, 2: -INF}, 2: {2: 0.0}, 3: {3: 0.0}}),
    # A parallel or longer route of finite cost still reaches the node.
    ([(1, 2, NAN), (1, 2, 2.0), (2, 3, INF), (1, 3, 5.0)],
     {1: {1: 0.0, 2: 2.0, 3: 5.0}, 2: {2: 0.0}, 3: {3: 0.0}}),
    ([(1, 2, INF), (1, 3, 1.0), (3, 2, 1.0)], {1: {1: 0.0, 2: 2.0, 3: 1.0}, 2: {2: 0.0}, 3: {3: 0.0, 2: 1.0}}),
    # A negative weight elsewhere sends the search down its exact, label-correcting road.
    ([(1, 2, NAN), (2, 3, 1.0), (3, 1, -0.5)], {1: {1: 0.0}, 2: {2: 0.0, 3: 1.0, 1: 0.5}, 3: {3: 0.0, 1: -0.5}}),
    ([(1, 2, INF), (1, 3, -1.0), (3, 2, INF)], {1: {1: 0.0, 3: -1.0}, 2: {2: 0.0}, 3: {3: 0.0}}),
], ids=["nan", "inf", "-inf", "-inf-then-inf", "finite-route-beside-nan-and-inf", "inf-beside-a-route",
        "nan-with-a-negative-weight", "inf-with-a-negative-weight"])
def test_all_pairs_distances_reach_no_node_over_a_nan_or_infinite_cost(weighted_graph_with, edges, table):
    g = weighted_graph_with(edges, nodes=3)
    assert g.all_pairs_distances() == table
    assert {s: dijkstra_distances_replica(3, edges, s) for s in (1, 2, 3)} == table
    # The other distance tables agree on what is reached.
    for s in (1, 2, 3):
        reached = {t for t, d in g.bellman_ford_distances(s).items() if d < INF}
        assert reached == table[s].keys()


def test_a_path_search_still_crosses_an_infinite_weight(weighted_graph_with):
    # Unlike the tables, the path search lets any cost reach a node it has not reached.
    g = weighted_graph_with([(1, 2, INF), (2, 3, 1.0)])
    assert g.dijkstra_path(1, 3) == (INF, [1, 2, 3])
    assert g.all_pairs_distances()[1] == {1: 0.0}


def test_all_pairs_distances_follow_the_relaxation_over_any_weights(weighted_graph_with):
    rng = random.Random(11)
    weights = [NAN, INF, 0.0, 0.5, 1.0, 2.5, 4.0]
    for _ in range(30):
        n = rng.randint(1, 7)
        edges = [(rng.randint(1, n), rng.randint(1, n), rng.choice(weights))
                 for _ in range(rng.randint(0, 3 * n))]
        got = weighted_graph_with(edges, nodes=n).all_pairs_distances()
        assert got == {s: dijkstra_distances_replica(n, edges, s) for s in range(1, n + 1)}, edges


# ---- arguments ----

@pytest.mark.parametrize("call, exc, text", [
    (lambda g: g.bfs_path(1.5, 1), TypeError, r"^argument 'source': "),
    (lambda g: g.bfs_path(1, None), TypeError, r"^argument 'target': "),
    (lambda g: g.dijkstra_path("a", 1), TypeError, r"^argument 'source': "),
    (lambda g: g.astar_path(1, 2.0), TypeError, r"^argument 'target': "),
    (lambda g: g.bellman_ford_distances(None), TypeError, r"^argument 'source': "),
    (lambda g: g.max_flow(1, "2"), TypeError, r"^argument 'sink': "),
    (lambda g: g.min_cut_capacity([], 2), TypeError, r"^argument 'source': "),
    (lambda g: g.pagerank(max_iter="x"), TypeError, r"^argument 'max_iter': "),
    (lambda g: g.pagerank(max_iter=2.0), TypeError, r"^argument 'max_iter': "),
    (lambda g: g.pagerank(None), TypeError, r"^argument 'damping': "),
    (lambda g: g.pagerank("0.5"), TypeError, r"^argument 'damping': "),
    (lambda g: g.betweenness_centrality(1), TypeError, r"^argument 'normalized': "),
    (lambda g: g.closeness_centrality(None), TypeError, r"^argument 'normalized': "),
    (lambda g: g.closeness_centrality(normalized=0), TypeError, r"^argument 'normalized': "),
    (lambda g: g.louvain_communities("x"), TypeError, r"^argument 'resolution': "),
    (lambda g: g.girvan_newman_communities(None), TypeError, r"^argument 'k': "),
    (lambda g: g.astar_path(1, 2, 5), TypeError, r"^argument 'heuristic': "),
    (lambda g: g.degree_centrality(1), TypeError, r"takes no arguments"),
    (lambda g: g.is_dag(x=1), TypeError, r"takes no keyword arguments"),
    (lambda g: g.bfs_path(1), TypeError, r"^Graph\.bfs_path\(\) missing 1 required positional argument: 'target'$"),
    (lambda g: g.girvan_newman_communities(), TypeError, r"missing 1 required positional argument: 'k'"),
    (lambda g: g.pagerank(0.85, 10, 1), TypeError, r"takes from 0 to 2 positional arguments but 3 were given"),
    (lambda g: g.pagerank(damping=0.8, dampening=1), TypeError, r"unexpected keyword argument 'dampening'"),
    (lambda g: g.bfs_path(1, 2, source=1), TypeError, r"multiple values for argument 'source'"),
    (lambda g: g.bfs_path(-1, 1), OverflowError, r"^(?!argument)"),
    (lambda g: g.max_flow(1, 2 ** 64), OverflowError, r"^(?!argument)"),
    (lambda g: g.pagerank(max_iter=-1), OverflowError, r"^(?!argument)"),
    (lambda g: g.girvan_newman_communities(-2), OverflowError, r"^(?!argument)"),
])
def test_argument_errors(call, exc, text, graph_with):
    g = graph_with([(1, 2)])
    # Binding errors name the method by its own class.
    text = text.replace(r"^Graph\.", "^" + type(g).__name__ + r"\.")
    with pytest.raises(exc, match=text):
        call(g)


def test_argument_conversions(graph_with):
    g = graph_with([(1, 2)])

    class Index:
        def __index__(self):
            return 2

    assert g.bfs_path(True, Index()) == [1, 2]
    assert g.bfs_path(2 ** 64 - 1, 1) is None
    assert g.pagerank(1) == g.pagerank(1.0)
    assert g.pagerank(damping=0.5, max_iter=True) == g.pagerank(0.5, 1)
    assert g.betweenness_centrality(normalized=False) == {1: 0.0, 2: 0.0}
    assert g.louvain_communities(resolution=1) == g.louvain_communities(1.0)


def numpy_bool(flag):
    return pytest.importorskip("numpy").bool_(flag)


# NumPy 2 calls its boolean scalar type numpy.bool; a stand-in of that name and module.
Numpy2Bool = type("bool", (), {"__module__": "numpy", "__init__": lambda self, flag: setattr(self, "flag", flag),
                               "__bool__": lambda self: self.flag})


@pytest.mark.parametrize("make_flag", [numpy_bool, Numpy2Bool], ids=["numpy.bool_", "numpy.bool"])
@pytest.mark.parametrize("method", ["betweenness_centrality", "closeness_centrality"])
def test_numpy_boolean_flags(make_flag, method, graph_with):
    g = graph_with([(1, 2), (2, 3), (3, 4)])
    run = getattr(g, method)
    assert run(True) != run(False)
    for flag in (False, True):
        assert run(make_flag(flag)) == run(flag)
        assert run(normalized=make_flag(flag)) == run(flag)


def test_signatures(cls):
    g = cls()
    assert str(inspect.signature(g.pagerank)) == "(damping=0.85, max_iter=100)"
    assert str(inspect.signature(g.astar_path)) == "(source, target, heuristic=None)"
    assert cls.bfs_path.__text_signature__ == "($self, source, target)"
    assert cls.degree_centrality.__text_signature__ == "($self)"


ALGORITHM_METHODS = [
    "degree_centrality", "betweenness_centrality", "closeness_centrality", "pagerank", "bfs_path", "dijkstra_path",
    "astar_path", "bellman_ford_distances", "floyd_warshall_distances", "all_pairs_distances",
    "minimum_spanning_tree", "maximum_spanning_tree", "topological_sort", "is_dag", "find_cycles",
    "dag_longest_path", "dag_longest_path_weighted", "transitive_closure", "max_flow", "min_cut_capacity",
    "node_coloring", "edge_coloring", "chromatic_number", "max_weight_matching", "max_cardinality_matching",
    "louvain_communities", "label_propagation_communities", "girvan_newman_communities", "connected_components",
    "strongly_connected_components",
]


def test_method_table_order_and_docs():
    names = [n for n in vars(zub.Graph) if not n.startswith("_")]
    start = names.index("bulk_create_relationships") + 1
    assert names[start:start + 30] == ALGORITHM_METHODS
    assert names[start + 30:] == ["save", "load"]
    assert zub.Graph.pagerank.__doc__ == (
        "PageRank importance score.\n\nArgs:\n    damping:  Damping factor (default 0.85).\n"
        "    max_iter: Maximum iterations (default 100).\n\nReturns: dict mapping node_id \u2192 score (float)")


def test_borrowed_exclusively_refuses_before_converting(graph_with):
    g = graph_with([(1, 2)])
    seen = []

    class Sneaky:
        def __index__(self):
            for call in (lambda: g.pagerank(), lambda: g.bfs_path(1.5, 1)):
                try:
                    call()
                except RuntimeError as e:
                    seen.append(str(e))
            return 1

    g.create_relationship(Sneaky(), 2, "R")
    assert seen == ["Already mutably borrowed"] * 2


# ---- A* heuristic ----

def test_astar_heuristic_guides_with_node_ids(graph_with):
    g = graph_with(WEIGHTED)
    asked = []
    assert g.astar_path(1, 4, lambda n: asked.append(n) or 0) == g.dijkstra_path(1, 4)
    assert asked and set(asked) <= {1, 2, 3, 4, 5} and all(type(n) is int for n in asked)
    # An admissible estimate keeps the answer; other algorithm methods may run inside it.
    assert g.astar_path(1, 4, lambda n: 0.5 if n != 4 and g.is_dag() is False else 0) == g.dijkstra_path(1, 4)
    calls = []
    assert g.astar_path(1, 99, lambda n: calls.append(n) or 0) is None
    assert calls == []


@pytest.mark.parametrize("heuristic, exc, text", [
    (lambda n: 1 / 0, ZeroDivisionError, "division by zero"),
    (lambda n: "far", TypeError, "must be real number"),
    (lambda n, extra: 0, TypeError, "missing 1 required positional argument"),
])
def test_astar_heuristic_errors_reach_the_caller(heuristic, exc, text, graph_with):
    g = graph_with(WEIGHTED)
    with pytest.raises(exc, match=text):
        g.astar_path(1, 4, heuristic)
    assert g.astar_path(1, 4, None) == g.dijkstra_path(1, 4)


def test_astar_heuristic_cannot_change_the_graph(graph_with):
    g = graph_with(WEIGHTED)
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        g.astar_path(1, 4, lambda n: g.execute("CREATE ()") and 0)
    assert g.node_count() == 5


# ---- scale ----

def test_long_chain_through_linear_methods(cls):
    n = 100_000
    g = cls()
    ids = [g.create_node(["C"]) for _ in range(n)]
    for a, b in zip(ids, ids[1:]):
        g.create_relationship(a, b, "NEXT")
    first, last = ids[0], ids[-1]
    assert g.connected_components() == [ids]
    assert len(g.strongly_connected_components()) == n
    assert g.is_dag()
    assert g.topological_sort() == ids
    assert g.find_cycles() == []
    assert g.dag_longest_path() == (n - 1, ids)
    assert g.dag_longest_path_weighted() == (float(n - 1), ids)
    assert len(g.pagerank(max_iter=5)) == n
    assert len(g.degree_centrality()) == n
    assert g.bfs_path(first, last) == ids
    assert g.dijkstra_path(first, last) == (float(n - 1), ids)
    assert g.astar_path(first, last) == (float(n - 1), ids)
    assert g.max_flow(first, last)[0] == 1.0
    assert g.min_cut_capacity(first, last) == 1.0
    assert len(g.minimum_spanning_tree()) == n - 1
    assert len(g.maximum_spanning_tree()) == n - 1
    assert g.chromatic_number() == 2
    assert len(g.node_coloring()) == n
    assert len(g.edge_coloring()) == n - 1
    assert len(g.max_cardinality_matching()) == n // 2
    assert sum(len(c) for c in g.label_propagation_communities()["communities"]) == n
    assert sum(len(c) for c in g.louvain_communities()["communities"]) == n
