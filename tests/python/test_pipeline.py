"""Rows stream through a query's clauses: what an updating clause changes is seen by every later
read and by none before it, a LIMIT or an EXISTS stops the reading that feeds it, and the error
reported is the first of the earliest clause that fails."""

import pytest


def rows(graph, query, **params):
    return graph.execute(query, params) if params else graph.execute(query)


# The query fails with `message` and every node it made is undone.
def fails_leaving_no_node(graph, query, message):
    with pytest.raises(Exception) as failure:
        graph.execute(query)
    assert message in str(failure.value)
    assert graph.execute("MATCH (n) RETURN count(n) AS c") == [{"c": 0}]


# Updating clauses run on all their rows before anything after them reads the graph.
@pytest.mark.parametrize(
    "setup, query, expected",
    [
        (
            "CREATE (:N {x: 1}), (:N {x: 10})",
            "MATCH (n:N) SET n.x = n.x + 1 RETURN n.x ORDER BY n.x",
            [{"n.x": 2}, {"n.x": 11}],
        ),
        (
            "",
            "UNWIND range(1, 3) AS i CREATE (:L) WITH i MATCH (n:L) RETURN count(n) AS c",
            [{"c": 9}],
        ),
        # The node handed on shows the final value in both rows.
        (
            "CREATE (:N {x: 0})",
            "MATCH (n:N) UNWIND [1, 2] AS k SET n.x = n.x + 1 RETURN n.x AS x, k",
            [{"x": 2, "k": 1}, {"x": 2, "k": 2}],
        ),
        # A MATCH before a CREATE never sees what the CREATE made.
        (
            "CREATE (:M)",
            "MATCH (m:M) CREATE (:M) WITH 1 AS one MATCH (m:M) RETURN count(m) AS c",
            [{"c": 2}],
        ),
        # A LIMIT after an update limits what comes out, never what is changed.
        (
            "CREATE (:N {x: 1}), (:N {x: 2}), (:N {x: 3})",
            "MATCH (n:N) SET n.seen = true WITH n LIMIT 1 MATCH (m:N) WHERE m.seen "
            "RETURN count(m) AS c",
            [{"c": 3}],
        ),
    ],
)
def test_updates_are_seen_by_later_reads_only(new_graph, setup, query, expected):
    if setup:
        new_graph.execute(setup)
    assert rows(new_graph, query) == expected


# Rows a LIMIT or an EXISTS never needs are not made, so their errors are not raised.
@pytest.mark.parametrize(
    "query, expected",
    [
        ("UNWIND [1, 'a'] AS v RETURN v * 2 AS d LIMIT 1", [{"d": 2}]),
        ("UNWIND [1, 'a'] AS v WITH v * 2 AS d LIMIT 1 RETURN d", [{"d": 2}]),
        ("UNWIND [1, 2, 'a'] AS v WITH v * 2 AS d SKIP 1 LIMIT 1 RETURN d", [{"d": 4}]),
        ("RETURN EXISTS { UNWIND [1, 'a'] AS v WITH v * 2 AS d RETURN d } AS e", [{"e": True}]),
        (
            "MATCH (n:P) WHERE EXISTS { UNWIND [n.id, 'a'] AS v WITH v * 2 AS d RETURN d } "
            "RETURN n.id AS id ORDER BY id",
            [{"id": 1}, {"id": 2}],
        ),
    ],
)
def test_reading_stops_once_the_rows_are_there(new_graph, query, expected):
    new_graph.execute("CREATE (:P {id: 1})-[:K]->(:P {id: 2})")
    assert rows(new_graph, query) == expected


