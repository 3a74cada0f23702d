"""RustworkxGraph and GraphrsGraph: their method tables, and the store rules every class shares as
queries see them: slot reuse, newest-first relationship lists, delete refusal, path tie rules."""

import pytest

from zub import GraphrsGraph, RustworkxGraph

STABLE_CLASSES = [RustworkxGraph, GraphrsGraph]

# The methods of a stable-graph class in the order of its attribute dict, with their signatures.
STABLE_METHODS = {
    "node_count": "($self)",
    "edge_count": "($self)",
    "execute": "($self, query, params=None)",
    "metrics": "($self)",
    "on_execute": "($self, _callback)",
    "create_node": "($self, labels, properties=None)",
    "create_relationship": "($self, from_node, to_node, rel_type, properties=None)",
}


@pytest.mark.parametrize("cls", STABLE_CLASSES, ids=lambda c: c.__name__)
def test_method_table(cls):
    names = [k for k in cls.__dict__ if not k.startswith("__")]
    assert names[:len(STABLE_METHODS)] == list(STABLE_METHODS)
    for name, signature in STABLE_METHODS.items():
        method = cls.__dict__[name]
        assert method.__text_signature__ == signature, name
        assert method.__doc__ is None, name
    assert "bulk_create_nodes" not in names and "open" not in names


def ids(g, query):
    return [r["id"] for r in g.execute(query)]


def test_vacated_slots_are_filled_last_vacated_first(new_graph):
    g = new_graph
    g.execute("UNWIND range(1, 3) AS i CREATE (:N {i: i})")
    g.execute("MATCH (n) WHERE id(n) = 1 DELETE n")
    g.execute("MATCH (n) WHERE id(n) = 2 DELETE n")
    g.execute("CREATE (:N {i: 4})")
    g.execute("CREATE (:N {i: 5})")
    assert ids(g, "MATCH (n) RETURN id(n) AS id") == [5, 4, 3]


def test_relationships_come_newest_first(new_graph):
    g = new_graph
    g.execute("CREATE (a:A)-[:R]->(b:B), (a)-[:R]->(b)")
    out = "MATCH (:A)-[r]->() RETURN id(r) AS id"
    assert ids(g, out) == [2, 1]
    g.execute("MATCH ()-[r]->() WHERE id(r) = 1 DELETE r")
    g.execute("MATCH (a:A), (b:B) CREATE (a)-[:R]->(b)")
    assert ids(g, out) == [3, 2]
    assert ids(g, "MATCH (:B)<-[r]-() RETURN id(r) AS id") == [3, 2]


def test_deleting_a_node_with_a_relationship_is_refused(new_graph):
    g = new_graph
    g.execute("CREATE (:A)-[:R]->(:B)")
    with pytest.raises(RuntimeError) as info:
        g.execute("MATCH (b:B) DELETE b")
    assert str(info.value) == (
        "Query execution error: Constraint violation: Cannot delete node 2 because it still has "
        "relationships. Use DETACH DELETE to remove relationships.")
    assert (g.node_count(), g.edge_count()) == (2, 1)
    g.execute("MATCH (b:B) DETACH DELETE b")
    assert (g.node_count(), g.edge_count()) == (1, 0)


def names(rows, key="p"):
    return [[n["properties"]["name"] for n in row[key]["nodes"]] for row in rows]


@pytest.mark.parametrize(
    "create, shortest, every",
    [
        # A diamond created a->b, a->c, b->d, c->d: the newer branch first.
        ("CREATE (a {name: 'a'}), (b {name: 'b'}), (c {name: 'c'}), (d {name: 'd'}), "
         "(a)-[:R]->(b), (a)-[:R]->(c), (b)-[:R]->(d), (c)-[:R]->(d)",
         [["a", "c", "d"]], [["a", "c", "d"], ["a", "b", "d"]]),
        # A longer route through older relationships never beats a shorter one.
        ("CREATE (a {name: 'a'})-[:R]->(x {name: 'x'})-[:R]->(d {name: 'd'}), (a)-[:R]->(d)",
         [["a", "d"]], [["a", "d"]]),
    ],
)
def test_shortest_path_tie_rules(new_graph, create, shortest, every):
    g = new_graph
    g.execute(create)
    ends = "(a {name: 'a'}), (d {name: 'd'})"
    assert names(g.execute(f"MATCH {ends} MATCH p = shortestPath((a)-[*]->(d)) RETURN p")) == shortest
    assert names(g.execute(f"MATCH {ends} MATCH p = allShortestPaths((a)-[*]->(d)) RETURN p")) == every


def test_parallel_relationships_give_one_path_each_newer_first(new_graph):
    g = new_graph
    g.execute("CREATE (a:A)-[:R {n: 1}]->(b:B), (a)-[:R {n: 2}]->(b)")
    rows = g.execute("MATCH (a:A), (b:B) MATCH p = allShortestPaths((a)-[*]->(b)) "
                     "RETURN [r IN relationships(p) | r.n] AS ns")
    assert rows == [{"ns": [2]}, {"ns": [1]}]
