"""MATCH from Python: start nodes, directions, uniqueness, variable length, paths, shortest paths,
several path patterns and OPTIONAL MATCH, on every graph class."""

import itertools
import random

import pytest

# Stores whose neighbour lists come newest first; on the others (neighbour lists in the order the
# relationships were added) only the set of rows is fixed, not their order.
NEWEST_FIRST = {"Graph", "RustworkxGraph", "GraphrsGraph"}

# A(:Person {age: 30}), B(:Person:Admin {age: 30.0}), C(:City);
# r1 A-KNOWS->B {since: 2000}, r2 B-KNOWS->C, r3 A-LIKES->C, r4 C-KNOWS->C, created in that order.
SMALL = (
    "CREATE (a:Person {name: 'A', age: 30}), (b:Person:Admin {name: 'B', age: 30.0}), "
    "(c:City {name: 'C'}), "
    "(a)-[:KNOWS {name: 'r1', since: 2000}]->(b), (b)-[:KNOWS {name: 'r2'}]->(c), "
    "(a)-[:LIKES {name: 'r3'}]->(c), (c)-[:KNOWS {name: 'r4'}]->(c)"
)

# s->a (sa), s->b (sb), a->t (at), b->t (bt), then s->t (st) of another type.
DIAMOND = (
    "CREATE (s {name: 'S'}), (a {name: 'A'}), (b {name: 'B'}), (t {name: 'T'}), "
    "(s)-[:R {name: 'sa'}]->(a), (s)-[:R {name: 'sb'}]->(b), "
    "(a)-[:R {name: 'at'}]->(t), (b)-[:R {name: 'bt'}]->(t), (s)-[:X {name: 'st'}]->(t)"
)


def show(value):
    """Nodes and relationships by their name, paths as name-name-name, lists element-wise."""
    if isinstance(value, list):
        return [show(v) for v in value]
    if isinstance(value, dict):
        if "nodes" in value and "relationships" in value:
            names = [show(value["nodes"][0])]
            for rel, node in zip(value["relationships"], value["nodes"][1:]):
                names += [show(rel), show(node)]
            return "-".join(names)
        if "labels" in value or "type" in value:
            return value["properties"].get("name")
    return value


def rows_of(graph, query, params=None):
    return [tuple(show(v) for v in row.values()) for row in graph.execute(query, params)]


def check(graph, query, expected):
    got = rows_of(graph, query)
    if type(graph).__name__ in NEWEST_FIRST:
        assert got == expected, query
    else:
        assert sorted(got, key=repr) == sorted(expected, key=repr), query


@pytest.fixture
def small(new_graph):
    new_graph.execute(SMALL)
    return new_graph


@pytest.fixture
def diamond(new_graph):
    new_graph.execute(DIAMOND)
    return new_graph


