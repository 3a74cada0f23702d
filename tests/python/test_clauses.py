"""The clauses that read and change the graph, from Python: CREATE, MERGE, SET, REMOVE, DELETE,
FOREACH, CALL ... YIELD and OPTIONAL MATCH, and what of their changes an opened graph keeps."""

import random

import pytest

import zub
from zub import Graph


def state(g):
    """Every node and relationship with its id, labels or type, and properties in stored order."""
    nodes = g.execute("MATCH (n) RETURN id(n) AS id, labels(n) AS labels, properties(n) AS p "
                      "ORDER BY id")
    rels = g.execute("MATCH (a)-[r]->(b) RETURN id(r) AS id, type(r) AS type, id(a) AS a, "
                     "id(b) AS b, properties(r) AS p ORDER BY id")
    # Key order is part of the state: compare item lists, not dicts.
    return ([(n["id"], n["labels"], list(n["p"].items())) for n in nodes],
            [(r["id"], r["type"], r["a"], r["b"], list(r["p"].items())) for r in rels])


# ---- changes kept across a reopen -----------------------------------------------------------

SEED = "CREATE (n:N {a: 1, b: 2, c: 3})-[:R {w: 1, x: 2}]->(:M {a: 9, z: 8})"

# (name, query, params, the node :N's keys and the relationship's keys afterwards)
REOPEN_CASES = [
    ("remove_node_key", "MATCH (n:N) REMOVE n.b", {}, ["a", "c"], ["w", "x"]),
    ("remove_relationship_key", "MATCH ()-[r:R]->() REMOVE r.w", {}, ["a", "b", "c"], ["x"]),
    ("replace_by_map", "MATCH (n:N)-[r]->() SET n = {c: 0, a: 1}, r = {x: 5}", {}, ["c", "a"],
     ["x"]),
    ("replace_by_parameter", "MATCH (n:N) SET n = $p", {"p": {"q": 1, "a": 2}}, ["q", "a"],
     ["w", "x"]),
    ("replace_by_other_node", "MATCH (n:N), (m:M) SET n = m", {}, ["a", "z"], ["w", "x"]),
    ("replace_by_empty_map", "MATCH (n:N) SET n = {}", {}, [], ["w", "x"]),
    ("remove_then_set_again", "MATCH (n:N) REMOVE n.a SET n.a = 5", {}, ["b", "c", "a"],
     ["w", "x"]),
    ("replace_then_set", "MATCH (n:N) SET n = {b: 0} SET n.a = 4", {}, ["b", "a"], ["w", "x"]),
    ("foreach_remove", "MATCH (n:N)-[r]->() FOREACH (e IN [n, r] | REMOVE e.a, e.x)", {},
     ["b", "c"], ["w"]),
    ("foreach_replace", "MATCH (n:N) FOREACH (i IN [1] | SET n = {c: i})", {}, ["c"], ["w", "x"]),
    ("on_match_replace", "MERGE (n:N {a: 1}) ON MATCH SET n = {b: 7, a: 1}", {}, ["b", "a"],
     ["w", "x"]),
    ("on_match_remove_via_merge_properties",
     "MERGE (n:N {a: 1}) ON MATCH SET n += {d: 4} REMOVE n.c", {}, ["a", "b", "d"], ["w", "x"]),
]


@pytest.mark.parametrize("name, query, params, node_keys, rel_keys", REOPEN_CASES,
                         ids=[c[0] for c in REOPEN_CASES])
def test_removed_keys_stay_removed_after_a_reopen(tmp_path, name, query, params, node_keys,
                                                  rel_keys):
    g = Graph.open(str(tmp_path))
    g.execute(SEED)
    g.execute(query, params)
    [row] = g.execute("MATCH (n:N)-[r]->() RETURN keys(n) AS n, keys(r) AS r")
    assert (row["n"], row["r"]) == (node_keys, rel_keys)
    before = state(g)
    del g
    g = Graph.open(str(tmp_path))
    assert state(g) == before


