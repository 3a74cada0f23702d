"""Rows handed to Python: one dict per row, keys in column order, across successive calls."""

import gc

import pytest

import zub

# Run in this order on one graph, twice: each result must show its own columns, whatever ran
# before it (the column names of one call are kept for the next).
SUCCESSIVE = [
    ("RETURN 1 AS a, 2 AS b", [{"a": 1, "b": 2}]),
    ("RETURN 1 AS b, 2 AS a", [{"b": 1, "a": 2}]),
    ("RETURN 1 AS a", [{"a": 1}]),
    ("RETURN 1 AS a, 2 AS a", [{"a": 2}]),
    ("RETURN 1 AS a, 2 AS b, 3 AS a", [{"a": 3, "b": 2}]),
    ("UNWIND [] AS x RETURN x AS a, x AS b", []),
    ("RETURN 1 AS a, 2 AS b", [{"a": 1, "b": 2}]),
    ("UNWIND range(1, 3) AS i RETURN i AS a, -i AS b", [{"a": 1, "b": -1}, {"a": 2, "b": -2},
                                                       {"a": 3, "b": -3}]),
    ("CREATE (n:P {k: 1}) RETURN n.k AS k", [{"k": 1}]),
    ("MATCH (n:P) RETURN n.k AS k", [{"k": 1}]),
]


def test_successive_queries_keep_their_own_columns(new_graph):
    for _ in range(2):
        for query, expected in SUCCESSIVE:
            rows = new_graph.execute(query)
            assert rows == expected, query
            for row, want in zip(rows, expected):
                assert list(row) == list(want), query
                assert all(type(key) is str for key in row)
        new_graph.execute("MATCH (n) DELETE n")


def test_rows_are_separate_dicts(new_graph):
    rows = new_graph.execute("UNWIND range(1, 3) AS i RETURN i AS a, 'x' AS b")
    rows[0]["a"] = 100
    rows[1]["extra"] = True
    del rows[2]["b"]
    assert rows == [{"a": 100, "b": "x"}, {"a": 2, "b": "x", "extra": True}, {"a": 3}]
    again = new_graph.execute("UNWIND range(1, 3) AS i RETURN i AS a, 'x' AS b")
    assert again == [{"a": i, "b": "x"} for i in (1, 2, 3)]


def test_one_column_of_every_kind_of_value():
    rows = zub.execute("UNWIND [null, true, 7, 1.5, 'é', [1, [2]], {k: {j: 'v'}}] AS v RETURN v")
    assert [r["v"] for r in rows] == [None, True, 7, 1.5, "é", [1, [2]], {"k": {"j": "v"}}]
    assert type(rows[1]["v"]) is bool and type(rows[2]["v"]) is int


# Consecutive cells of one column: an equal neighbour of another kind, sign or identity must
# still come out as its own value.
NEIGHBOURS = [
    ("[1, 1.0]", [(int, "1"), (float, "1.0")]),
    ("[1.0, 1]", [(float, "1.0"), (int, "1")]),
    ("[0.0, -0.0, 0.0]", [(float, "0.0"), (float, "-0.0"), (float, "0.0")]),
    ("[1, true, 1]", [(int, "1"), (bool, "True"), (int, "1")]),
    ("[0, false, null, 0]", [(int, "0"), (bool, "False"), (type(None), "None"), (int, "0")]),
    ("['1', 1, '1']", [(str, "'1'"), (int, "1"), (str, "'1'")]),
    ("[2^62, 2^62]", [(float, "4.611686018427388e+18")] * 2),
    ("[4611686018427387904, 4611686018427387905, 4611686018427387905]",
     [(int, "4611686018427387904"), (int, "4611686018427387905"), (int, "4611686018427387905")]),
    ("['ab', 'ab', 'abc', 'ab', '']", [(str, "'ab'"), (str, "'ab'"), (str, "'abc'"),
                                         (str, "'ab'"), (str, "''")]),
    ("[0.0/0.0, 0.0/0.0]", [(float, "nan")] * 2),
]


@pytest.mark.parametrize("values,expected", NEIGHBOURS, ids=[v for v, _ in NEIGHBOURS])
def test_equal_neighbours_keep_their_own_kind(values, expected):
    rows = zub.execute(f"UNWIND {values} AS v RETURN v, v AS w")
    assert [(type(r["v"]), repr(r["v"])) for r in rows] == expected
    assert [(type(r["w"]), repr(r["w"])) for r in rows] == expected


TEXTS = ["", "a", "person12345", "a\x00b", "\x7f", "é", "naïve", "日本語", "😀", "a" * 100000,
         "ascii then é"]