@pytest.mark.parametrize(
    "query, expected",
    [
        # Start candidates: every node in creation order; all labels must be carried.
        ("MATCH (n) RETURN n", [("A",), ("B",), ("C",)]),
        ("MATCH (n:Person) RETURN n", [("A",), ("B",)]),
        ("MATCH (n:Admin:Person) RETURN n", [("B",)]),
        ("MATCH (n:person) RETURN n", []),
        ("MATCH (n:Missing {x: undefinedVariable}) RETURN n", []),
        # Property maps: 30 finds 30.0; null matches nothing; later entries read earlier ones.
        ("MATCH (n {age: 30}) RETURN n", [("A",), ("B",)]),
        ("MATCH (n:Person {age: 30.0, name: 'B'}) RETURN n", [("B",)]),
        ("MATCH (n {nick: null}) RETURN n", []),
        ("MATCH (n {}) RETURN n", [("A",), ("B",), ("C",)]),
        ("MATCH (a:Person)-[:KNOWS]->(b {age: a.age}) RETURN a, b", [("A", "B")]),
        # Directions; undirected lists a self-loop once.
        ("MATCH (x)-[r:KNOWS|LIKES]->(y) RETURN x, r, y",
         [("A", "r3", "C"), ("A", "r1", "B"), ("B", "r2", "C"), ("C", "r4", "C")]),
        ("MATCH (x:Admin)<-[r]-(y) RETURN x, r, y", [("B", "r1", "A")]),
        ("MATCH (x:City)-[r]-(y) RETURN x, r, y",
         [("C", "r4", "C"), ("C", "r3", "A"), ("C", "r2", "B")]),
        ("MATCH (x)-[r:knows]->(y) RETURN r", []),
        ("MATCH (x)-[r {since: 2000}]->(y) RETURN x, r, y", [("A", "r1", "B")]),
        # Relationship uniqueness within a chain; a repeated name demands the same element.
        ("MATCH (a)-[r]->(b)-[r]->(c) RETURN a", []),
        ("MATCH (x)-->(y)<--(x) RETURN x", []),
        ("MATCH (x)-[s]->(y)-[t]->(x) RETURN x", []),
        ("MATCH (x:Person)-->(y)-->(z) RETURN x, y, z",
         [("A", "C", "C"), ("A", "B", "C"), ("B", "C", "C")]),
        ("MATCH (x)-[s]->(x) RETURN x, s", [("C", "r4")]),
        # Variable length: depth first, a path before its extensions; r is always a list.
        ("MATCH (x {name: 'A'})-[r*1..2]->(y) RETURN r, y",
         [(["r1"], "B"), (["r1", "r2"], "C"), (["r3"], "C"), (["r3", "r4"], "C")]),
        ("MATCH (x {name: 'A'})-[r*1]->(y) RETURN r, y", [(["r1"], "B"), (["r3"], "C")]),
        ("MATCH (x {name: 'A'})-[r*3..1]->(y) RETURN r", []),
        ("MATCH (x {name: 'A'})-[r*0..1]->(y) RETURN r, y",
         [([], "A"), (["r1"], "B"), (["r3"], "C")]),
        ("MATCH (x {name: 'A'})-[r*0]->(y) RETURN r, y", [([], "A")]),
        ("MATCH (x {name: 'A'})-[r*]->(y:City) RETURN r",
         [(["r1", "r2"],), (["r1", "r2", "r4"],), (["r3"],), (["r3", "r4"],)]),
        ("MATCH (x {name: 'A'})-[r:LIKES*]->(y) RETURN r", [(["r3"],)]),
        ("MATCH (x {name: 'A'})-[r* {since: 2000}]->(y) RETURN r, y", [(["r1"], "B")]),
        ("MATCH (x {name: 'A'})-[r*..1 {since: 2000}]-(y) RETURN r, y", [(["r1"], "B")]),
        # A relationship list from an earlier clause is walked under the step's checks.
        ("MATCH (:Person {name: 'A'})-[r*2]->(:City) WITH r LIMIT 1 "
         "MATCH (x)-[r*]->(y) RETURN x, y", [("A", "C")]),
        ("MATCH (:Person {name: 'A'})-[r*2]->(:City) WITH r LIMIT 1 "
         "MATCH (x)<-[r*]-(y) RETURN x, y", []),
        # Named paths: nodes in pattern order whatever the directions; each hop once.
        ("MATCH p = (x:Admin) RETURN p", [("B",)]),
        ("MATCH p = (x:Admin)<-[:KNOWS]-(y) RETURN p", [("B-r1-A",)]),
        ("MATCH p = (:Admin)-->()-->(z) RETURN p", [("B-r2-C-r4-C",)]),
        ("MATCH p = (x {name: 'A'})-[*0..1]-(y) RETURN p",
         [("A",), ("A-r1-B",), ("A-r3-C",)]),
        ("MATCH p = (x {name: 'B'})-[s]->(y)-[*1..2]-(z) RETURN p",
         [("B-r2-C-r3-A",), ("B-r2-C-r3-A-r1-B",), ("B-r2-C-r4-C",), ("B-r2-C-r4-C-r3-A",)]),
        # Several path patterns: for each row of the first, the rows of the next that agree.
        ("MATCH (x:Person), (y:City) RETURN x, y", [("A", "C"), ("B", "C")]),
        ("MATCH (x:Person), (x:Admin) RETURN x", [("B",)]),
        ("MATCH (x:Person), (y:Missing), (z) RETURN x", []),
        ("MATCH (x)-[s]->(y), (y)-[t]->(z:City) RETURN x, s, y, t",
         [("A", "r3", "C", "r4"), ("A", "r1", "B", "r2"), ("B", "r2", "C", "r4"),
          ("C", "r4", "C", "r4")]),
        # Uniqueness holds within a path pattern, not across them.
        ("MATCH (x)-[s:LIKES]->(), ()-[t:LIKES]->(y) RETURN s, t", [("r3", "r3")]),
        ("MATCH (x)-[s:LIKES]->(__y), (__y)-[t]->(z) RETURN __y, t", [("C", "r4")]),
        # Earlier clauses restrict the pattern; a variable bound to null matches nothing.
        ("MATCH ()-[r:KNOWS]->() WITH r MATCH (a)-[r]->(b) RETURN a, b",
         [("A", "B"), ("B", "C"), ("C", "C")]),
        ("OPTIONAL MATCH (x:Missing) WITH x MATCH (x)-->(y) RETURN y", []),
        ("OPTIONAL MATCH ()-[r:Missing]->() WITH r MATCH (a)-[r]->(b) RETURN a", []),
        ("OPTIONAL MATCH ()-[r:Missing*]->() WITH r MATCH (a)-[r*]->(b) RETURN a", []),
        # OPTIONAL MATCH: one row of nulls, or the parts that found something.
        ("OPTIONAL MATCH (n:Missing) RETURN n", [(None,)]),
        ("OPTIONAL MATCH (x:Person), (y:Missing) RETURN x, y", [("A", None), ("B", None)]),
        ("OPTIONAL MATCH (x:City), (x)-[r:LIKES]->(y) RETURN x, r, y", [(None, None, None)]),
        ("MATCH (x:Person) OPTIONAL MATCH (x)-[r:LIKES]->(y) RETURN x, r, y",
         [("A", "r3", "C"), ("B", None, None)]),
        ("MATCH (x:Person) OPTIONAL MATCH p = (x)-[:LIKES*]->() RETURN x, p",
         [("A", "A-r3-C"), ("B", None)]),
        # A part left out leaves its variables null for the parts after it: one that names them
        # finds nothing and is left out too; one that does not still matches.
        ("MATCH (x:Person) OPTIONAL MATCH (x)-[:LIKES]->(y), (y)-[r:KNOWS]->(z) RETURN x, y, r, z",
         [("A", "C", "r4", "C"), ("B", None, None, None)]),
        ("MATCH (x:City) OPTIONAL MATCH (x)-[r:LIKES]->(y), ()-[r]->(z) RETURN x, r, z",
         [("C", None, None)]),
        ("MATCH (x:Person) OPTIONAL MATCH (x)-[:LIKES]->(y), (z:City) RETURN x, y, z",
         [("A", "C", "C"), ("B", None, "C")]),
        ("OPTIONAL MATCH (x:Missing), (y {name: x.name}), (z:City) RETURN x, y, z",
         [(None, None, "C")]),
        # Inline maps read earlier path patterns and earlier elements of their chain; a map
        # without a candidate to test is not evaluated.
        ("MATCH (b:Missing {name: a.name}), (a:City) RETURN b", []),
        ("UNWIND [1] AS p MATCH (x:Person)-[:KNOWS]->(y:Missing {name: p.name}) RETURN y", []),
        ("MATCH (x:City), (y:Person {name: x.name}) RETURN y", []),
        ("MATCH (x:Person)-[r:KNOWS]->(y {age: x.age}) RETURN x, r, y", [("A", "r1", "B")]),
        ("MATCH (x)-[r:KNOWS]->(y:Person {age: r.since - 1970}) RETURN x, r, y",
         [("A", "r1", "B")]),
        ("MATCH (x {name: 'A'})-[r:KNOWS*]->(y {name: CASE size(r) WHEN 2 THEN 'C' END}) "
         "RETURN x, r, y", [("A", ["r1", "r2"], "C")]),
        # A part whose property map reads an earlier part's variable is matched on its rows.
        ("OPTIONAL MATCH (x {name: 'A'}), (y {age: x.age}) RETURN x, y", [("A", "A"), ("A", "B")]),
    ],
)
def test_small_graph(small, query, expected):
    check(small, query, expected)


