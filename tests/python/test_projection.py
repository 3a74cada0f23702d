"""WITH and RETURN from Python: grouping, aggregates, column names, DISTINCT, ORDER BY, SKIP, LIMIT."""

import math

import pytest

import zub


def typed(rows):
    """Rows with every value paired with its type, so that 1 and 1.0 stay apart."""
    return [{k: (type(v).__name__, v) for k, v in row.items()} for row in rows]


@pytest.mark.parametrize(
    "query, expected",
    [
        ("MATCH (n:Missing) RETURN count(*) AS c", [{"c": 0}]),
        ("MATCH (n:Missing) RETURN n.city AS city, count(*) AS c", []),
        ("UNWIND [] AS x RETURN count(x) AS c, sum(x) AS s, avg(x) AS a, min(x) AS lo, "
         "max(x) AS hi, collect(x) AS l, stdev(x) AS sd, stdevp(x) AS sp, "
         "percentileCont(x, 0.5) AS pc, percentileDisc(x, 0.5) AS pd",
         [{"c": 0, "s": 0, "a": None, "lo": None, "hi": None, "l": [], "sd": None, "sp": None,
           "pc": None, "pd": None}]),
        ("UNWIND [1, 1.0, '1', 1] AS x RETURN count(DISTINCT x) AS c", [{"c": 3}]),
        ("UNWIND [1, 2, 3, 4] AS x RETURN percentileCont(x, 0.5) AS c, "
         "percentileDisc(x, 0.5) AS d", [{"c": 2.5, "d": 3.0}]),
        ("UNWIND [3, 1, 3, 2, 1] AS x RETURN x AS k, count(*) AS c",
         [{"k": 3, "c": 2}, {"k": 1, "c": 2}, {"k": 2, "c": 1}]),
        ("UNWIND [1, 2, 3] AS x RETURN collect(x) = [1, 2, 3] AS same", [{"same": True}]),
        ("UNWIND [3, null, 1, 2.5] AS x RETURN x ORDER BY x",
         [{"x": 1}, {"x": 2.5}, {"x": 3}, {"x": None}]),
        ("UNWIND [3, null, 1, 2.5] AS x RETURN x ORDER BY x DESC",
         [{"x": None}, {"x": 3}, {"x": 2.5}, {"x": 1}]),
        ("UNWIND [5, 3, 5, 1, 3] AS x RETURN x ORDER BY x SKIP 1 LIMIT 2", [{"x": 3}, {"x": 3}]),
        ("RETURN 1 AS a, 2 AS a", [{"a": 2}]),
        ("RETURN 1 AS __sort_0__ ORDER BY 2", [{"__sort_0__": 1}]),
        ("WITH 1 AS x RETURN x AS __agg ORDER BY x", [{"__agg": 1}]),
        ("UNWIND [{name: 'a'}] AS n RETURN n.name", [{"n.name": "a"}]),
    ],
)
def test_rows(query, expected):
    assert zub.execute(query) == expected


def test_integer_and_float_keys_stay_apart():
    rows = zub.execute("UNWIND [1, 1.0, 1] AS x RETURN x AS k, count(*) AS c")
    assert typed(rows) == [{"k": ("int", 1), "c": ("int", 2)},
                           {"k": ("float", 1.0), "c": ("int", 1)}]
    assert typed(zub.execute("UNWIND [1, 1.0, 1] AS x RETURN DISTINCT x")) == [
        {"x": ("int", 1)}, {"x": ("float", 1.0)}]


def test_stdev_and_stdevp():
    [row] = zub.execute("UNWIND [2, 4, 4, 4, 5, 5, 7, 9] AS x "
                        "RETURN stdev(x) AS s, stdevp(x) AS p")
    assert math.isclose(row["s"], math.sqrt(32 / 7), rel_tol=1e-15)
    assert row["p"] == 2.0


def test_grouping_columns_come_before_aggregate_columns():
    rows = zub.execute("UNWIND [1, 2, 1] AS x RETURN count(*) AS c, x AS k")
    assert [list(r) for r in rows] == [["k", "c"], ["k", "c"]]


def test_grouping_over_stored_nodes(new_graph):
    g = new_graph
    g.execute("CREATE (:P {city: 'Oslo', age: 30}), (:P {city: 'Rome', age: 40}), "
              "(:P {city: 'Oslo', age: 50})")
    assert g.execute("MATCH (p:P) RETURN p.city AS city, count(*) AS n, collect(p.age) AS ages "
                     "ORDER BY n DESC") == [
        {"city": "Oslo", "n": 2, "ages": [30, 50]},
        {"city": "Rome", "n": 1, "ages": [40]},
    ]


