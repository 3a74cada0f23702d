"""Statements, UNION, EXISTS, schema commands and whole-query atomicity as a caller of execute meets them."""
import pytest

import zub


def snapshot(g):
    nodes = g.execute("MATCH (n) RETURN n ORDER BY id(n)")
    rels = g.execute("MATCH (a)-[r]->(b) RETURN id(a) AS a, r, id(b) AS b ORDER BY id(r)")
    return nodes, rels


@pytest.mark.parametrize(
    "query, message",
    [
        ("UNWIND 5 AS x RETURN x", "Type error: UNWIND requires a list, got INTEGER"),
        ("MATCH (n) WITH n.x AS x RETURN n", "Variable not found: n"),
        (
            "MATCH (a) WHERE EXISTS { MATCH (a) CREATE (:X) RETURN 1 } RETURN a",
            "Internal error: Mutating clause in read-only EXISTS subquery",
        ),
    ],
)
def test_runner_errors(query, message, new_graph):
    g = new_graph
    g.execute("CREATE (:N {x: 1})")
    with pytest.raises(RuntimeError) as e:
        g.execute(query)
    assert str(e.value) == "Query execution error: " + message


@pytest.mark.parametrize(
    "query, rows",
    [
        ("RETURN 1 AS x UNION RETURN 1 AS x", [{"x": 1}]),
        ("RETURN 1 AS x UNION ALL RETURN 1 AS x", [{"x": 1}, {"x": 1}]),
        ("RETURN 1 AS x UNION RETURN 1.0 AS x", [{"x": 1}, {"x": 1.0}]),
        ("UNWIND null AS x RETURN x", []),
    ],
)
def test_union_and_unwind(query, rows):
    result = zub.execute(query)
    assert result == rows
    assert [type(r["x"]) for r in result] == [type(r["x"]) for r in rows]


def outcome(query, **params):
    try:
        return zub.execute(query, params)
    except RuntimeError as e:
        return str(e)


# UNWIND walks range() without building its list; a list built by range() and unwound from a
# variable is the reference, for its rows and for its errors.
@pytest.mark.parametrize(
    "arguments",
    [
        "1, 5", "5, 1", "5, 1, -2", "0, 10, 3", "3, 3", "0, -10, -4", "-3, 3, 7",
        "9223372036854775800, 9223372036854775807, 3",
        "-9223372036854775808, -9223372036854775806",
        "null, 3", "1, null", "1, 3, null", "'a', 3", "1.0, 3", "1, 5, 0", "1", "1, 2, 3, 4",
        "0, 100000000", "k, 4", "1, k, k", "$lo, $hi", "0, 1 / 0", "k, 2 - k",
    ],
)
def test_unwind_of_range_matches_unwinding_its_list(arguments):
    lazy = f"UNWIND [1, 2, 3] AS k UNWIND range({arguments}) AS i RETURN k, i"
    listed = f"UNWIND [1, 2, 3] AS k WITH k, range({arguments}) AS l UNWIND l AS i RETURN k, i"
    expected = outcome(listed, lo=2, hi=6)
    assert outcome(lazy, lo=2, hi=6) == expected


def test_statement_clock_is_shared_by_union_parts():
    rows = zub.execute("RETURN datetime.statement() AS t UNION ALL RETURN datetime.statement() AS t")
    assert rows[0]["t"] == rows[1]["t"]


def test_exists_keeps_exactly_the_nodes_with_the_relationship(new_graph):
    g = new_graph
    g.execute("CREATE (a {name: 'a'})-[:KNOWS]->(b {name: 'b'}), (c {name: 'c'})-[:LIKES]->(a)")
    q = "MATCH (a) WHERE EXISTS { MATCH (a)-[:KNOWS]->() RETURN 1 } RETURN a.name AS name"
    assert g.execute(q) == [{"name": "a"}]
    assert g.execute("RETURN EXISTS { UNWIND [] AS x RETURN x } AS e") == [{"e": False}]


def test_index_commands_never_change_a_result(new_graph):
    g = new_graph
    g.execute("UNWIND range(1, 30) AS i CREATE (:P {k: i % 4, i: i})")
    q = "MATCH (n:P {k: 3}) RETURN n.i AS i"
    before = g.execute(q)
    assert g.execute("CREATE INDEX ON :P(k)") == []
    assert g.execute(q) == before
    g.execute("DROP INDEX ON :P(k)")
    assert g.execute(q) == before


def test_constraint_commands_are_refused_and_nothing_of_the_script_runs(new_graph):
    g = new_graph
    with pytest.raises(RuntimeError) as e:
        g.execute("CREATE (:P {k: 1}); CREATE CONSTRAINT ON (p:P) ASSERT p.k IS UNIQUE")
    assert str(e.value).startswith("Query execution error: Unexpected rule")
    assert g.node_count() == 0


@pytest.mark.parametrize(
    "script",
    [
        "CREATE (:A); CREATE (:B); RETURN nosuchfn()",
        "UNWIND [1, 2, 0] AS x CREATE (:N {v: CASE x WHEN 0 THEN x - 'a' ELSE x END})",
        "MATCH (a:A) SET a.name = 'z', a:Extra REMOVE a.k WITH a MATCH (b:B) DETACH DELETE b "
        "WITH a SET a = {q: 1} WITH a UNWIND 5 AS x RETURN x",
    ],
)
def test_a_failed_query_leaves_the_graph_exactly_as_before(script, new_graph):
    g = new_graph
    g.execute("CREATE (a:A {k: 1, name: 'a'})-[:R {w: 1}]->(b:B {k: 2}), (a)-[:S]->(b), (b)-[:T]->(a)")
    before = snapshot(g)
    with pytest.raises(RuntimeError):
        g.execute(script)
    assert snapshot(g) == before
    created = g.execute("CREATE (n) RETURN id(n) AS id")[0]["id"]
    assert created > 2  # ids are never handed out twice