@pytest.mark.parametrize(
    "query, params, expected",
    [
        ("MATCH (n $props) RETURN n", {"props": {"name": "B"}}, [("B",)]),
        ("MATCH (n:Person $props) RETURN n", {"props": {}}, [("A",), ("B",)]),
        ("MATCH (x)-[r $props]->(y) RETURN r", {"props": {"since": 2000}}, [("r1",)]),
        ("MATCH (x {name: 'A'})-[r* $props]->(y) RETURN r", {"props": {"since": 2000}},
         [(["r1"],)]),
        ("MATCH (n:Person {age: $age}) RETURN n", {"age": 30.0}, [("A",), ("B",)]),
        ("UNWIND $rows AS row MATCH (n:Person {age: row.age}) RETURN n",
         {"rows": [{"age": 30}, {"age": 31}, {"age": 30.0}]}, [("A",), ("B",), ("A",), ("B",)]),
    ],
)
def test_parameters(small, query, params, expected):
    assert rows_of(small, query, params) == expected


@pytest.mark.parametrize(
    "query, params, message",
    [
        ("MATCH (n $props) RETURN n", {}, "Variable not found: parameter $props"),
        ("MATCH (n $props) RETURN n", {"props": 5},
         "Type error: Property map $props must be a map, got INTEGER"),
        ("MATCH (n {x: undefinedVariable}) RETURN n", {}, "Variable not found: undefinedVariable"),
        ("WITH 1 AS a MATCH (a)-->(b) RETURN b", {},
         "Type error: Pattern variable a must be bound to a node, got INTEGER"),
        ("WITH [] AS r MATCH (a)-[r]->(b) RETURN b", {},
         "Type error: Pattern variable r must be bound to a relationship, got LIST"),
        ("WITH 'x' AS r MATCH (a)-[r*]->(b) RETURN b", {},
         "Type error: Pattern variable r must be bound to a list of relationships, got STRING"),
        ("MATCH p = shortestPath((a)) RETURN p", {},
         "Path error: shortestPath requires at least one relationship"),
        ("MATCH p = allShortestPaths((a)) RETURN p", {},
         "Path error: shortestPath requires at least one relationship"),
        # An inline map reads only what is bound before its element: a name bound later in the
        # same MATCH (a later path pattern or element, the element itself) is not bound yet.
        ("MATCH (b:Person {name: a.name}), (a:City) RETURN a, b", {}, "Variable not found: a"),
        ("MATCH (x {name: y.name})-[:KNOWS]->(y) RETURN x", {}, "Variable not found: y"),
        ("MATCH (b {name: b.name}) RETURN b", {}, "Variable not found: b"),
        ("MATCH (x)-[r {name: y.name}]->(y) RETURN x", {}, "Variable not found: y"),
        ("MATCH (x)-[r {name: r.name}]->(y) RETURN x", {}, "Variable not found: r"),
        ("MATCH p = (x {name: length(p)}) RETURN x", {}, "Variable not found: p"),
        ("MATCH p = shortestPath((x {name: 'A'})-[*]->(y {name: x.name})) RETURN p", {},
         "Variable not found: x"),
        ("MERGE (n:Person {name: n.name}) RETURN n", {}, "Variable not found: n"),
        # A later element's key that holds for every candidate fails at the first one.
        ("UNWIND [1] AS p MATCH (x:Person)-[:KNOWS]->(y {name: p.name}) RETURN y", {},
         "Type error: Cannot access property 'name' on type INTEGER"),
    ],
)
def test_errors(small, query, params, message):
    with pytest.raises(RuntimeError) as caught:
        small.execute(query, params)
    assert str(caught.value) == f"Query execution error: {message}"


