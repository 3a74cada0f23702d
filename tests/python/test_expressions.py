"""Expressions evaluated through queries: logic, equality, arithmetic, strings, lists, maps,
temporal values and the comprehension forms, as a Python program sees them."""
import math
import re

import pytest

import zub


def value(expression, **params):
    rows = zub.execute(f"RETURN {expression} AS v", params or None)
    assert len(rows) == 1
    return rows[0]["v"]


def error(expression, **params):
    with pytest.raises(RuntimeError) as info:
        zub.execute(f"RETURN {expression} AS v", params or None)
    return str(info.value)


@pytest.mark.parametrize(
    "expression, expected",
    [
        ("null AND false", False), ("null AND true", None), ("false AND null", False),
        ("true AND null", None), ("0 AND true", False), ("'x' AND ''", False),
        ("null OR true", True), ("null OR false", None), ("'' OR 'x'", True), ("[] OR []", False),
        ("true XOR null", None), ("1 XOR 0", True), ("'a' XOR []", True),
        ("NOT null", None), ("NOT ''", True), ("NOT (0.0 / 0.0)", False),
        ("false AND $missing", False),
        ("null = null", None), ("1 = 1.0", True), ("1 <> '1'", True),
        ("[1, null] = [1, null]", None), ("[null, 2] = [1, 3]", False), ("{a: null} = {}", False),
        ("{a: 1, b: 2} = {b: 2, a: 1}", True),
        ("(0.0 / 0.0) = (0.0 / 0.0)", False), ("(0.0 / 0.0) < 1", False), ("(0.0 / 0.0) < 'a'", None),
        ("'a' < 1", None), ("[1, 2] < [1, 3]", True),
        ("'abc' =~ 'b'", True), ("'abc' =~ '^b'", False), ("'abc' =~ null", None),
    ],
)
def test_logic_equality_and_comparison(expression, expected):
    assert value(expression) == expected


@pytest.mark.parametrize(
    "expression, expected",
    [
        ("-7 / 2", -3), ("7 % -3", 1), ("-7.5 % 2", -1.5), ("2 ^ 3", 8.0), ("1 / 0", None),
        ("1.0 / 0", None), ("1 / 0.0", math.inf), ("1 % 0", None), ("'a' / 0", None),
        ("'a' + 1", None), ("0 + [1]", [0, 1]), ("'a' + [1]", ["a", 1]), ("'ab' + 'cd'", "abcd"),
        ("[1, 2, 3][-1]", 3), ("[1, 2, 3][3]", None), ("'héllo'[1..3]", "él"), ("[1, 2, 3][..-1]", [1, 2]),
        ("4 IN [1, null]", None), ("1 IN [null, 1]", True), ("null IN []", False), ("'b' IN 'abc'", True),
        ("CASE null WHEN null THEN 'a' ELSE 'b' END", "a"), ("CASE WHEN true THEN 1 WHEN x THEN 2 END", 1),
        ("[x IN [0, 1, '', 'a', null, [], [0]] WHERE x]", [1, "a", [0]]),
        ("[x IN [1, 2] | [y IN [10, 20] | x + y]]", [[11, 21], [12, 22]]),
        ("single(x IN [1, null] WHERE x)", None), ("all(x IN [] WHERE x)", True),
        ("reduce(x = 10, x IN [1, 2] | x * 100)", 200), ("{b: 1, a: 2}", {"b": 1, "a": 2}),
    ],
)
def test_arithmetic_lists_and_forms(expression, expected):
    assert value(expression) == expected


@pytest.mark.parametrize(
    "expression, message",
    [
        ("1 =~ 'a'", "Type error: Cannot regex match INTEGER with STRING"),
        ("'a' / 1", "Type error: Cannot divide STRING by INTEGER"),
        ("[1] * 2", "Type error: Cannot multiply LIST and INTEGER"),
        ("9223372036854775807 + 1", "Invalid argument: integer overflow: 9223372036854775807 + 1"),
        ("-(-9223372036854775807 - 1)", "Invalid argument: integer overflow: -(-9223372036854775808)"),
        ("$missing", "Variable not found: parameter $missing"),
        ("x", "Variable not found: x"),
        ("date('2024-05-15').Year", "Property not found: Date has no property 'Year'"),
        ("[1, 2]['a'..]", "Type error: Slice start must be integer, got STRING"),
        ("1 IN {a: 1}", "Type error: IN requires a list or string, got MAP"),
        ("[x IN 5 | x]", "Type error: Expected list, got INTEGER"),
        ("any(x IN [1, 'a'] WHERE x - 1 = 0)", "Type error: Cannot subtract INTEGER from STRING"),
    ],
)
def test_errors(expression, message):
    assert message in error(expression)


def test_aggregate_outside_a_projection_is_an_unknown_function():
    with pytest.raises(RuntimeError, match="Unknown function: count"):
        zub.execute("UNWIND [1] AS n WITH n WHERE count(n) > 0 RETURN n")


def test_invalid_regex_pattern():
    assert re.search(r"Invalid regex pattern: .+", error("'a' =~ '('"))


@pytest.mark.parametrize(
    "expression, expected",
    [
        ("[d IN [date('2024-05-15')] | [d.week, d.weekDay, d.ordinalDay, d.dayOfQuarter]][0]", [20, 3, 136, 45]),
        ("datetime('1969-12-31T23:59:59.5Z').epochMillis", -500),
        ("toString(date('2024-01-31') + duration('P1M'))", "2024-02-29"),
        ("toString(date('2024-05-15') + duration('PT86399S'))", "2024-05-15"),
        ("toString(localtime('23:30') + duration('PT1H'))", "00:30:00"),
        ("[d IN [duration('P1M') / 2] | [d.days, d.seconds]][0]", [15, 18873]),
        ("[d IN [duration('P1D') * 1.5] | [d.days, d.seconds]][0]", [1, 43200]),
        ("toString(datetime('2024-03-30T12:00[Europe/Berlin]') + duration('P1D'))",
         "2024-03-31T12:00+02:00[Europe/Berlin]"),
    ],
)
def test_temporal(expression, expected):
    assert value(expression) == expected


def test_long_chain_and_parameters():
    assert value(" + ".join(["1"] * 100000)) == 100000
    assert value("$p.a + size($q)", p={"a": 2}, q=[1, 2, 3]) == 5


def test_filter_over_stored_nodes(new_graph):
    g = new_graph
    g.execute("UNWIND range(1, 60) AS i CREATE (:P {age: i, name: CASE i % 2 WHEN 0 THEN 'Ann' ELSE 'Bob' END})")
    rows = g.execute("MATCH (n:P) WHERE n.age > 30 AND n.name STARTS WITH 'A' RETURN count(n) AS c")
    assert rows == [{"c": 15}]