# The error reported is the earliest clause's first, even when a later clause meets a failing row
# first.
@pytest.mark.parametrize(
    "query, message",
    [
        (
            "UNWIND [1, 2, 3] AS v WITH v, CASE WHEN v = 3 THEN 's' * 2 ELSE v END AS a "
            "WITH a, CASE WHEN a = 1 THEN 's' / 2 ELSE a END AS b RETURN b",
            "Cannot multiply",
        ),
        (
            "UNWIND [1, 2] AS v WITH v WHERE CASE WHEN v = 2 THEN 's' - 1 ELSE true END "
            "RETURN v * 's' AS x",
            "Cannot subtract",
        ),
        ("UNWIND [1, 2] AS v WITH v * 's' AS x LIMIT -1 RETURN x", "Cannot multiply"),
        ("UNWIND [1, 'a'] AS v CREATE (:N {v: v * 2}) RETURN 1 LIMIT 1", "Cannot multiply"),
    ],
)
def test_the_earliest_clause_error_is_reported(new_graph, query, message):
    fails_leaving_no_node(new_graph, query, message)


# A CREATE that nothing before or after it can watch runs on its rows a batch at a time as they
# come; 2,500 rows make several batches. What reads the graph around it must see what the
# clause-at-a-time order shows.
@pytest.mark.parametrize(
    "query, expected",
    [
        (
            "UNWIND range(1, 2500) AS i CREATE (n:L) "
            "WITH i, id(n) AS id WITH collect(id) AS ids "
            "RETURN size(ids) AS c, ids[2499] - ids[0] AS span",
            [{"c": 2500, "span": 2499}],
        ),
        # Two CREATEs: every :A is made before the first :B.
        (
            "UNWIND range(1, 2500) AS i CREATE (a:A) CREATE (b:B) "
            "RETURN min(id(b) - id(a)) AS low, max(id(b) - id(a)) AS high",
            [{"low": 2500, "high": 2500}],
        ),
        # A read before the CREATE sees none of its nodes; a read after sees all of them.
        (
            "UNWIND range(1, 2500) AS i WITH i, EXISTS { MATCH (x:L) } AS before CREATE (:L) "
            "RETURN collect(DISTINCT before) AS before",
            [{"before": [False]}],
        ),
        (
            "UNWIND range(1, 2500) AS i CREATE (:L {i: i}) "
            "RETURN collect(DISTINCT EXISTS { MATCH (x:L {i: 2500}) }) AS seen",
            [{"seen": [True]}],
        ),
        (
            "UNWIND range(1, 2500) AS i CREATE (:L) WITH i WHERE i = 1 "
            "MATCH (n:L) RETURN count(n) AS c",
            [{"c": 2500}],
        ),
        (
            "UNWIND range(1, 2500) AS i CREATE (:L {i: i}) WITH i "
            "WHERE EXISTS { MATCH (n:L {i: 2500}) } RETURN count(*) AS c",
            [{"c": 2500}],
        ),
        # A LIMIT after it limits the rows, never the nodes made.
        (
            "UNWIND range(1, 2500) AS i CREATE (n:L {i: i}) WITH n LIMIT 2 "
            "MATCH (m:L) RETURN count(m) AS c",
            [{"c": 5000}],
        ),
    ],
)
def test_a_streaming_create_is_not_seen_to_stream(new_graph, query, expected):
    assert rows(new_graph, query) == expected


# Once the steps after a streaming CREATE want no more rows they get none, and the CREATE still
# runs on every row: the result holds the rows asked for, the store every node, whether the
# rows come from a list given or from a range.
@pytest.mark.parametrize(
    "query, params",
    [
        ("UNWIND range(1, 2500) AS i CREATE (n:L {i: i}) RETURN i, n.i AS k LIMIT 2", {}),
        ("UNWIND $l AS m CREATE (n:L {i: m.i}) RETURN m.i AS i, n.i AS k LIMIT 2",
         {"l": [{"i": i} for i in range(1, 2501)]}),
    ],
)
def test_a_limit_after_a_streaming_create_stops_its_rows_not_its_nodes(new_graph, query, params):
    assert rows(new_graph, query, **params) == [{"i": 1, "k": 1}, {"i": 2, "k": 2}]
    assert rows(new_graph, "MATCH (n:L) RETURN count(n) AS c, max(n.i) AS top") == [
        {"c": 2500, "top": 2500}
    ]