def test_removals_on_records_created_in_the_same_query_are_kept(tmp_path):
    g = Graph.open(str(tmp_path))
    g.execute("CREATE (n:N {a: 1, b: 2})-[r:R {w: 1, x: 2}]->(m:M {k: 1}) "
              "REMOVE n.a, r.x SET m = {j: 2}, n.a = 3")
    before = state(g)
    assert before == ([(1, ["N"], [("b", 2), ("a", 3)]), (2, ["M"], [("j", 2)])],
                      [(1, "R", 1, 2, [("w", 1)])])
    del g
    assert state(Graph.open(str(tmp_path))) == before


def test_a_checkpoint_after_removals_keeps_them(tmp_path):
    g = Graph.open(str(tmp_path))
    g.execute(SEED)
    g.execute("MATCH (n:N) REMOVE n.a")
    g.checkpoint()
    g.execute("MATCH (n:N) SET n = {z: 0}")
    before = state(g)
    del g
    assert state(Graph.open(str(tmp_path))) == before


# ---- failures: the exact text, and nothing changed -------------------------------------------

def fails(g, query, message, params=None):
    """Runs a query that must fail with `message`, and checks that it changed nothing."""
    before = state(g)
    with pytest.raises(RuntimeError) as info:
        g.execute(query, params or {})
    assert str(info.value) == "Query execution error: " + message
    assert state(g) == before


ROAD = "CREATE (a:A {k: 1})-[:R {w: 1}]->(b:B {k: 2}), (b)-[:S]->(a), (c:C)"

FAILURES = [
    # CREATE refuses what it cannot create
    ("CREATE (a)-[:R]-(b)",
     "Invalid argument: CREATE needs a direction for every relationship: (a)-[:R]->(b) or "
     "(a)<-[:R]-(b)"),
    ("CREATE (a)-[:R*2]->(b)", "Invalid argument: CREATE cannot create a variable-length relationship"),
    ("CREATE (a)-[:R|S]->(b)",
     "Invalid argument: CREATE needs at most one type to create a relationship, got 2"),
    ("MATCH (a:A), (c:C) CREATE p = shortestPath((a)-[:R]->(c))",
     "Invalid argument: CREATE cannot create a shortestPath pattern"),
    ("MATCH ()-[r:R]->() CREATE (r)-[:T]->()",
     "Type error: Cannot create with variable 'r': expected NODE, got RELATIONSHIP"),
    # An inline map sees only what is bound when it is evaluated: not its own element, nor a
    # later one, nor (for a step's node, made first) the step's relationship
    ("CREATE (a {x: b.y}), (b {y: 1})", "Variable not found: b"),
    ("CREATE (a {x: a.y})", "Variable not found: a"),
    ("CREATE (a)-[:R {w: b.y}]->(b {y: 1})", "Variable not found: b"),
    ("CREATE (a)-[r:R]->(b {t: type(r)})", "Variable not found: r"),
    ("CREATE p = (a {n: length(p)})", "Variable not found: p"),
    # MERGE evaluates every map before anything of its pattern is bound
    ("MERGE (a:A {k: 1})-[:R]->(b:B {k: a.k})", "Variable not found: a"),
    # MERGE refuses null values, wherever they stand, also on a later row
    ("MERGE (n:N {v: null})",
     "Constraint violation: Semantic error: Cannot merge node with null property value for key 'v'"),
    ("MATCH (a:A) MERGE (a)-[:R {w: null}]->(:B)",
     "Constraint violation: Semantic error: Cannot merge relationship with null property value for key 'w'"),
    ("MATCH (a:A) MERGE (a)-[:R]->(:B {k: null})",
     "Constraint violation: Cannot merge node with null property value for key 'k'"),
    ("UNWIND [1, null] AS x MERGE (:N {v: x})",
     "Constraint violation: Semantic error: Cannot merge node with null property value for key 'v'"),
    # SET refuses values that cannot be stored, before writing anything
    ("MATCH (n) SET n.x = 1 WITH n MATCH (a:A) SET a.m = {k: 1}",
     "Type error: Cannot store map as property value"),
    ("MATCH (a:A) SET a.m = [1, [2, {k: 1}]]", "Type error: Cannot store map as property value"),
    ("MATCH (a:A), (b:B) SET a.m = b", "Type error: Cannot store NODE as property value"),
    ("MATCH (a:A)-[r]->() SET a.m = [r]", "Type error: Cannot store RELATIONSHIP as property value"),
    ("OPTIONAL MATCH (n:Missing) SET n.k = {a: 1}", "Type error: Cannot store map as property value"),
    ("MATCH (a:A) SET x.k = 1", "Variable not found: x"),
    ("MATCH (a:A) REMOVE x.k", "Variable not found: x"),
    # DELETE refuses a node that keeps a relationship, and values that are no entity
    ("MATCH (n) DELETE n",
     "Constraint violation: Cannot delete node 1 because it still has relationships. "
     "Use DETACH DELETE to remove relationships."),
    ("MATCH (c:C) DELETE c WITH 1 AS x MATCH (a:A) DELETE a",
     "Constraint violation: Cannot delete node 1 because it still has relationships. "
     "Use DETACH DELETE to remove relationships."),
    ("DELETE 1", "Delete error: Cannot delete INTEGER"),
    ("MATCH (a:A) DELETE a.k", "Delete error: Cannot delete INTEGER"),
    ("DELETE {a: 1}", "Delete error: Cannot delete MAP"),
    ("MATCH (n) DETACH DELETE n SET n.k = 1", "Node not found: 1"),
    # FOREACH: a failing iteration undoes the earlier ones
    ("FOREACH (x IN [1, 'a'] | CREATE (:N {v: x - 1}))",
     "Type error: Cannot subtract INTEGER from STRING"),
]