def test_undirected_cycles_count_once(new_graph):
    new_graph.execute("CREATE (a {name: 'a'})-[:T {name: 'e1'}]->(b {name: 'b'})"
                      "-[:T {name: 'e2'}]->(c {name: 'c'})-[:T {name: 'e3'}]->(a)")
    [(walk,)] = rows_of(new_graph, "MATCH (x {name: 'a'})-[r*3]-(x) RETURN r")
    assert walk in (["e3", "e2", "e1"], ["e1", "e2", "e3"])
    check(new_graph, "MATCH (x {name: 'a'})-[r*3]-(x) RETURN r", [(["e3", "e2", "e1"],)])
    assert rows_of(new_graph, "MATCH (x {name: 'b'})-[r*3]->(x) RETURN r") == [(["e2", "e3", "e1"],)]
    # Two parallel relationships: the two orders of one closed walk count once.
    new_graph.execute("CREATE (u {name: 'u'}), (v {name: 'v'}), "
                      "(u)-[:P {name: 'p1'}]->(v), (u)-[:P {name: 'p2'}]->(v)")
    assert len(rows_of(new_graph, "MATCH (x {name: 'u'})-[r*2]-(z) RETURN r, z")) == 1
    # Directed, a relationship is used once per path, so an unbounded search ends.
    assert rows_of(new_graph, "MATCH (x {name: 'a'})-[r*]->(y) RETURN r, y") == [
        (["e1"], "b"), (["e1", "e2"], "c"), (["e1", "e2", "e3"], "a")]


def test_undirected_open_walks_keep_both_directions(new_graph):
    # Between two different nodes a walk and its reverse are distinct paths, even where parallel
    # relationships make the reversed sequence a match from the same start.
    new_graph.execute("CREATE (a:A), (b), (a)-[:R {name: 'r1'}]->(b), (a)-[:R {name: 'r2'}]->(b), "
                      "(a)-[:R {name: 'r3'}]->(b)")
    assert rows_of(new_graph, "MATCH (a:A)-[rs*3]-(b) RETURN count(*)") == [(6,)]
    walks = rows_of(new_graph, "MATCH (a:A)-[rs*3]-(b) RETURN [r IN rs | r.name]")
    assert sorted(walks) == [(list(order),) for order in itertools.permutations(["r1", "r2", "r3"])]


@pytest.mark.parametrize(
    "query, expected",
    [
        # Any type: the direct relationship; only R: one of the two routes.
        ("MATCH p = shortestPath((s {name: 'S'})-[*]->(t {name: 'T'})) RETURN p", [("S-st-T",)]),
        ("MATCH p = shortestPath((s {name: 'S'})-[r:R*]->(t {name: 'T'})) RETURN p, r",
         [("S-sb-B-bt-T", ["sb", "bt"])]),
        ("MATCH p = allShortestPaths((s {name: 'S'})-[:R*]->(t {name: 'T'})) RETURN p",
         [("S-sb-B-bt-T",), ("S-sa-A-at-T",)]),
        ("MATCH allShortestPaths((s {name: 'S'})-[:R*]->(t {name: 'T'})) RETURN s, t",
         [("S", "T"), ("S", "T")]),
        # Bounds: too short a limit finds nothing; a lower bound skips the direct relationship.
        ("MATCH p = shortestPath((s {name: 'S'})-[:R*..1]->(t {name: 'T'})) RETURN p", []),
        ("MATCH p = shortestPath((s {name: 'S'})-[*2..]->(t {name: 'T'})) RETURN p",
         [("S-sb-B-bt-T",)]),
        ("MATCH p = shortestPath((s {name: 'S'})-[*3..5]->(t {name: 'T'})) RETURN p", []),
        # Direction: against the relationships nothing; incoming walks back; undirected tries
        # outgoing relationships before incoming ones.
        ("MATCH p = shortestPath((t {name: 'T'})-[*]->(s {name: 'S'})) RETURN p", []),
        ("MATCH p = shortestPath((t {name: 'T'})<-[*]-(s {name: 'S'})) RETURN p", [("T-st-S",)]),
        ("MATCH p = shortestPath((a {name: 'A'})-[:R*]-(b {name: 'B'})) RETURN p",
         [("A-at-T-bt-B",)]),
        ("MATCH p = shortestPath((s {name: 'S'})-[* {name: 'st'}]->(t {name: 'T'})) RETURN p",
         [("S-st-T",)]),
        # No candidate at one end: no rows, and OPTIONAL gives its null row.
        ("MATCH p = shortestPath((s {name: 'S'})-[*]->(t:Missing)) RETURN p", []),
        ("OPTIONAL MATCH p = shortestPath((s {name: 'S'})-[*]->(t:Missing)) RETURN p", [(None,)]),
        # Joined with another path pattern.
        ("MATCH (s {name: 'S'})-[:X]->(t), p = shortestPath((s)-[:R*]->(t)) RETURN t, p",
         [("T", "S-sb-B-bt-T")]),
    ],
)
def test_shortest_paths(diamond, query, expected):
    got = rows_of(diamond, query)
    if type(diamond).__name__ in NEWEST_FIRST:
        assert got == expected, query
    elif "shortestPath(" in query and ("R*" in query or "*2.." in query) and len(got) == 1:
        # Which of two equally short routes is taken follows the neighbour-list order.
        assert len(got[0][0].split("-")) == len(expected[0][0].split("-")), query
    else:
        assert sorted(got, key=repr) == sorted(expected, key=repr), query


