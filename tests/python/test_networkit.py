"""NetworKitGraph: the adjacency-list store from Python, where it differs from Graph and where it
must answer exactly as Graph does."""

import pytest

import zub
from zub import Graph, NetworKitGraph


def rows(g, query, params=None):
    return g.execute(query, params)


def test_ids_start_at_one_for_nodes_and_zero_for_relationships():
    g = NetworKitGraph()
    assert rows(g, "CREATE (a)-[r:R]->(b) RETURN id(a) AS a, id(r) AS r, id(b) AS b") == [
        {"a": 1, "r": 0, "b": 2}
    ]
    assert g.create_node(["P"], {"x": 1}) == 3
    assert g.create_relationship(3, 1, "S") == 1
    assert rows(g, "MATCH ()-[r:S]->() RETURN id(r) AS r") == [{"r": 1}]


def test_delete_of_a_node_with_relationships_is_refused_and_changes_nothing():
    g = NetworKitGraph()
    g.execute("CREATE (:P {i: 1})-[:R]->(:P {i: 2})")
    with pytest.raises(RuntimeError) as err:
        g.execute("MATCH (n:P {i: 2}) DELETE n")
    assert str(err.value) == (
        "Query execution error: Delete error: Cannot delete node 2 because it still has "
        "relationships. Use DETACH DELETE."
    )
    assert rows(g, "MATCH (a)-[r]->(b) RETURN a.i AS a, b.i AS b") == [{"a": 1, "b": 2}]
    assert repr(g) == "NetworKitGraph(nodes=2, relationships=1)"


def test_counts_and_repr():
    g = NetworKitGraph()
    assert repr(g) == "NetworKitGraph(nodes=0, relationships=0)"
    g.execute("CREATE (a), (b), (c), (a)-[:R]->(b), (b)-[:R]->(c)")
    assert (g.node_count(), g.edge_count()) == (3, 2)
    assert repr(g) == "NetworKitGraph(nodes=3, relationships=2)"
    g.execute("MATCH (n) WHERE id(n) = 2 DETACH DELETE n")
    assert (g.node_count(), g.edge_count()) == (2, 0)


def test_class_surface():
    assert zub.NetworKitGraph is zub._zub.NetworKitGraph
    assert NetworKitGraph.__module__ == "builtins"
    assert NetworKitGraph.__text_signature__ == "()"
    assert not hasattr(NetworKitGraph, "bulk_create_nodes")
    assert not hasattr(NetworKitGraph, "bulk_create_relationships")
    with pytest.raises(TypeError):
        NetworKitGraph(1)
    with pytest.raises(TypeError):
        type("Sub", (NetworKitGraph,), {})
    assert NetworKitGraph.execute.__text_signature__ == "($self, query, params=None)"


# Changes whose outcome every class reports alike: (setup, change, read, expected rows).
CHANGES = [
    (
        "CREATE (:P {a: 1, b: 2, c: 3})",
        "MATCH (n:P) SET n.b = 20, n.d = 4",
        "MATCH (n:P) RETURN keys(n) AS k, n.b AS b",
        [{"k": ["a", "b", "c", "d"], "b": 20}],
    ),
    (
        "CREATE (:P {a: 1, b: 2, c: 3})",
        "MATCH (n:P) REMOVE n.b, n.zz",
        "MATCH (n:P) RETURN keys(n) AS k",
        [{"k": ["a", "c"]}],
    ),
    (
        "CREATE (:P {a: 1})",
        "MATCH (n:P) SET n = {b: 2, c: 3} REMOVE n.b SET n:L",
        "MATCH (n:L) RETURN properties(n) AS p, labels(n) AS l",
        [{"p": {"c": 3}, "l": ["P", "L"]}],
    ),
    (
        "CREATE (:P:Q)",
        "MATCH (n:P) SET n:Q:R REMOVE n:P",
        "MATCH (n) RETURN labels(n) AS l",
        [{"l": ["Q", "R"]}],
    ),
    (
        "CREATE (:P:Q), (:Q)",
        "MATCH (n:P) REMOVE n:P, n:Q",
        "MATCH (n:Q) RETURN count(n) AS c",
        [{"c": 1}],
    ),
    (
        "CREATE (a:X)-[:R {w: 1}]->(b:Y)",
        "MATCH ()-[r:R]->() SET r.w = 2, r.v = 'x' REMOVE r.w",
        "MATCH ()-[r:R]->() RETURN properties(r) AS p",
        [{"p": {"v": "x"}}],
    ),
    (
        # A self-loop and three other relationships go with the node.
        "CREATE (a:A), (b:B), (c:C), (a)-[:R]->(a), (a)-[:R]->(b), (a)-[:R]->(c), (c)-[:R]->(a),"
        " (b)-[:KEEP]->(c)",
        "MATCH (a:A) DETACH DELETE a",
        "MATCH (x)-[r]->(y) RETURN labels(x) AS x, type(r) AS t, labels(y) AS y",
        [{"x": ["B"], "t": "KEEP", "y": ["C"]}],
    ),
    (
        "CREATE (a:A), (b:B), (a)-[:R {i: 0}]->(b), (a)-[:R {i: 1}]->(b)",
        "MATCH (:A)-[r:R {i: 1}]->(:B) DELETE r",
        "MATCH (:A)-[r]->(:B) RETURN r.i AS i",
        [{"i": 0}],
    ),
    (
        "CREATE (:L {i: 1}), (:L {i: 2})",
        "MATCH (n:L) DETACH DELETE n",
        "MATCH (n:L) RETURN count(n) AS c",
        [{"c": 0}],
    ),
]