@pytest.mark.parametrize(
    "query, expected",
    [
        # What is bound before a map is evaluated is visible in it: an earlier element of the
        # same CREATE, an earlier clause's variable, in CREATE and in MERGE's match and create.
        ("CREATE (a {x: 1})-[r:R {w: a.x}]->(b {y: a.x + 1}) RETURN r.w AS w, b.y AS y",
         [{"w": 1, "y": 2}]),
        ("CREATE (a {x: 1}), (b {x: a.x + 1}) RETURN b.x AS x", [{"x": 2}]),
        ("MATCH (a:A) CREATE (b {x: a.k}) RETURN b.x AS x", [{"x": 1}]),
        ("MATCH (a:A) MERGE (a)-[r:R {w: a.k}]->(b:B {k: a.k + 1}) RETURN r.w AS w, b.k AS k",
         [{"w": 1, "k": 2}]),
        ("MATCH (a:A) MERGE (a)-[r:R {w: a.k + 1}]->(c:C {k: a.k}) RETURN r.w AS w, c.k AS k",
         [{"w": 2, "k": 1}]),
    ],
)
def test_maps_see_what_is_bound_before_them(new_graph, query, expected):
    new_graph.execute(ROAD)
    assert new_graph.execute(query) == expected


@pytest.mark.parametrize("query, message", FAILURES)
def test_refusals_name_the_fault_and_change_nothing(new_graph, query, message):
    new_graph.execute(ROAD)
    if type(new_graph).__name__ == "NetworKitGraph":
        # The adjacency-list store words its refusal in its own way.
        message = message.replace(
            "Constraint violation: Cannot delete node 1 because it still has relationships. "
            "Use DETACH DELETE to remove relationships.",
            "Delete error: Cannot delete node 1 because it still has relationships. Use DETACH DELETE.",
        )
    fails(new_graph, query, message)


# ---- CREATE ------------------------------------------------------------------------------------

@pytest.mark.parametrize(
    "query, expected",
    [
        ("CREATE ()-[r]->() RETURN type(r) AS t", [{"t": "RELATED"}]),
        ("CREATE (n:A:B {k: 1, z: null}) RETURN labels(n) AS l, properties(n) AS p",
         [{"l": ["A", "B"], "p": {"k": 1, "z": None}}]),
        ("CREATE p = (a:A)-[:R]->(b)<-[:S]-(c) RETURN length(p) AS len, "
         "[n IN nodes(p) | id(n)] AS ids", [{"len": 2, "ids": [1, 2, 3]}]),
        ("UNWIND [1, 2, 3] AS i CREATE (n:N {i: i}) RETURN n.i AS i, id(n) AS id",
         [{"i": 1, "id": 1}, {"i": 2, "id": 2}, {"i": 3, "id": 3}]),
        ("CREATE (a:A) CREATE (a)-[:R]->(b:B) RETURN id(b) AS b", [{"b": 2}]),
        ("CREATE (n $p) RETURN properties(n) AS p", [{"p": {"x": 1.5, "s": "t"}}]),
    ],
)
def test_create(new_graph, query, expected):
    assert new_graph.execute(query, {"p": {"x": 1.5, "s": "t"}}) == expected