def test_same_variable_at_both_ends_searches_closed_walks(new_graph):
    new_graph.execute("CREATE (a {name: 'a'})-[:T {name: 'e1'}]->(b {name: 'b'})"
                      "-[:T {name: 'e2'}]->(c {name: 'c'})-[:T {name: 'e3'}]->(a), "
                      "({name: 'alone'})")
    assert rows_of(new_graph, "MATCH p = shortestPath((x)-[*]->(x)) RETURN p") == [
        ("a-e1-b-e2-c-e3-a",), ("b-e2-c-e3-a-e1-b",), ("c-e3-a-e1-b-e2-c",)]
    assert rows_of(new_graph, "MATCH p = shortestPath((x {name: 'a'})-[*0..]->(x)) RETURN p") == [
        ("a",)]
    assert rows_of(new_graph, "MATCH p = shortestPath((x {name: 'alone'})-[*]-(x)) RETURN p") == []


def test_index_finds_equal_numbers(graph_class):
    g = graph_class()
    g.execute("CREATE (:P {id: 30.0, name: 'float'}), (:P {id: 30, name: 'int'}), "
              "(:P {id: '30', name: 'text'}), (:Q {id: 30, name: 'other label'})")
    without = rows_of(g, "MATCH (n:P {id: 30}) RETURN n")
    assert without == [("float",), ("int",)]
    g.execute("CREATE INDEX ON :P(id)")
    assert rows_of(g, "MATCH (n:P {id: 30}) RETURN n") == without
    assert rows_of(g, "MATCH (n:P {id: $x}) RETURN n", {"x": 30.0}) == without
    assert rows_of(g, "MATCH (n:P {id: '30'}) RETURN n") == [("text",)]


def test_index_gives_the_rows_of_the_scan(graph_class):
    """Randomised: every query returns the same rows in the same order with and without an index
    on :P(id), also after the indexed values change."""
    rnd = random.Random(15)
    values = [0, 1, 2, 3, 1.0, 2.5, -0.0, "1", "a", True, [1, 2], None]
    plain, indexed = graph_class(), graph_class()
    indexed.execute("CREATE INDEX ON :P(id)")
    nodes = [{"id": rnd.choice(values), "name": f"n{i}", "labels": rnd.choice([":P", ":P:Q", ":Q"])}
             for i in range(60)]
    rels = [(rnd.randrange(60), rnd.randrange(60)) for _ in range(120)]
    for g in (plain, indexed):
        for n in nodes:
            props = {"name": n["name"]}
            if n["id"] is not None:
                props["id"] = n["id"]
            g.execute(f"CREATE (x{n['labels']} $props)", {"props": props})
        g.execute("UNWIND $rels AS r MATCH (a {name: r[0]}), (b {name: r[1]}) CREATE (a)-[:T]->(b)",
                  {"rels": [[f"n{a}", f"n{b}"] for a, b in rels]})
    queries = [
        "MATCH (n:P {id: $v}) RETURN n.name",
        "MATCH (n:P:Q {id: $v}) RETURN n.name",
        "MATCH (n:P {id: $v, name: $name}) RETURN n.name",
        "MATCH (n:P {id: $v})-[:T]->(m) RETURN n.name, m.name",
        "MATCH (m)-[:T]->(n:P {id: $v}) RETURN n.name, m.name",
        "MATCH (n:P $map) RETURN n.name",
        "UNWIND [$v, 1, 'a'] AS v MATCH (n:P {id: v}) RETURN v, n.name",
        "UNWIND [{id: $v}, {id: 2}] AS row MATCH (n:P {id: row.id}) RETURN n.name",
        "MATCH (n:P {id: $v}), (m:P {id: $v}) RETURN n.name, m.name",
        "OPTIONAL MATCH (n:P {id: $v}) RETURN n.name",
    ]
    compared = 0
    for round_ in range(3):
        for v in values + [5, 2.0]:
            params = {"v": v, "name": f"n{rnd.randrange(60)}", "map": {"id": v}}
            for q in queries:
                expected = plain.execute(q, params)
                assert indexed.execute(q, params) == expected, (q, params)
                compared += len(expected)
        # Change some indexed values and labels between rounds.
        for g in (plain, indexed):
            g.execute("MATCH (n) WHERE n.name IN $names SET n.id = $v",
                      {"names": [f"n{i}" for i in range(round_, 60, 7)], "v": values[round_]})
            g.execute("MATCH (n) WHERE n.name IN $names REMOVE n.id",
                      {"names": [f"n{i}" for i in range(round_ + 3, 60, 11)]})
            g.execute("MATCH (n:Q) WHERE n.name IN $names SET n:P",
                      {"names": [f"n{i}" for i in range(round_, 60, 5)]})
    assert compared > 100  # the graphs must give the comparison rows to compare


