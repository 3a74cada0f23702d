"""RustworkxGraph and GraphrsGraph: their method tables, and the store rules every class shares as
queries see them: slot reuse, newest-first relationship lists, delete refusal, path tie rules, and
the walk order the algorithms' ties follow."""

import pytest

from zub import Graph, GraphrsGraph, RustworkxGraph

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
    "degree_centrality": "($self)",
    "betweenness_centrality": "($self, normalized=True)",
    "closeness_centrality": "($self, normalized=True)",
    "pagerank": "($self, damping=0.85, max_iter=100)",
    "bfs_path": "($self, source, target)",
    "dijkstra_path": "($self, source, target)",
    "astar_path": "($self, source, target, heuristic=None)",
    "bellman_ford_distances": "($self, source)",
    "floyd_warshall_distances": "($self)",
    "all_pairs_distances": "($self)",
    "minimum_spanning_tree": "($self)",
    "maximum_spanning_tree": "($self)",
    "topological_sort": "($self)",
    "is_dag": "($self)",
    "find_cycles": "($self)",
    "dag_longest_path": "($self)",
    "dag_longest_path_weighted": "($self)",
    "transitive_closure": "($self)",
    "max_flow": "($self, source, sink)",
    "min_cut_capacity": "($self, source, sink)",
    "node_coloring": "($self)",
    "edge_coloring": "($self)",
    "chromatic_number": "($self)",
    "max_weight_matching": "($self)",
    "max_cardinality_matching": "($self)",
    "louvain_communities": "($self, resolution=None)",
    "label_propagation_communities": "($self)",
    "girvan_newman_communities": "($self, k)",
    "connected_components": "($self)",
    "strongly_connected_components": "($self)",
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


# The classes whose stores keep records in slots with newest-first relationship lists (the
# adjacency-list store keeps lists in adjacency order and words its refusal in its own way).
@pytest.fixture(params=[Graph, RustworkxGraph, GraphrsGraph], ids=lambda c: c.__name__)
def slot_graph(request):
    return request.param()


def test_vacated_slots_are_filled_last_vacated_first(slot_graph):
    g = slot_graph
    g.execute("UNWIND range(1, 3) AS i CREATE (:N {i: i})")
    g.execute("MATCH (n) WHERE id(n) = 1 DELETE n")
    g.execute("MATCH (n) WHERE id(n) = 2 DELETE n")
    g.execute("CREATE (:N {i: 4})")
    g.execute("CREATE (:N {i: 5})")
    assert ids(g, "MATCH (n) RETURN id(n) AS id") == [5, 4, 3]


def test_relationships_come_newest_first(slot_graph):
    g = slot_graph
    g.execute("CREATE (a:A)-[:R]->(b:B), (a)-[:R]->(b)")
    out = "MATCH (:A)-[r]->() RETURN id(r) AS id"
    assert ids(g, out) == [2, 1]
    g.execute("MATCH ()-[r]->() WHERE id(r) = 1 DELETE r")
    g.execute("MATCH (a:A), (b:B) CREATE (a)-[:R]->(b)")
    assert ids(g, out) == [3, 2]
    assert ids(g, "MATCH (:B)<-[r]-() RETURN id(r) AS id") == [3, 2]


def test_deleting_a_node_with_a_relationship_is_refused(slot_graph):
    g = slot_graph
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
def test_shortest_path_tie_rules(slot_graph, create, shortest, every):
    g = slot_graph
    g.execute(create)
    ends = "(a {name: 'a'}), (d {name: 'd'})"
    assert names(g.execute(f"MATCH {ends} MATCH p = shortestPath((a)-[*]->(d)) RETURN p")) == shortest
    assert names(g.execute(f"MATCH {ends} MATCH p = allShortestPaths((a)-[*]->(d)) RETURN p")) == every


