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
            "UNWIND [1, 0] AS x CREATE (:Q {v: 1 / x})"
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