# An updating clause makes the statement copy each matched entity out of the store as it binds
# it; one that changes nothing keeps the rows the same.
COPYING = " FOREACH (x IN [] | CREATE (:Never)) RETURN "


def copying(query):
    """The same query in a statement that writes (so matched entities are copied at once)."""
    return query.replace(" RETURN ", COPYING, 1)


@pytest.mark.parametrize(
    "query",
    [
        # b is read only by count().
        "MATCH (a)-[:KNOWS]->(b) RETURN count(b) AS n, count(DISTINCT b) AS d",
        "MATCH (a)-[*1..2]->(b) RETURN a.name AS a, count(b) AS n ORDER BY a",
        "MATCH (x:Person) OPTIONAL MATCH (x)-[:LIKES]->(y) RETURN x.name AS x, count(y) AS n",
        # So is a relationship variable of a single hop.
        "MATCH (a)-[r]-(b) RETURN a.name AS a, count(r) AS n, count(DISTINCT r) AS d ORDER BY a",
        # Nodes read through their properties, or whole.
        "MATCH (n) RETURN n.name AS name, n.age AS age, n.missing AS m ORDER BY name",
        "MATCH (a)-[:KNOWS]->(b) WHERE b.age = 30 RETURN a.name AS a, b.name AS b",
        "MATCH (x:Person) OPTIONAL MATCH (x)-[:LIKES]->(y) RETURN x.name AS x, y.name AS y",
        "MATCH (a:Person), (b {age: a.age}) RETURN a.name AS a, b.name AS b",
        "MATCH (a)-[r]->(b) RETURN a, r, b ORDER BY id(r)",
        "MATCH (a)-[r]->(b) RETURN collect(DISTINCT b) AS bs, collect([r]) AS rs",
    ],
)
def test_values_by_id_give_what_copies_give(small, query):
    expected = small.execute(copying(query))
    assert expected
    assert small.execute(query) == expected


def test_counted_hops_give_what_bound_hops_give(graph_class):
    """Randomised: a last hop that only counts (nodes and relationships held by id) gives the
    counts and groups of the same query copying every value, over self-loops, both directions,
    several types, hops after hops whose relationships must not be walked again, and pattern
    predicates that stop at their first match."""
    rnd = random.Random(8)
    g = graph_class()
    g.execute("UNWIND range(0, 24) AS i CREATE (:N {name: 'n' + toString(i), k: i % 3})")
    rels = [(rnd.randrange(25), rnd.randrange(25), rnd.choice("TTU")) for _ in range(90)]
    rels += [(i, i, "T") for i in range(0, 25, 6)]  # self-loops
    for a, b, t in rels:
        g.execute(f"MATCH (a {{name: $a}}), (b {{name: $b}}) CREATE (a)-[:{t}]->(b)",
                  {"a": f"n{a}", "b": f"n{b}"})
    patterns = [
        "(a {k: $k})-[:T]->(b)",
        "(a {k: $k})<-[:T]-(b)",
        "(a {k: $k})-[:T|U]-(b)",
        "(a {k: $k})-[]-(b)",
        "(a {k: $k})-[r1:T]->(m)-[:T]->(b)",
        "(a {k: $k})-[r1]-(m)-[]-(b)",
        "(a {k: $k})-[:T]->(m)-[:U]-(b)",
        "(a {k: $k}), (m)-[:U]->(b)",
        "(a {k: $k})-[:T]->(m), (m)-[:T]->(b)",
    ]
    compared = 0
    for pattern in patterns:
        for k in range(3):
            params = {"k": k}
            full = g.execute(copying(f"MATCH {pattern} RETURN a.name AS a, count(b) AS n, "
                                     f"count(DISTINCT b) AS d ORDER BY a"), params)
            counted = g.execute(f"MATCH {pattern} RETURN a.name AS a, count(b) AS n, "
                                f"count(DISTINCT b) AS d ORDER BY a", params)
            assert counted == full, (pattern, k)
            compared += sum(row["n"] for row in full)
        # The hop as a predicate: stopped at its first match, against a comprehension that
        # walks every match keeping the relationships.
        kept = g.execute("MATCH (a) WHERE size([(a)-[r:T]->(x) | r]) > 0 RETURN a.name AS a "
                         "ORDER BY a")
        assert g.execute("MATCH (a) WHERE (a)-[:T]->() RETURN a.name AS a ORDER BY a") == kept
    assert compared > 200