def test_parallel_relationships_give_one_path_each_newer_first(slot_graph):
    g = slot_graph
    g.execute("CREATE (a:A)-[:R {n: 1}]->(b:B), (a)-[:R {n: 2}]->(b)")
    rows = g.execute("MATCH (a:A), (b:B) MATCH p = allShortestPaths((a)-[*]->(b)) "
                     "RETURN [r IN relationships(p) | r.n] AS ns")
    assert rows == [{"ns": [2]}, {"ns": [1]}]


# ---- walk order: a relationship created after a deletion takes a deleted one's place ----


def apply(g, steps):
    """Runs ("+", a, b) (create a relationship a->b) and ("-", a, b) (delete it) on nodes 1 to 6."""
    while g.node_count() < 6:
        g.create_node(["N"])
    for op, a, b in steps:
        if op == "+":
            g.create_relationship(a, b, "R")
        else:
            g.execute("MATCH (a)-[r]->(b) WHERE id(a) = $a AND id(b) = $b DELETE r", {"a": a, "b": b})


def walk_of_node_1(g):
    # Node 1 comes first in node order, so the greedy edge colouring, which takes relationships
    # in walk order, gives its relationships colours 0, 1, 2, ... in their walk.
    colours = g.edge_coloring()
    return [end for _, end in sorted((c, end) for (start, end), c in colours.items() if start == 1)]


@pytest.mark.parametrize(
    "steps, walk",
    [
        # The new relationship goes where the deleted one stood, not last.
        pytest.param([("+", 1, 2), ("+", 1, 3), ("+", 1, 4), ("-", 1, 3), ("+", 1, 5)], [2, 5, 4],
                     id="its own node's place"),
        pytest.param([("+", 1, 2), ("+", 1, 3), ("+", 1, 4), ("-", 1, 2), ("-", 1, 4),
                      ("+", 1, 5), ("+", 1, 6)], [6, 3, 5], id="most recently vacated first"),
        # Places are shared by all nodes: one left by node 3 puts node 1's newest first.
        pytest.param([("+", 3, 2), ("+", 1, 2), ("+", 1, 4), ("-", 3, 2), ("+", 1, 5)], [5, 2, 4],
                     id="another node's place"),
    ],
)
def test_a_new_relationship_is_walked_in_a_deleted_ones_place(slot_graph, steps, walk):
    g = slot_graph
    apply(g, steps)
    assert walk_of_node_1(g) == walk
    # Every end of node 1 leads on to one target: of the equally short paths, the search takes
    # the one through the end it walks first.
    target = g.create_node(["N"])
    for end in walk:
        g.create_relationship(end, target, "R")
    assert g.bfs_path(1, target) == [1, walk[0], target]


# Before the reload node 1's walk is 1->5, 1->4 with the first place empty.
BEFORE_RELOAD = [("+", 1, 2), ("+", 1, 3), ("+", 1, 4), ("-", 1, 3), ("+", 1, 5), ("-", 1, 2)]


def reloaded(cls, how, tmp_path):
    if how == "dump":
        g = cls()
        apply(g, BEFORE_RELOAD)
        g.save(str(tmp_path / "g.json"))
        return cls.load(str(tmp_path / "g.json"))
    g = Graph.open(str(tmp_path / "g"))
    apply(g, BEFORE_RELOAD)
    if how == "snapshot":
        g.checkpoint()
    del g
    return Graph.open(str(tmp_path / "g"))


@pytest.mark.parametrize(
    "cls, how, walk_after_create",
    [
        # A dump or a snapshot keeps the walk but leaves no place empty: the new one goes last.
        (Graph, "dump", [5, 4, 6]),
        (RustworkxGraph, "dump", [5, 4, 6]),
        (GraphrsGraph, "dump", [5, 4, 6]),
        (Graph, "snapshot", [5, 4, 6]),
        # Replaying the log makes the same empty place, which the new one takes.
        (Graph, "log", [6, 5, 4]),
    ],
    ids=lambda v: getattr(v, "__name__", None),
)
def test_reloading_keeps_the_walk(cls, how, walk_after_create, tmp_path):
    g = reloaded(cls, how, tmp_path)
    assert walk_of_node_1(g) == [5, 4]
    g.create_relationship(1, 6, "R")
    assert walk_of_node_1(g) == walk_after_create