def test_create_reuses_bound_nodes_and_makes_one_node_per_row(new_graph):
    new_graph.execute("UNWIND [1, 2] AS i CREATE (:P {i: i})")
    new_graph.execute("MATCH (a:P {i: 1}), (b:P {i: 2}) CREATE (a)-[:R]->(b), (b)-[:R]->(a)")
    assert (new_graph.node_count(), new_graph.edge_count()) == (2, 2)
    rows = new_graph.execute("MATCH (a)-[:R]->(b) RETURN a.i AS a, b.i AS b ORDER BY a")
    assert rows == [{"a": 1, "b": 2}, {"a": 2, "b": 1}]


def test_create_missing_parameter_map(new_graph):
    fails(new_graph, "CREATE (n $p)", "Variable not found: parameter $p")
    fails(new_graph, "CREATE (n $p)", "Type error: Property map parameter $p must be a MAP, got LIST",
          {"p": [1]})


# ---- MERGE -------------------------------------------------------------------------------------

def test_merge_matches_what_exists_and_creates_what_does_not(new_graph):
    g = new_graph
    for _ in range(2):
        g.execute("MERGE (:N {v: 0})")
    assert g.node_count() == 1
    rows = g.execute("UNWIND [1, 1, 2] AS x MERGE (n:N {v: x}) RETURN x, id(n) AS id")
    assert rows == [{"x": 1, "id": 2}, {"x": 1, "id": 2}, {"x": 2, "id": 3}]
    assert g.node_count() == 3


def test_merge_on_create_and_on_match(new_graph):
    q = ("UNWIND $xs AS x MERGE (n:N {v: x}) ON CREATE SET n.made = x, n:New "
         "ON MATCH SET n.seen = coalesce(n.seen, 0) + 1 RETURN n.made AS made, n.seen AS seen, "
         "labels(n) AS l")
    # Every row shows the node as the clause left it.
    assert new_graph.execute(q, {"xs": [1, 1, 2]}) == [
        {"made": 1, "seen": 1, "l": ["N", "New"]},
        {"made": 1, "seen": 1, "l": ["N", "New"]},
        {"made": 2, "seen": None, "l": ["N", "New"]},
    ]
    assert new_graph.execute(q, {"xs": [2]}) == [{"made": 2, "seen": 1, "l": ["N", "New"]}]


def test_merge_relationship_and_path(new_graph):
    g = new_graph
    g.execute("CREATE (:A {k: 1}), (:B {k: 2})")
    q = ("MATCH (a:A), (b:B) MERGE p = (a)-[r:R {w: 1}]->(b) "
         "RETURN length(p) AS len, id(r) AS r, [n IN nodes(p) | n.k] AS ks")
    first = g.execute(q)
    assert first == [{"len": 1, "r": first[0]["r"], "ks": [1, 2]}]
    assert g.execute(q) == first
    assert g.edge_count() == 1
    # Undirected MERGE matches either way and creates left to right.
    assert g.execute("MATCH (a:A), (b:B) MERGE (b)-[r:R {w: 1}]-(a) RETURN id(r) AS r") == [
        {"r": first[0]["r"]}]
    g.execute("MATCH (a:A), (b:B) MERGE (b)-[:T]-(a)")
    assert g.execute("MATCH (x)-[:T]->(y) RETURN x.k AS x, y.k AS y") == [{"x": 2, "y": 1}]