@pytest.mark.parametrize("setup,change,read,expected", CHANGES)
def test_changes_read_back_alike(graph_class, setup, change, read, expected):
    g = graph_class()
    g.execute(setup)
    g.execute(change)
    assert rows(g, read) == expected


def test_a_failed_query_changes_nothing():
    g = NetworKitGraph()
    g.execute("CREATE (a:P {i: 1}), (b:P {i: 2}), (a)-[:R]->(b), (b)-[:R]->(a)")
    before = rows(g, "MATCH (a)-[r]->(b) RETURN id(a) AS a, id(r) AS r, id(b) AS b ORDER BY r")
    with pytest.raises(RuntimeError):
        g.execute(
            "MATCH (n:P {i: 1}) DETACH DELETE n WITH count(*) AS c "
            "UNWIND [1, 'a'] AS x CREATE (:Q {v: x - 1})"
        )
    assert rows(g, "MATCH (a)-[r]->(b) RETURN id(a) AS a, id(r) AS r, id(b) AS b ORDER BY r") == before
    # Ids are not handed out again.
    assert rows(g, "CREATE (n) RETURN id(n) AS n") == [{"n": 4}]


def test_shortest_path_follows_the_direction():
    g = NetworKitGraph()
    g.execute("CREATE (a:A)-[:R]->(b:B)-[:R]->(c:C)")
    assert rows(
        g, "MATCH p = shortestPath((a:A)-[*]->(c:C)) RETURN length(p) AS n"
    ) == [{"n": 2}]
    assert rows(g, "MATCH p = shortestPath((c:C)-[*]->(a:A)) RETURN length(p) AS n") == []


# ---- algorithms on the store's own graph ----

def both(edges, nodes=0):
    """A Graph and a NetworKitGraph holding nodes 1..n and one relationship per edge, made alike."""
    count = max([nodes] + [max(a, b) for a, b in edges])
    out = []
    for cls in (Graph, NetworKitGraph):
        g = cls()
        assert [g.create_node(["N"], {"i": i}) for i in range(1, count + 1)] == list(
            range(1, count + 1)
        )
        for a, b in edges:
            g.create_relationship(a, b, "R")
        out.append(g)
    return out


def outcome(g, name, args):
    try:
        return getattr(g, name)(*args)
    except Exception as e:  # the same error on both classes counts as the same answer
        return (type(e), str(e))


# Every algorithm method with arguments that name nodes of the fixtures (and one that doesn't).
CENTRALITIES = [
    ("degree_centrality", ()),
    ("betweenness_centrality", ()),
    ("betweenness_centrality", (False,)),
    ("closeness_centrality", ()),
    ("closeness_centrality", (False,)),
    ("pagerank", ()),
]
CALLS = CENTRALITIES + [
    ("pagerank", (0.5, 1)),
    ("bfs_path", (1, 5)),
    ("dijkstra_path", (1, 5)),
    ("astar_path", (1, 5)),
    ("astar_path", (1, 5, lambda n: 0.0)),
    ("bellman_ford_distances", (1,)),
    ("floyd_warshall_distances", ()),
    ("all_pairs_distances", ()),
    ("minimum_spanning_tree", ()),
    ("maximum_spanning_tree", ()),
    ("topological_sort", ()),
    ("is_dag", ()),
    ("find_cycles", ()),
    ("dag_longest_path", ()),
    ("dag_longest_path_weighted", ()),
    ("transitive_closure", ()),
    ("max_flow", (1, 5)),
    ("min_cut_capacity", (1, 5)),
    ("node_coloring", ()),
    ("edge_coloring", ()),
    ("chromatic_number", ()),
    ("max_weight_matching", ()),
    ("max_cardinality_matching", ()),
    ("louvain_communities", ()),
    ("louvain_communities", (0.5,)),
    ("label_propagation_communities", ()),
    ("girvan_newman_communities", (2,)),
    ("connected_components", ()),
    ("strongly_connected_components", ()),
]

FIXTURES = {
    # Two triangles joined by an edge, a tail, a self-loop and an isolated node.
    "cyclic": ([(1, 2), (2, 3), (3, 1), (3, 4), (4, 5), (5, 6), (6, 4), (6, 7), (7, 7)], 8),
    "dag": ([(1, 2), (2, 3), (1, 3), (3, 4), (4, 5), (2, 5), (6, 5)], 6),
    "empty": ([], 0),
}