# A bound above 2^32-1 is refused with the limit, whatever way it is written; the limit itself is
# a bound like any other.
@pytest.mark.parametrize("length, bound", [
    ("*4294967296", "4294967296"),
    ("*0x100000000", "0x100000000"),
    ("*0o40000000000", "0o40000000000"),
    ("*1..4294967296", "4294967296"),
    ("*..0x1FFFFFFFF", "0x1FFFFFFFF"),
    ("*4294967296..", "4294967296"),
    ("*99999999999999999999", "99999999999999999999"),
    ("*0xFFFFFFFFFFFFFFFFFF", "0xFFFFFFFFFFFFFFFFFF"),
])
def test_a_range_bound_above_the_limit_is_refused_with_the_limit(new_graph, length, bound):
    with pytest.raises(RuntimeError) as caught:
        new_graph.execute(f"MATCH (a)-[{length}]->(b) RETURN a")
    assert str(caught.value) == (f"Query execution error: Range bound {bound} is above the limit "
                                 f"4294967295")


@pytest.mark.parametrize("length", ["*4294967295", "*0xFFFFFFFF", "*0o37777777777..", "*2..4294967295"])
def test_a_range_bound_at_the_limit_is_read(new_graph, length):
    new_graph.execute("CREATE (:A)-[:R]->(:B)")
    assert new_graph.execute(f"MATCH (a:A)-[{length}]->(b) RETURN b") == []
    assert new_graph.execute("MATCH (a:A)-[*1..1]->(b) RETURN count(b) AS c") == [{"c": 1}]


@pytest.mark.parametrize(
    "query",
    [
        "MATCH (n) WHERE -n.d < 5 RETURN sum(n.x)",
        "MATCH (n) WHERE -n.d < 5 WITH n.d AS d, sum(n.x) AS s RETURN s",
        "OPTIONAL MATCH (n) WHERE -n.d < 5 RETURN count(n), sum(n.x)",
        "UNWIND [-1, 'z'] AS z MATCH (n {d: -z}) RETURN sum(n.x)",
    ],
)
def test_match_errors_come_before_those_of_the_grouping_it_feeds(new_graph, query):
    # The first node fails sum(), the second the MATCH itself: the MATCH error is the query's.
    new_graph.execute("CREATE (:N {x: 's', d: 1}), (:N {x: 1, d: 'z'})")
    with pytest.raises(RuntimeError) as caught:
        new_graph.execute(query)
    assert str(caught.value) == "Query execution error: Type error: Cannot negate STRING"
    with pytest.raises(RuntimeError) as caught:
        new_graph.execute("MATCH (n) WHERE n.d IS NOT NULL RETURN sum(n.x)")
    assert str(caught.value) == (
        "Query execution error: Type error: sum() requires numeric values, got STRING")


ACCESS_SETUP = (
    "CREATE (:P {id: 1, name: 'int'}), (:P {id: 1.0, name: 'float'}), (:P {id: [1, null], "
    "name: 'list'}), (:P {id: 0.0 / 0.0, name: 'nan'}), (:P {name: 'none'}), (:P {id: 2, name: 'two'})"
)


def access_graph(graph_class, indexed):
    g = graph_class()
    g.execute(ACCESS_SETUP)
    if indexed:
        g.execute("CREATE INDEX ON :P(id)")
    return g


@pytest.mark.parametrize(
    "query, expected",
    [
        # An inline map compares as the pattern's equality; a WHERE as three-valued `=`.
        ("MATCH (n:P {id: [1, null]}) RETURN n", [("list",)]),
        ("MATCH (n:P) WHERE n.id = [1, null] RETURN n", []),
        ("MATCH (n:P) WHERE n.id = 0.0 / 0.0 RETURN n", []),
        ("MATCH (n:P) WHERE n.id = 1 RETURN n", [("int",), ("float",)]),
        ("MATCH (n:P) WHERE n.id IN [1.0, null, 1, 2] RETURN n", [("int",), ("float",), ("two",)]),
        ("MATCH (n:P) WHERE n.id IN [] RETURN n", []),
        ("MATCH (n:P) WHERE n.id IN null RETURN n", []),
        ("MATCH (m:P {name: 'two'}) MATCH (n) WHERE id(n) IN [id(m), -1, toFloat(id(m)), id(m)] "
         "RETURN n", [("two",)]),
        ("MATCH (n:P) WHERE id(n) = 1.5 RETURN n", []),
        ("UNWIND [[2, 1]] AS p MATCH (a:P {id: p[0]}), (b:P {id: p[1]}) RETURN a, b",
         [("two", "int"), ("two", "float")]),
        ("UNWIND [[2, 1]] AS p MATCH (a:P), (b:P) WHERE b.id = p[1] AND a.id = p[0] RETURN a, b",
         [("two", "int"), ("two", "float")]),
        ("MATCH (a:P {id: 2}), (b:P) WHERE b.id = a.id - 1 RETURN b", [("int",), ("float",)]),
        # The same against a node's stored value before it is bound.
        ("MATCH (a:P {name: 'list'}), (b:P) WHERE b.id = a.id RETURN b", []),
        ("MATCH (a:P {name: 'nan'}), (b:P) WHERE b.id = a.id RETURN b", []),
        ("MATCH (a:P {name: 'float'}), (b:P) WHERE b.id IN [a.id, null, [1, null]] RETURN b",
         [("int",), ("float",)]),
        ("MATCH (a:P {name: 'two'}), (b:P) WHERE b.name = a.name + '' RETURN b", [("two",)]),
        ("OPTIONAL MATCH (n:P) WHERE n.id = 7 RETURN n", [(None,)]),
        # A key no candidate reads raises nothing.
        ("MATCH (n:Missing {x: [1]['a']}) RETURN n", []),
        ("MATCH (n:Missing) WHERE n.x = [1]['a'] RETURN n", []),
        ("MATCH (n:P) WHERE n.name = 'zzz' AND size([1][(n.name)]) = 1 RETURN n", []),
    ],
)
@pytest.mark.parametrize("indexed", [False, True])
def test_where_and_inline_keys_keep_their_equality(graph_class, indexed, query, expected):
    g = access_graph(graph_class, indexed)
    assert rows_of(g, query) == expected