def test_merge_through_an_index_finds_every_match():
    g = Graph()
    g.execute("CREATE INDEX ON :P(id)")
    g.execute("UNWIND range(1, 50) AS i CREATE (:P {id: i % 10, i: i})")
    g.execute("UNWIND $rows AS r MERGE (n:P {id: r.id}) SET n.v = r.v",
              {"rows": [{"id": 3, "v": "x"}, {"id": 77, "v": "y"}]})
    assert g.execute("MATCH (n:P) WHERE n.v = 'x' RETURN count(n) AS c") == [{"c": 5}]
    assert g.execute("MATCH (n:P {id: 77}) RETURN n.v AS v, n.i AS i") == [{"v": "y", "i": None}]



def seed_labelled(g, rnd, n=80):
    """Nodes under :Common, few also :Rare or :Mid, some labelled later by SET so a label's nodes
    are not all made at once; `i` repeats, with 1 beside 1.0."""
    for k in range(n):
        labels = rnd.choice([":Common", ":Common", ":Common", ":Common:Rare", ":Rare:Common",
                             ":Rare", ":Mid:Common", ":Common:Mid:Rare", ""])
        g.execute(f"CREATE (:Seed{labels} {{name: $name, i: $i}})",
                  {"name": f"n{k}", "i": rnd.choice([0, 1, 1.0, 2, "1", -3])})
    g.execute("MATCH (n:Seed) WHERE n.name IN $names SET n:Rare", {"names": [f"n{k}" for k in
                                                                          range(0, n, 7)]})


def plain_state(g):
    """state() with each node's labels as a set: a created node keeps its labels as written."""
    nodes, rels = state(g)
    return [(i, sorted(labels), props) for i, labels, props in nodes], rels


# Labels as written; every order of one set must give the same rows and the same graph.
LABEL_ORDERS = [[":Common:Rare", ":Rare:Common"],
                [":Common:Mid:Rare", ":Rare:Mid:Common", ":Mid:Common:Rare"]]
MERGE_QUERIES = [
    "MERGE (n{L} {{i: $v}}) ON MATCH SET n.hits = coalesce(n.hits, 0) + 1 "
    "ON CREATE SET n.made = true RETURN n.name AS name, n.i AS i",
    "MERGE (n{L} {{i: $v, name: $name}}) ON CREATE SET n.made = true RETURN n.name AS name",
    "MERGE (n{L}) ON MATCH SET n.hits = 1 RETURN n.name AS name",
    "MERGE (n{L} {{}}) RETURN n.name AS name",
    "UNWIND [$v, 7, $v, 1.0] AS v MERGE (n{L} {{i: v}}) ON MATCH SET n.seen = v "
    "RETURN v, n.name AS name",
    "MERGE p = (n{L} {{i: $v}}) RETURN length(p) AS l, n.name AS name",
]


@pytest.mark.parametrize("schema", [None, "CREATE INDEX ON :Rare(i)", "CREATE INDEX ON :Common(i)",
                                    "CREATE INDEX ON :Mid(i)"])
@pytest.mark.parametrize("orders", LABEL_ORDERS, ids=lambda o: o[0])
@pytest.mark.parametrize("query", MERGE_QUERIES)
def test_merge_with_several_labels_ignores_their_written_order(graph_class, query, orders, schema):
    """Randomised: MERGE gives the matched nodes in store order, whichever label its lookup starts
    from: the rows and the graph are those of every other order of the labels, and the matched
    rows are those of a walk over all nodes."""
    for seed in range(3):
        outcomes = []
        for labels in orders:
            g = graph_class()
            if schema:
                g.execute(schema)
            rnd = random.Random(seed)
            seed_labelled(g, rnd)
            for v, name in [(1, "n3"), (-3, "none"), ("1", "n5"), (2, "n10"), (99, "new")]:
                checks = " AND ".join(f"n:{l}" for l in labels.split(":")[1:])
                expected = g.execute(f"MATCH (n) WHERE {checks} AND n.i = $v RETURN n.name AS name",
                                     {"v": v})
                rows = g.execute(query.format(L=labels), {"v": v, "name": name})
                if "{i: $v}" in query and "UNWIND" not in query and expected:
                    assert [r["name"] for r in rows] == [e["name"] for e in expected]
                outcomes.append((v, rows))
            outcomes.append(plain_state(g))
        per_order = len(outcomes) // len(orders)
        first = outcomes[:per_order]
        for k in range(1, len(orders)):
            assert outcomes[k * per_order:(k + 1) * per_order] == first, orders[k]