def test_every_algorithm_method_is_on_the_class():
    names = {name for name, _ in CALLS}
    assert len(names) == 30
    for name in names:
        assert getattr(NetworKitGraph, name).__text_signature__.startswith("($self")


@pytest.mark.parametrize("fixture", sorted(FIXTURES))
@pytest.mark.parametrize("name,args", CALLS, ids=[f"{n}{a}" for n, a in CALLS])
def test_unweighted_results_equal_graphs(fixture, name, args):
    edges, nodes = FIXTURES[fixture]
    g, nk = both(edges, nodes)
    assert outcome(nk, name, args) == outcome(g, name, args)


def scores_close(ours, theirs):
    assert ours.keys() == theirs.keys()
    for k in ours:
        assert ours[k] == pytest.approx(theirs[k], abs=1e-12), k


def test_after_deletions_centralities_equal_a_fresh_graphs():
    # Deleting nodes 2 and 4 leaves holes below live indexes; node 9 then takes one of them.
    edges = [(1, 2), (2, 3), (3, 1), (3, 4), (4, 5), (5, 6), (6, 3), (1, 5), (7, 8)]
    _, nk = both(edges, 8)
    nk.execute("MATCH (n:N) WHERE n.i IN [2, 4] DETACH DELETE n")
    (new,) = [nk.create_node(["N"], {"i": 9})]
    nk.create_relationship(new, 1, "R")
    fresh = Graph()
    ids = {}
    for row in nk.execute("MATCH (n:N) RETURN id(n) AS id ORDER BY id"):
        ids[row["id"]] = fresh.create_node(["N"], {})
    for row in nk.execute("MATCH (a)-[:R]->(b) RETURN id(a) AS s, id(b) AS t ORDER BY s, t"):
        fresh.create_relationship(ids[row["s"]], ids[row["t"]], "R")
    back = {v: k for k, v in ids.items()}

    def in_nk_ids(scores):
        return {back[k]: v for k, v in scores.items()}

    for name, args in CENTRALITIES:
        ours = getattr(nk, name)(*args)
        assert 2 not in ours and 4 not in ours
        scores_close(ours, in_nk_ids(getattr(fresh, name)(*args)))
    assert sorted(map(sorted, nk.connected_components())) == [[1, 3, 5, 6, 9], [7, 8]]


def test_ids_that_name_no_node_give_none():
    _, nk = both([(1, 2), (2, 3)])
    nk.execute("MATCH (n:N {i: 3}) DETACH DELETE n")
    for bad in (3, 0, 99):
        for call in (nk.bfs_path, nk.dijkstra_path, nk.astar_path, nk.max_flow, nk.min_cut_capacity):
            assert call(1, bad) is None
            assert call(bad, 1) is None
        assert nk.bellman_ford_distances(bad) is None
    assert nk.bfs_path(1, 2) == [1, 2]


def test_weights_are_never_read():
    g, nk = Graph(), NetworKitGraph()
    for x in (g, nk):
        x.execute(
            "CREATE (s:S), (a), (b), (t:T), (s)-[:R {weight: 5}]->(a), (a)-[:R {weight: 5}]->(t),"
            " (s)-[:R {weight: 5}]->(b), (b)-[:R {weight: 5}]->(t)"
        )
    # s -> a -> t and s -> b -> t are equally short; only the cost is fixed.
    assert nk.dijkstra_path(1, 4)[0] == 2.0 and g.dijkstra_path(1, 4)[0] == 10.0
    chain = NetworKitGraph()
    chain.execute("CREATE (a)-[:R {weight: 5}]->(b)-[:R {weight: 5}]->(c)")
    assert chain.dijkstra_path(1, 3) == (2.0, [1, 2, 3])
    assert chain.bellman_ford_distances(1) == {1: 0.0, 2: 1.0, 3: 2.0}
    assert nk.max_flow(1, 4)[0] == 2.0 and nk.min_cut_capacity(1, 4) == 2.0
    assert g.min_cut_capacity(1, 4) == 10.0
    assert {w for _, _, w in nk.minimum_spanning_tree()} == {1.0}
    assert nk.minimum_spanning_tree() == nk.maximum_spanning_tree()
    cycles = Graph(), NetworKitGraph()
    for x in cycles:
        x.execute("CREATE (a)-[:R {weight: 1}]->(b)-[:R {weight: 100}]->(c)-[:R {weight: 1}]->(d)"
                  "-[:R {weight: 100}]->(a)")
    # The heavy pairs b, c and d, a stay together only where weights are read.
    found = [x.louvain_communities()["communities"] for x in cycles]
    assert found == [[[1, 4], [2, 3]], [[1, 2], [3, 4]]]