# Its errors are those of the clause-at-a-time order, and the graph is left as it was.
@pytest.mark.parametrize(
    "query, message",
    [
        (
            "UNWIND range(1, 2500) AS i CREATE (:L {x: CASE WHEN i = 2000 THEN [1]['a'] ELSE i END})",
            "Cannot index",
        ),
        # The CREATE fails in its first batch, the WITH before it on a later row: the WITH's
        # error is reported.
        (
            "UNWIND range(1, 2500) AS i WITH i, CASE WHEN i = 2400 THEN 's' * 2 ELSE i END AS j "
            "CREATE (:L {x: CASE WHEN i = 10 THEN [1]['a'] ELSE j END})",
            "Cannot multiply",
        ),
        (
            "UNWIND range(1, 2500) AS i CREATE (:L) WITH i "
            "RETURN CASE WHEN i = 1500 THEN [1]['a'] ELSE i END AS x",
            "Cannot index",
        ),
    ],
)
def test_a_streaming_create_fails_as_a_whole(new_graph, query, message):
    fails_leaving_no_node(new_graph, query, message)


# A query's steps are kept between its runs: each run starts from nothing the one before left,
# whether that one ended well or failed.
@pytest.mark.parametrize(
    "query, runs",
    [
        (
            "UNWIND $xs AS x RETURN DISTINCT x",
            [({"xs": [1, 1, 2]}, [{"x": 1}, {"x": 2}]), ({"xs": [2, 1]}, [{"x": 2}, {"x": 1}])],
        ),
        (
            "UNWIND range(1, 10) AS x RETURN x SKIP $s LIMIT $l",
            [({"s": 0, "l": 2}, [{"x": 1}, {"x": 2}]), ({"s": 3, "l": 1}, [{"x": 4}])],
        ),
        (
            "UNWIND $xs AS x RETURN x % 2 AS k, count(*) AS c",
            [
                ({"xs": [1, 2, 3]}, [{"k": 1, "c": 2}, {"k": 0, "c": 1}]),
                ({"xs": [2]}, [{"k": 0, "c": 1}]),
            ],
        ),
        (
            "UNWIND $xs AS x RETURN count(*) AS c, collect(x * 2) AS d",
            [
                ({"xs": [1, "a"]}, "Cannot multiply"),
                ({"xs": [2, 5]}, [{"c": 2, "d": [4, 10]}]),
            ],
        ),
        (
            "UNWIND $xs AS x RETURN x * 2 AS k, count(*) AS c",
            [
                ({"xs": [1, 1, "a"]}, "Cannot multiply"),
                ({"xs": [1]}, [{"k": 2, "c": 1}]),
            ],
        ),
        (
            "UNWIND $xs AS x WITH DISTINCT x RETURN x * 2 AS y ORDER BY y LIMIT 2",
            [
                ({"xs": [1, "a", 3]}, "Cannot multiply"),
                ({"xs": [3, 1, 1]}, [{"y": 2}, {"y": 6}]),
                ({"xs": [2, "a"]}, "Cannot multiply"),
                ({"xs": [5]}, [{"y": 10}]),
            ],
        ),
    ],
)
def test_each_run_starts_afresh(new_graph, query, runs):
    for params, expected in runs:
        if isinstance(expected, str):
            with pytest.raises(Exception) as failure:
                new_graph.execute(query, params)
            assert expected in str(failure.value)
        else:
            assert new_graph.execute(query, params) == expected


# A MATCH fused with the CREATE that links what it found keeps each match's nodes and values apart,
# though the nodes come back match after match and input row after input row.
@pytest.mark.parametrize(
    "match",
    [
        "MATCH (a:N), (b:N) WHERE a.k <> 3 ",
        "UNWIND [1, 2, 4, 5, 6] AS x MATCH (a:N {k: x}), (b:N) ",
    ],
)
@pytest.mark.parametrize(
    "create, check",
    [
        ("CREATE (a)-[:R]->(b)", "RETURN a.k AS a, b.k AS b, 0 AS s"),
        (
            "CREATE (a)-[:R {s: a.k * 10 + b.k}]->(b)",
            "RETURN a.k AS a, b.k AS b, r.s - a.k * 10 - b.k AS s",
        ),
        ("CREATE (b)<-[:R {s: b.k}]-(a)", "RETURN a.k AS a, b.k AS b, r.s - b.k AS s"),
    ],
)
def test_a_fused_match_create_links_every_match(new_graph, match, create, check):
    new_graph.execute("UNWIND range(1, 6) AS k CREATE (:N {k: k})")
    new_graph.execute(match + create)
    got = new_graph.execute("MATCH (a:N)-[r:R]->(b:N) " + check + " ORDER BY a, b")
    assert got == [{"a": a, "b": b, "s": 0} for a in range(1, 7) if a != 3 for b in range(1, 7)]