MATCH_QUERIES = [
    "MATCH (n{L} {{i: $v}}) RETURN n.name AS name",
    "MATCH (n{L} {{i: $v, name: $name}}) RETURN n.name AS name",
    "UNWIND [$v, 1.0, '1'] AS v MATCH (n{L} {{i: v}}) RETURN v, n.name AS name",
    "MATCH (n{L} $map) RETURN n.name AS name",
]


@pytest.mark.parametrize("schema", [None, "CREATE INDEX ON :Rare(i)", "CREATE INDEX ON :Common(i)"])
@pytest.mark.parametrize("orders", LABEL_ORDERS, ids=lambda o: o[0])
@pytest.mark.parametrize("query", MATCH_QUERIES)
def test_match_lookup_with_several_labels_ignores_their_written_order(graph_class, query, orders,
                                                                      schema):
    """A MATCH start found by a property lookup gives the nodes of a walk over all nodes, in their
    order, whichever label the lookup draws from; also as label sizes change between runs of one
    statement."""
    for seed in range(3):
        g = graph_class()
        if schema:
            g.execute(schema)
        seed_labelled(g, random.Random(seed))
        for step in range(3):
            for v, name in [(1, "n3"), (-3, "none"), ("1", "n5"), (2, "n10")]:
                for labels in orders:
                    checks = " AND ".join(f"n:{l}" for l in labels.split(":")[1:])
                    params = {"v": v, "name": name, "map": {"i": v}}
                    rows = g.execute(query.format(L=labels), params)
                    if "UNWIND" in query:
                        expected = g.execute(
                            f"UNWIND [$v, 1.0, '1'] AS v MATCH (n) WHERE {checks} AND n.i = v "
                            "RETURN v, n.name AS name", params)
                    else:
                        extra = " AND n.name = $name" if "name: $name" in query else ""
                        expected = g.execute(
                            f"MATCH (n) WHERE {checks} AND n.i = $v{extra} RETURN n.name AS name",
                            params)
                    assert rows == expected, (labels, v)
            # Change the label sizes, so the smallest label of the pattern changes.
            g.execute(f"UNWIND range(1, {40 * (step + 1)}) AS k CREATE (:Rare:Mid {{i: k % 3}})")


# ---- SET and REMOVE ----------------------------------------------------------------------------

@pytest.mark.parametrize(
    "items, keys, c",
    [
        ("n.b = 9", ["a", "b", "c"], 3),
        ("n.d = 4", ["a", "b", "c", "d"], 3),
        ("n = {c: 0, a: 1}", ["c", "a"], 0),
        ("n += {c: 0, e: 5}", ["a", "b", "c", "e"], 0),
        ("n.a = 1, n = {b: 2}", ["b"], None),
        ("n = {b: 2}, n.a = 1", ["b", "a"], None),
        ("n.c = null", ["a", "b", "c"], None),
        ("n = 5, n += 'x', n = null", ["a", "b", "c"], 3),
        ("n = {}", [], None),
    ],
)
def test_set_keeps_key_order_by_the_kind_of_write(new_graph, items, keys, c):
    new_graph.execute("CREATE (:N {a: 1, b: 2, c: 3})")
    [row] = new_graph.execute(f"MATCH (n:N) SET {items} RETURN properties(n) AS p, n.c AS c")
    assert (list(row["p"]), row["c"]) == (keys, c)


def test_set_applies_row_by_row_and_every_row_shows_the_result(new_graph):
    new_graph.execute("CREATE (:N {c: 1})")
    rows = new_graph.execute("MATCH (n:N) UNWIND [1, 2] AS i SET n.c = n.c + 1 RETURN i, n.c AS c")
    assert rows == [{"i": 1, "c": 3}, {"i": 2, "c": 3}]


def test_set_copies_properties_and_labels(new_graph):
    g = new_graph
    g.execute("CREATE (:A {x: 1, y: 2})-[:R {w: 1}]->(:B {z: 3})")
    rows = g.execute("MATCH (a:A)-[r]->(b:B) SET b = a, r += b, a:L:L, b:M "
                     "RETURN properties(b) AS b, properties(r) AS r, labels(a) AS la, labels(b) AS lb")
    assert rows == [{"b": {"x": 1, "y": 2}, "r": {"w": 1, "x": 1, "y": 2},
                     "la": ["A", "L"], "lb": ["B", "M"]}]