@pytest.mark.parametrize(
    "query, message",
    [
        ("MATCH (n:P) WHERE n.id = [1]['a'] RETURN n", "Cannot index"),
        ("MATCH (n:P) WHERE n.id IN 5 RETURN n", "IN"),
        ("MATCH (n:P {id: [1]['a']}) RETURN n", "Cannot index"),
        ("MATCH (a:P), (b:P) WHERE a.name = 'two' AND b.id = toInteger(a.name) RETURN b", None),
    ],
)
@pytest.mark.parametrize("indexed", [False, True])
def test_a_failing_key_raises_where_the_query_reads_it(graph_class, indexed, query, message):
    g = access_graph(graph_class, indexed)
    if message is None:
        assert rows_of(g, query) == []
        return
    with pytest.raises(RuntimeError) as raised:
        g.execute(query)
    assert message.lower() in str(raised.value).lower()


def reused_slots_graph(graph_class):
    """Nodes deleted and made again, so that a store that reuses their places walks them out of
    id order; an index on :P(i)."""
    g = graph_class()
    g.execute("UNWIND range(0, 9) AS i CREATE (:P {i: i})")
    g.execute("MATCH (n:P) WHERE n.i IN [2, 5, 7] DETACH DELETE n")
    g.execute("UNWIND range(10, 13) AS i CREATE (:P {i: i})")
    g.execute("CREATE (:Q {i: 99})")
    g.execute("CREATE INDEX ON :P(i)")
    return g


@pytest.mark.parametrize(
    "label, seek",
    [
        ("", "id(n) IN $ids"),
        (":P", "id(n) IN $ids"),
        (":P", "n.i IN $keys"),
        (":P", "$keys[0] = n.i OR n.i IN $keys"),  # no seek: the plain walk, as a reference
    ],
)
def test_seeks_by_several_keys_give_the_walks_order_once_each(graph_class, label, seek):
    g = reused_slots_graph(graph_class)
    walk = [(r["id"], r["i"]) for r in g.execute(f"MATCH (n{label}) RETURN id(n) AS id, n.i AS i")]
    ids = [node_id for node_id, _ in walk]
    keys = [i for _, i in walk]
    # Backwards, with repeats, a float twin, nulls and keys that find nothing.
    wanted_ids = ids[::-1] + ids[:3] + [float(ids[1]), None, -1, 10**6]
    wanted_keys = keys[::-1] + keys[:3] + [float(keys[1]), None, "x", 10**6]
    got = [(r["id"], r["i"]) for r in g.execute(
        f"MATCH (n{label}) WHERE {seek} RETURN id(n) AS id, n.i AS i",
        {"ids": wanted_ids, "keys": wanted_keys})]
    assert got == walk



def trails(rels, start):
    """The directed walks from `start` (relationships given as (name, a, b)) that take no
    relationship twice, each as its tuple of names: the plain reference for variable length."""
    found = []

    def extend(node, walked):
        for name, a, b in rels:
            if a == node and name not in walked:
                found.append(tuple(walked + [name]))
                extend(b, walked + [name])

    extend(start, [])
    return sorted(found)


def test_long_variable_length_walks_take_each_relationship_once(graph_class):
    """Randomised: walks longer than a few steps (where the search changes how it remembers the
    relationships taken) are exactly the walks of a plain search, self-loops and parallel
    relationships included."""
    rnd = random.Random(23)
    longest = 0
    for round_ in range(3):
        g = graph_class()
        g.execute("UNWIND range(0, 4) AS i CREATE (:N {i: i})")
        rels = [(f"r{k}", rnd.randrange(5), rnd.randrange(5)) for k in range(14)]
        g.execute("UNWIND $rels AS r MATCH (a {i: r[1]}), (b {i: r[2]}) "
                  "CREATE (a)-[:T {name: r[0]}]->(b)", {"rels": [list(r) for r in rels]})
        for start in range(5):
            expected = trails(rels, start)
            got = sorted(tuple(r["properties"]["name"] for r in row["r"]) for row in g.execute(
                "MATCH (a {i: $s})-[r*1..]->(b) RETURN r", {"s": start}))
            assert got == expected, (round_, start)
            longest = max([longest] + [len(w) for w in expected])
    assert longest > 9