# UNWIND gives each element a row of its own where a later step keeps the rows it is given (an
# update, ORDER BY, the result), and lends one row otherwise: each row kept holds its own element
# and the values bound before it, whether rows were dropped on the way or the UNWIND's own input
# was lent.
@pytest.mark.parametrize(
    "setup, query, params, expected",
    [
        # One list unwound twice.
        (
            "",
            "UNWIND $l AS a UNWIND $l AS b CREATE (:P) RETURN a, b.k AS b",
            {"l": [{"k": 1}, {"k": 2}]},
            [{"a": {"k": 1}, "b": 1}, {"a": {"k": 1}, "b": 2},
             {"a": {"k": 2}, "b": 1}, {"a": {"k": 2}, "b": 2}],
        ),
        # Rows dropped by a WHERE and by a LIMIT between the UNWIND and the update.
        (
            "",
            "UNWIND $l AS m WITH m WHERE m.k % 2 = 0 CREATE (n:N {k: m.k}) RETURN m, n.k AS k",
            {"l": [{"k": 1}, {"k": 2}, {"k": 3}, {"k": 4}]},
            [{"m": {"k": 2}, "k": 2}, {"m": {"k": 4}, "k": 4}],
        ),
        (
            "",
            "UNWIND $l AS m WITH m LIMIT 2 CREATE (:N) RETURN m",
            {"l": [{"k": 1}, {"k": 2}, {"k": 3}]},
            [{"m": {"k": 1}}, {"m": {"k": 2}}],
        ),
        # Rows lent by a MATCH, and by an UNWIND before.
        (
            "CREATE (:A {x: 1}), (:A {x: 2})",
            "MATCH (a:A) UNWIND [[a.x], [a.x, 0]] AS l CREATE (:B) "
            "RETURN a.x AS x, l ORDER BY x, size(l)",
            {},
            [{"x": 1, "l": [1]}, {"x": 1, "l": [1, 0]}, {"x": 2, "l": [2]}, {"x": 2, "l": [2, 0]}],
        ),
        (
            "",
            "WITH [[1, 2], [3]] AS ls UNWIND ls AS l UNWIND l AS x "
            "WITH l, x ORDER BY x DESC RETURN l, x",
            {},
            [{"l": [3], "x": 3}, {"l": [1, 2], "x": 2}, {"l": [1, 2], "x": 1}],
        ),
        # ORDER BY on a column also returned, under a LIMIT.
        (
            "",
            "UNWIND $l AS m RETURN m ORDER BY m.k LIMIT 2",
            {"l": [{"k": 3}, {"k": 1}, {"k": 2}]},
            [{"m": {"k": 1}}, {"m": {"k": 2}}],
        ),
        # MERGE creating a node, then matching it within the same statement.
        (
            "",
            "UNWIND $l AS m MERGE (n:N {k: m.k}) ON CREATE SET n.c = 1 "
            "ON MATCH SET n.c = n.c + 1 RETURN m.k AS k, n.c AS c",
            {"l": [{"k": 1}, {"k": 1}, {"k": 2}]},
            [{"k": 1, "c": 2}, {"k": 1, "c": 2}, {"k": 2, "c": 1}],
        ),
    ],
)
def test_unwound_rows_keep_their_own_values(new_graph, setup, query, params, expected):
    if setup:
        new_graph.execute(setup)
    assert new_graph.execute(query, params) == expected