def test_set_with_unbound_or_null_targets_does_nothing(new_graph):
    g = new_graph
    g.execute("CREATE (:N {k: 1})")
    before = state(g)
    for q in ["OPTIONAL MATCH (n:Missing) SET n.k = 1, n = {a: 1}, n += {a: 1}, n:L",
              "MATCH (n:N) SET x = {k: 2}, x += {k: 2}, x:L",
              "MATCH (n:N) WITH n, {k: 1} AS m SET m.k = 2, m = {k: 3}"]:
        g.execute(q)
    assert state(g) == before


def test_set_keeps_indexes_current():
    g = Graph()
    g.execute("CREATE INDEX ON :P(k)")
    g.execute("CREATE (:P {k: 1, name: 'a'}), (:P {k: 2, name: 'b'})")
    g.execute("MATCH (n:P {name: 'a'}) SET n.k = 5")
    assert g.execute("MATCH (n:P {k: 5}) RETURN n.name AS name") == [{"name": "a"}]
    assert g.execute("MATCH (n:P {k: 1}) RETURN n.name AS name") == []
    g.execute("MATCH (n:P {name: 'b'}) SET n = {name: 'b'}")
    assert g.execute("MATCH (n:P {k: 2}) RETURN n") == []
    g.execute("MATCH (n:P {name: 'b'}) SET n += {k: 1}")
    assert g.execute("MATCH (n:P {k: 1}) RETURN n.name AS name") == [{"name": "b"}]
    g.execute("MATCH (n:P {name: 'a'}) REMOVE n.k")
    assert g.execute("MATCH (n:P {k: 5}) RETURN n") == []


def test_remove_properties_and_labels(new_graph):
    g = new_graph
    g.execute("CREATE (n:A:B {a: 1, b: 2, c: 3})-[:R {w: 1, x: 2}]->(:C)")
    rows = g.execute("MATCH (n:A)-[r]->() UNWIND [1, 2] AS i REMOVE n.b, n.b, n.zz, n:B:Z, r.w "
                     "RETURN i, n, r")
    node = {"id": 1, "labels": ["A"], "properties": {"a": 1, "c": 3}}
    assert [row["n"] for row in rows] == [node, node]
    assert list(rows[0]["n"]["properties"]) == ["a", "c"]
    assert rows[0]["r"]["properties"] == {"x": 2}
    # Targets that are no entity, and unbound label targets, are passed over.
    before = state(g)
    g.execute("OPTIONAL MATCH (m:Missing) WITH m, {k: 1} AS map MATCH (n:A)-[r]->() "
              "REMOVE m.x, m:L, map.k, r:L, x:L")
    assert state(g) == before


# ---- DELETE ------------------------------------------------------------------------------------

def test_delete_returns_what_was_matched_and_deletes_once(new_graph):
    g = new_graph
    g.execute("CREATE (:X {k: 1}), (:X {k: 2})")
    rows = g.execute("MATCH (n:X) UNWIND [1, 2] AS i DELETE n RETURN i, n")
    assert [(row["i"], row["n"]) for row in rows] == [
        (1, {"id": 1, "labels": ["X"], "properties": {"k": 1}}),
        (2, {"id": 1, "labels": ["X"], "properties": {"k": 1}}),
        (1, {"id": 2, "labels": ["X"], "properties": {"k": 2}}),
        (2, {"id": 2, "labels": ["X"], "properties": {"k": 2}}),
    ]
    assert g.node_count() == 0


@pytest.mark.parametrize(
    "query, nodes, edges",
    [
        ("MATCH (a:A) DETACH DELETE a", 2, 0),
        ("MATCH (n) DETACH DELETE n", 0, 0),
        ("MATCH ()-[r:R]->() DELETE r", 3, 1),
        ("MATCH p = (:A)-[:R]->(:B) DETACH DELETE p", 1, 0),
        ("MATCH (c:C) DELETE c", 2, 2),
        ("OPTIONAL MATCH (m:Missing) DELETE m", 3, 2),
        ("MATCH (a:A)-[r]-(b) DELETE r, r", 3, 0),
    ],
)
def test_delete_forms(new_graph, query, nodes, edges):
    new_graph.execute(ROAD)
    new_graph.execute(query)
    assert (new_graph.node_count(), new_graph.edge_count()) == (nodes, edges)