@pytest.mark.parametrize("text", TEXTS, ids=range(len(TEXTS)))
def test_texts_come_back_whole(text):
    (row,) = zub.execute("RETURN $s AS s, [$s] AS l, {k: $s} AS m", {"s": text})
    for got in (row["s"], row["l"][0], row["m"]["k"]):
        assert type(got) is str and got == text and hash(got) == hash(text)
        assert got.isascii() == text.isascii() and len(got) == len(text)


def test_equal_neighbouring_containers_are_separate_objects():
    rows = zub.execute("UNWIND [[1], [1]] AS l UNWIND [{k: 1}] AS m RETURN l, m")
    rows[0]["l"].append(2)
    rows[0]["m"]["k"] = 5
    assert rows[1] == {"l": [1], "m": {"k": 1}}


def test_a_value_failing_mid_rows_raises_and_the_next_call_is_whole(new_graph):
    with pytest.raises(OverflowError):
        new_graph.execute("UNWIND [1, 2, 3] AS i RETURN i AS n, CASE WHEN i = 3 "
                          "THEN duration({days: 999999999, hours: 24}) ELSE i END AS v")
    assert new_graph.execute("UNWIND [1, 2] AS i RETURN i AS n, i AS v") == [
        {"n": 1, "v": 1}, {"n": 2, "v": 2}]


def test_many_rows_in_order(new_graph):
    new_graph.execute("UNWIND range(0, 4999) AS i CREATE (:P {i: i, s: toString(i)})")
    rows = new_graph.execute("MATCH (n:P) RETURN n.i AS i, n.s AS s, n.i + 1 AS next ORDER BY i")
    assert rows == [{"i": i, "s": str(i), "next": i + 1} for i in range(5000)]
    assert all(list(r) == ["i", "s", "next"] for r in rows)


@pytest.mark.parametrize("enabled", [True, False])
def test_the_collector_is_left_as_it_was(enabled, new_graph):
    was = gc.isenabled()
    (gc.enable if enabled else gc.disable)()
    try:
        assert len(new_graph.execute("UNWIND range(1, 2000) AS i RETURN i AS n")) == 2000
        assert gc.isenabled() == enabled
        with pytest.raises(OverflowError):
            new_graph.execute("UNWIND [1, 2] AS i RETURN CASE WHEN i = 2 "
                              "THEN duration({days: 999999999, hours: 24}) ELSE i END AS v")
        assert gc.isenabled() == enabled
    finally:
        (gc.enable if was else gc.disable)()


# The keys of every row come in the order the clauses bound the names for that row: CREATE binds
# a step's node before its relationship and a path last; MATCH a path after its elements, and a
# shortest path's ends before its relationships; OPTIONAL MATCH, for a part it leaves out, a path
# before its elements, also beside parts that matched; MERGE as MATCH when it matches and as
# CREATE when it creates; `*` keeps each row's order; a grouping projection shows its grouping
# items first, then its aggregate items. `keys` is the order of every row, or a list of the rows'
# orders.
ONE_PATH = "CREATE ({k: 1})-[:R]->({k: 2})"
MAYBE_PATH = "UNWIND [1, 3] AS x OPTIONAL MATCH p = (a {k: x})-[r]->(b)"
MATCHED_THEN_NOT = [["x", "a", "r", "b", "p"], ["x", "p", "a", "r", "b"]]