# ---- the algorithm bridge gives every class the same answers ----

# Every algorithm method with its arguments; ids refer to the fixtures below.
ALGORITHM_CALLS = [
    ("degree_centrality", ()), ("betweenness_centrality", ()), ("betweenness_centrality", (False,)),
    ("closeness_centrality", ()), ("closeness_centrality", (False,)), ("pagerank", ()),
    ("pagerank", (0.5, 10)), ("bfs_path", (1, 5)), ("bfs_path", (5, 1)), ("dijkstra_path", (1, 5)),
    ("astar_path", (1, 5)), ("astar_path", (1, 5, lambda n: 0.0)), ("bellman_ford_distances", (1,)),
    ("floyd_warshall_distances", ()), ("all_pairs_distances", ()), ("minimum_spanning_tree", ()),
    ("maximum_spanning_tree", ()), ("topological_sort", ()), ("is_dag", ()), ("find_cycles", ()),
    ("dag_longest_path", ()), ("dag_longest_path_weighted", ()), ("transitive_closure", ()),
    ("max_flow", (1, 5)), ("min_cut_capacity", (1, 5)), ("node_coloring", ()), ("edge_coloring", ()),
    ("chromatic_number", ()), ("max_weight_matching", ()), ("max_cardinality_matching", ()),
    ("louvain_communities", ()), ("louvain_communities", (2.0,)),
    ("label_propagation_communities", ()), ("girvan_newman_communities", (2,)),
    ("connected_components", ()), ("strongly_connected_components", ()), ("bfs_path", (1, 99)),
]

# Weighted fixtures built by queries, with a deleted node (2) and a deleted relationship so the
# stores hold vacant slots that later records fill.
FIXTURES = {
    "cyclic": [
        "UNWIND range(1, 7) AS i CREATE (:N {i: i})",
        "MATCH (n) WHERE id(n) = 2 DELETE n",
        "UNWIND [[1, 3, 2.0], [3, 4, 3.5], [4, 1, 1.0], [4, 5, 7], [1, 5, 20], [6, 5, 2], [7, 7, 1],"
        " [3, 6, 4]] AS e MATCH (a), (b) WHERE id(a) = e[0] AND id(b) = e[1]"
        " CREATE (a)-[:R {weight: e[2]}]->(b)",
        "MATCH ()-[r]->() WHERE id(r) = 8 DELETE r",
        "MATCH (a), (b) WHERE id(a) = 6 AND id(b) = 1 CREATE (a)-[:R {weight: 1}]->(b)",
    ],
    "dag": [
        "UNWIND range(1, 6) AS i CREATE (:N {i: i})",
        "MATCH (n) WHERE id(n) = 2 DELETE n",
        "UNWIND [[1, 3, 1], [3, 4, 5], [1, 4, 1], [4, 5, 1], [3, 5, 9], [6, 5, 2]] AS e"
        " MATCH (a), (b) WHERE id(a) = e[0] AND id(b) = e[1] CREATE (a)-[:R {weight: e[2]}]->(b)",
    ],
}


def outcome(g, name, args):
    try:
        return ("value", getattr(g, name)(*args))
    except Exception as e:  # the same failure, with the same text, on every class
        return ("error", type(e), str(e))


@pytest.mark.parametrize("fixture", FIXTURES)
@pytest.mark.parametrize("cls", STABLE_CLASSES, ids=lambda c: c.__name__)
def test_algorithms_answer_as_on_graph(cls, fixture):
    ours, reference = cls(), Graph()
    for query in FIXTURES[fixture]:
        ours.execute(query)
        reference.execute(query)
    for name, args in ALGORITHM_CALLS:
        assert outcome(ours, name, args) == outcome(reference, name, args), (name, args)