# ---- FOREACH -----------------------------------------------------------------------------------

def test_foreach_runs_its_body_per_element_in_order(new_graph):
    g = new_graph
    g.execute("FOREACH (x IN [1, 2] | FOREACH (y IN [10, 20] | CREATE (:N {x: x, y: y})))")
    assert g.execute("MATCH (n:N) RETURN id(n) AS id, n.x AS x, n.y AS y ORDER BY id") == [
        {"id": 1, "x": 1, "y": 10}, {"id": 2, "x": 1, "y": 20},
        {"id": 3, "x": 2, "y": 10}, {"id": 4, "x": 2, "y": 20}]
    g.execute("FOREACH (x IN [1] | CREATE (n:M) SET n.v = x)")
    assert g.execute("MATCH (n:M) RETURN n.v AS v") == [{"v": 1}]


def test_foreach_passes_its_rows_on_and_skips_non_lists(new_graph):
    g = new_graph
    rows = g.execute("UNWIND [[1, 2], null, 3] AS xs FOREACH (x IN xs | CREATE (:N {x: x})) "
                     "RETURN xs")
    assert rows == [{"xs": [1, 2]}, {"xs": None}, {"xs": 3}]
    assert g.execute("MATCH (n:N) RETURN n.x AS x ORDER BY x") == [{"x": 1}, {"x": 2}]


# ---- CALL ... YIELD and OPTIONAL MATCH ---------------------------------------------------------

@pytest.mark.parametrize(
    "query, expected",
    [
        ("CALL db.labels() YIELD label RETURN label ORDER BY label",
         [{"label": "A"}, {"label": "B"}, {"label": "C"}]),
        ("CALL db.labels() YIELD label AS l WHERE l <> 'B' RETURN l ORDER BY l",
         [{"l": "A"}, {"l": "C"}]),
        ("CALL db.relationshipTypes() YIELD * RETURN relationshipType ORDER BY relationshipType",
         [{"relationshipType": "R"}, {"relationshipType": "S"}]),
        ("MATCH (n:Missing) CALL db.labels() YIELD label RETURN label", []),
        ("UNWIND [1, 2] AS x CALL db.propertyKeys() YIELD propertyKey "
         "RETURN x, propertyKey ORDER BY x, propertyKey",
         [{"x": 1, "propertyKey": "k"}, {"x": 1, "propertyKey": "w"},
          {"x": 2, "propertyKey": "k"}, {"x": 2, "propertyKey": "w"}]),
        ("UNWIND [1, 2] AS x OPTIONAL MATCH (n:Missing) RETURN x, n",
         [{"x": 1, "n": None}, {"x": 2, "n": None}]),
        ("MATCH (a:A) OPTIONAL MATCH (a)-[r:S]->(b) RETURN a.k AS a, r, b", [{"a": 1, "r": None, "b": None}]),
        ("MATCH (a:A) OPTIONAL MATCH (a)-[:R]->(b) WHERE b.k = 3 RETURN a.k AS a, b",
         [{"a": 1, "b": None}]),
    ],
)
def test_call_and_optional_match(new_graph, query, expected):
    new_graph.execute(ROAD)
    assert new_graph.execute(query) == expected


@pytest.mark.parametrize(
    "value, kept",
    [(0, False), (0.0, False), (-0.0, False), ("", False), ([], False), ({}, False),
     (None, False), (False, False), (1, True), (-1.5, True), ("a", True), (float("nan"), True),
     ([0], True), ({"k": None}, True), (True, True)],
)
def test_where_keeps_rows_by_truthiness(new_graph, value, kept):
    new_graph.execute("CREATE (:T)")
    rows = new_graph.execute("MATCH (n:T) WHERE $v RETURN count(n) AS c", {"v": value})
    assert rows == [{"c": 1 if kept else 0}]