@pytest.mark.parametrize(
    "setup, query, keys",
    [
        (None, "CREATE (a)-[r:R]->(b) RETURN *", ["a", "b", "r"]),
        (None, "CREATE p = (a)-[r:R]->(b) RETURN *", ["a", "b", "r", "p"]),
        (None, "CREATE (a), (a)-[r:R]->(b)<-[s:S]-(c) RETURN *", ["a", "b", "r", "c", "s"]),
        ("CREATE (:Q)", "MATCH (a:Q) CREATE (a)-[r:R]->(b) RETURN *", ["a", "b", "r"]),
        (None, "MERGE (a:Q)-[r:R]->(b:Q) RETURN *", ["a", "b", "r"]),
        (None, "MERGE p = (a:Q)-[r:R]->(b:Q) RETURN *", ["a", "b", "r", "p"]),
        ("CREATE (:X)-[:R]->(:X)", "MATCH p = (a)-[r]->(b) RETURN *", ["a", "r", "b", "p"]),
        (None, "UNWIND [1] AS x OPTIONAL MATCH p = (a:Missing)-[r]->(b) RETURN *",
         ["x", "p", "a", "r", "b"]),
        ("CREATE (:X)", "OPTIONAL MATCH (n:X), q = (a:Missing)-[r]->(b) RETURN *",
         ["n", "q", "a", "r", "b"]),
        ("CREATE (:X)", "OPTIONAL MATCH q = (a:Missing)-[r]->(b), (n:X) RETURN *",
         ["q", "a", "r", "b", "n"]),
        (None, "UNWIND [1, 2, 1] AS x WITH count(*) AS c, x AS k RETURN *", ["k", "c"]),
        (None, "UNWIND [1, 2, 1] AS x RETURN count(*) AS c, x AS k", ["k", "c"]),
        (None, "UNWIND [1, 2, 1] AS x RETURN sum(x) AS s, x AS k, count(*) AS c, x + 1 AS j",
         ["k", "j", "s", "c"]),
        (None, "UNWIND [1, 2, 1] AS x RETURN x AS k, count(*) AS c ORDER BY c", ["k", "c"]),
        (ONE_PATH, MAYBE_PATH + " RETURN *", MATCHED_THEN_NOT),
        (ONE_PATH, MAYBE_PATH + " WITH * RETURN *", MATCHED_THEN_NOT),
        (ONE_PATH, MAYBE_PATH + " RETURN * ORDER BY x DESC", MATCHED_THEN_NOT[::-1]),
        (ONE_PATH, MAYBE_PATH + " RETURN *, count(*) AS c",
         [keys + ["c"] for keys in MATCHED_THEN_NOT]),
        (ONE_PATH, MAYBE_PATH + " WITH *, count(*) AS c RETURN *",
         [keys + ["c"] for keys in MATCHED_THEN_NOT]),
        (ONE_PATH, MAYBE_PATH + " RETURN * UNION ALL " + MAYBE_PATH + " RETURN *",
         MATCHED_THEN_NOT * 2),
        (ONE_PATH, MAYBE_PATH + " RETURN * UNION " + MAYBE_PATH + " RETURN *", MATCHED_THEN_NOT),
        (ONE_PATH, "UNWIND [1, 3] AS x OPTIONAL MATCH p = (a {k: x})-[r]->(b), q = (c {k: 2}) "
         "RETURN *", [["x", "a", "r", "b", "p", "c", "q"], ["x", "p", "a", "r", "b", "c", "q"]]),
        (ONE_PATH, "MATCH p = shortestPath((a {k: 1})-[r*]->(b {k: 2})) RETURN *",
         ["a", "b", "r", "p"]),
        (ONE_PATH, "UNWIND [1, 3] AS x "
         "OPTIONAL MATCH p = allShortestPaths((a {k: x})-[r*]->(b {k: 2})) RETURN *",
         [["x", "a", "b", "r", "p"], ["x", "p", "a", "r", "b"]]),
        ("CREATE (:Q)-[:R]->(:Q)", "MERGE (a:Q)-[r:R]->(b:Q) RETURN *", ["a", "r", "b"]),
        ("CREATE (:Q)-[:R]->(:Q)", "MERGE p = (a:Q)-[r:R]->(b:Q) RETURN *", ["a", "r", "b", "p"]),
        (None, "UNWIND [1, 2, 1] AS k MERGE (a:Q {k: k})-[r:R]->(b:Q) RETURN *",
         [["k", "a", "b", "r"], ["k", "a", "b", "r"], ["k", "a", "r", "b"]]),
    ],
)
def test_keys_follow_the_binding_order(new_graph, setup, query, keys):
    if setup:
        new_graph.execute(setup)
    rows = new_graph.execute(query)
    assert rows
    expected = keys if isinstance(keys[0], list) else [keys] * len(rows)
    assert [list(row) for row in rows] == expected


def test_a_row_in_another_order_keeps_its_values_under_their_names(new_graph):
    rows = new_graph.execute("UNWIND [1, 2, 1] AS k MERGE (a:Q {k: k})-[r:R]->(b:Q) "
                             "RETURN *, b.k AS bk")
    assert [list(row) for row in rows][1:] == [["k", "a", "b", "r", "bk"], ["k", "a", "r", "b", "bk"]]
    for row in rows:
        assert row["a"]["properties"] == {"k": row["k"]}
        assert row["r"]["type"] == "R"
        assert row["bk"] is None and row["b"]["labels"] == ["Q"]
    new_graph.execute("MATCH (n) DETACH DELETE n")
    new_graph.execute(ONE_PATH)
    matched, missed = new_graph.execute(MAYBE_PATH + " RETURN *")
    assert matched["x"] == 1 and matched["a"]["properties"] == {"k": 1}
    assert matched["b"]["properties"] == {"k": 2} and matched["p"]["relationships"] == [matched["r"]]
    assert missed == {"x": 3, "p": None, "a": None, "r": None, "b": None}