# Rows fed to a grouping one match at a time: a group keeps its first row's values only where
# finishing reads them (an aggregate item that reads a variable too, ORDER BY).
@pytest.mark.parametrize(
    "query, expected",
    [
        ("MATCH (p:P) RETURN p.age + count(*) AS v", [{"v": 33}]),
        ("MATCH (p:P) RETURN p.city AS city, p.age * 10 + count(*) AS v",
         [{"city": "Oslo", "v": 302}, {"city": "Rome", "v": 401}]),
        ("MATCH (p:P) WITH p.city AS city, count(p) AS n ORDER BY p.age DESC RETURN city, n",
         [{"city": "Rome", "n": 1}, {"city": "Oslo", "n": 2}]),
        ("MATCH (p:P) RETURN count(p) AS n, count(*) AS m, count(p.age) AS k",
         [{"n": 3, "m": 3, "k": 3}]),
        ("MATCH (p:P) WITH p, count(*) AS n RETURN p.age AS age, n ORDER BY age",
         [{"age": 30, "n": 1}, {"age": 40, "n": 1}, {"age": 50, "n": 1}]),
        ("MATCH (p:P) OPTIONAL MATCH (p)-[:X]->(q) RETURN count(q) AS c, count(*) AS n",
         [{"c": 0, "n": 3}]),
    ],
)
def test_grouping_fed_by_match(new_graph, query, expected):
    g = new_graph
    g.execute("CREATE (:P {city: 'Oslo', age: 30}), (:P {city: 'Rome', age: 40}), "
              "(:P {city: 'Oslo', age: 50})")
    assert g.execute(query) == expected
    assert g.execute(query) == expected  # again, with the state kept from the first run


def test_skip_and_limit_from_parameters():
    assert zub.execute("UNWIND [1, 2, 3] AS x RETURN x SKIP $s LIMIT $l", {"s": 1, "l": 1}) == [
        {"x": 2}]


@pytest.mark.parametrize(
    "query, message",
    [
        ("UNWIND [1, 2] AS x RETURN x SKIP -1",
         "Invalid argument: SKIP: Cannot skip a negative number of rows: -1"),
        ("UNWIND [1, 2] AS x RETURN x LIMIT -1",
         "Invalid argument: LIMIT: Cannot limit to a negative number of rows: -1"),
        ("RETURN 1 AS x SKIP 1.5",
         "Invalid argument: Syntax error: SKIP requires an integer value, got float"),
        ("RETURN 1 AS x LIMIT 2.0",
         "Invalid argument: Syntax error: LIMIT requires an integer value, got float"),
        ("RETURN 1 AS x SKIP true", "Invalid argument: SKIP: Expected integer, got BOOLEAN"),
        ("RETURN 1 AS x LIMIT 'a'", "Invalid argument: LIMIT: Expected integer, got STRING"),
        ("UNWIND [1, 'a'] AS x RETURN sum(x) AS s",
         "Type error: sum() requires numeric values, got STRING"),
        ("UNWIND [9223372036854775807, 1] AS x RETURN sum(x) AS s",
         "Invalid argument: integer overflow: sum() leaves the 64-bit integer range"),
        ("UNWIND [1] AS x RETURN percentileDisc(x, 2) AS p",
         "Invalid argument: percentileDisc percentile must be between 0.0 and 1.0, got 2"),
        ("UNWIND [1, 2] AS x RETURN x ORDER BY nosuchfn(x)", "Unknown function: nosuchfn"),
    ],
)
def test_errors(query, message):
    with pytest.raises(RuntimeError) as info:
        zub.execute(query)
    assert str(info.value) == "Query execution error: " + message


def test_counts_fed_by_match_skip_nulls_after_the_first_row(new_graph):
    # The first row starts the group; the rest are only counted, and a null is not counted.
    g = new_graph
    g.execute("CREATE (:A {i: 1})-[:T]->(:B {i: 2}), (:C {i: 3}), (:D {i: 4})")
    query = ("MATCH (p) OPTIONAL MATCH (p)-[:T]->(q) "
             "RETURN count(q) AS c, count(*) AS n, count(p) AS m")
    for _ in range(2):
        assert g.execute(query) == [{"c": 1, "n": 4, "m": 4}]
