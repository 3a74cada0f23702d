"""Values across the boundary: Python parameters in, query values out."""

import datetime as dt
import decimal
import enum

import pytest

import zub


def echo(value):
    """The value after a round trip through a parameter."""
    return zub.execute("RETURN $v AS v", {"v": value})[0]["v"]


def result(expression):
    return zub.execute(f"RETURN {expression} AS v")[0]["v"]


class Color(enum.IntEnum):
    RED = 3


class WithIndex:
    def __index__(self):
        return 7


class WithFloat:
    def __float__(self):
        return 2.5


class StrKey(str):
    pass


class RaisingIndex:
    def __index__(self):
        raise ArithmeticError("no index")


# Stand-in for numpy's boolean scalar: the test goes by the type's name and module.
FakeNumpyBool = type("bool_", (), {"__module__": "numpy", "__bool__": lambda self: True})


@pytest.mark.parametrize(
    "given, expected, kind",
    [
        (None, None, type(None)),
        (True, True, bool),
        (False, False, bool),
        (0, 0, int),
        (1.0, 1.0, float),
        (2**63 - 1, 2**63 - 1, int),
        (-(2**63), -(2**63), int),
        (2**63, 9.223372036854776e18, float),
        (-(2**63) - 1, -9.223372036854776e18, float),
        ("text", "text", str),
        ("ünïcödé ✓", "ünïcödé ✓", str),
        ([], [], list),
        ({}, {}, dict),
        ([None, 1, "a"], [None, 1, "a"], list),
        ({"b": 1, "a": [1, {"c": None}]}, {"b": 1, "a": [1, {"c": None}]}, dict),
        (Color.RED, 3, int),
        (decimal.Decimal("1.5"), 1.5, float),
        (WithIndex(), 7, int),
        (WithFloat(), 2.5, float),
        (FakeNumpyBool(), True, bool),
        (float("inf"), float("inf"), float),
        # Dicts in a list (the rows of a batch), of scalars or not.
        ([{"s": 1, "t": 2.5, "u": None, "v": True, "w": "x"}, {"b": 2**63}, {}],
         [{"s": 1, "t": 2.5, "u": None, "v": True, "w": "x"}, {"b": 9.223372036854776e18}, {}],
         list),
        ([{"a": 1, "b": [2, {"c": 3}]}, {"c": WithIndex()}, {StrKey("k"): 1}],
         [{"a": 1, "b": [2, {"c": 3}]}, {"c": 7}, {"k": 1}], list),
    ],
)
def test_parameter_round_trip(given, expected, kind):
    got = echo(given)
    assert type(got) is kind
    assert got == expected


def test_map_keeps_insertion_order():
    assert list(echo({"z": 1, "a": 2, "m": 3})) == ["z", "a", "m"]
    assert [list(m) for m in echo([{"z": 1, "a": 2}, {"m": 3, "b": [4]}])] == [["z", "a"], ["m", "b"]]


def test_nan_stays_nan():
    got = echo(float("nan"))
    assert got != got


@pytest.mark.parametrize(
    "given, type_text",
    [
        (10**400, "<class 'int'>"),
        ((1, 2), "<class 'tuple'>"),
        ({"a": (1,)}, "<class 'tuple'>"),
        ([1, {2, 3}], "<class 'set'>"),
        (b"bytes", "<class 'bytes'>"),
        (dt.date(2024, 1, 1), "<class 'datetime.date'>"),
        ([{"a": 1, "b": (1,)}], "<class 'tuple'>"),
        (RaisingIndex(), "<class 'test_conversion.RaisingIndex'>"),
    ],
)
def test_unsupported_values(given, type_text):
    with pytest.raises(ValueError) as info:
        echo(given)
    assert str(info.value) == f"Unsupported Python type for Cypher value: {type_text}"


LONE = "a\udc80b"  # a lone surrogate: no UTF-8 form


# Every place a str is taken: as a value or a key, flat or nested, as a parameter, a property, a
# label or a type. `a` is a node made beforehand.
UNENCODABLE = {
    "parameter": lambda g, a: g.execute("RETURN $p AS p", {"p": LONE}),
    "parameter name": lambda g, a: g.execute("RETURN 1 AS p", {LONE: 1}),
    "str subclass": lambda g, a: g.execute("RETURN $p AS p", {"p": StrKey(LONE)}),
    "in a list": lambda g, a: g.execute("RETURN $p AS p", {"p": [1, ["x", LONE]]}),
    "in a row": lambda g, a: g.execute("RETURN $p AS p", {"p": [{"a": 1}, {"b": LONE}]}),
    "key in a row": lambda g, a: g.execute("RETURN $p AS p", {"p": [{"a": 1, LONE: 2}]}),
    "key in a nested map": lambda g, a: g.execute("RETURN $p AS p", {"p": {"m": [{LONE: [1]}]}}),
    "among many parameters": lambda g, a: g.execute(
        "RETURN 1 AS p", {**{f"k{i}": i for i in range(70000)}, "z": LONE}),
    "query": lambda g, a: g.execute(f"RETURN '{LONE}' AS p"),
    "property": lambda g, a: g.create_node(["A"], {"k": LONE}),
    "property key": lambda g, a: g.create_node(["A"], {LONE: 1}),
    "nested property": lambda g, a: g.create_node(["A"], {"k": [{"m": LONE}]}),
    "relationship property": lambda g, a: g.create_relationship(a, a, "R", {"k": LONE}),
    "label": lambda g, a: g.create_node([LONE]),
    "type": lambda g, a: g.create_relationship(a, a, LONE),
    "bulk property": lambda g, a: g.bulk_create_nodes([(["A"], {"k": [LONE]}), (["A"], {})]),
    "bulk label": lambda g, a: g.bulk_create_nodes([(["A", LONE], {}), (["A"], {})]),
    "bulk type": lambda g, a: g.bulk_create_relationships([(a, a, "R", {}), (a, a, LONE, {})]),
}


# The conversions are shared by every class; Graph has every method that takes a str.
@pytest.mark.parametrize("place", sorted(UNENCODABLE))
def test_a_str_without_utf8_form_is_refused_as_such(place):
    g = zub.Graph()
    a = g.create_node(["A"])
    state = "MATCH (n) OPTIONAL MATCH (n)-[r]->() RETURN count(n) AS n, count(r) AS r"
    before = g.execute(state)
    with pytest.raises(UnicodeEncodeError) as info:  # a ValueError
        UNENCODABLE[place](g, a)
    assert "'utf-8' codec can't encode character '\\udc80'" in str(info.value)
    assert "surrogates not allowed" in str(info.value)
    assert info.value.__context__ is None  # no earlier failure left behind it
    # Nothing was made and nothing stays set: the next call converts and runs.
    assert g.execute(state) == before
    assert g.execute("RETURN $p AS p", {"p": ["é", {"k": "ü"}]}) == [{"p": ["é", {"k": "ü"}]}]


def test_a_graph_is_not_a_value(graph_class):
    with pytest.raises(ValueError, match=f"<class '{graph_class.__name__}'>"):
        echo(graph_class())


def test_dict_keys_must_be_str():
    with pytest.raises(TypeError):
        echo({1: "one"})


def test_interrupt_inside_index_is_not_swallowed():
    class Interrupting:
        def __index__(self):
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        echo(Interrupting())


@pytest.mark.parametrize("in_list", [False, True])
def test_dict_changed_during_conversion_runs_nothing(new_graph, in_list):
    g = new_graph

    class Shrinking:
        def __index__(self):
            changed.pop("b", None)
            return 1

    changed = {"a": Shrinking(), "b": 2}
    params = {"rows": [{"x": 1}, changed]} if in_list else changed
    with pytest.raises(RuntimeError) as info:
        g.execute("CREATE (n) RETURN $a", params)
    assert str(info.value) == "dictionary changed size during iteration"
    assert g.node_count() == 0


def test_dicts_of_many_entries_round_trip():
    many = {f"k{i}": i for i in range(70000)}
    got = echo({"a": many, "b": [many]})
    assert list(got["a"].items()) == list(many.items()) and got["b"] == [many]
    g = zub.Graph()
    params = {**many, "p": "x"}
    for _ in range(2):  # the second call finds the names of the first
        assert g.execute("RETURN $k69999 AS a, $p AS p", params) == [{"a": 69999, "p": "x"}]


def test_nesting_100000_deep_round_trips():
    deep = []
    for _ in range(100000):
        deep = [deep]
    got = echo(deep)
    depth = 0
    while got:
        got = got[0]
        depth += 1
    assert depth == 100000


def test_deep_dicts_round_trip():
    deep = {}
    for _ in range(100000):
        deep = {"k": deep}
    got = echo(deep)
    depth = 0
    while got:
        got = got["k"]
        depth += 1
    assert depth == 100000


def test_a_list_that_contains_itself_is_refused():
    loop = [1]
    loop.append(loop)
    with pytest.raises(ValueError, match="contains itself"):
        echo(loop)


def test_shared_sublists_are_not_cycles():
    shared = [1, 2]
    deep = [shared, shared]
    for _ in range(100):
        deep = [deep, shared]
    assert echo(deep)[1] == [1, 2]


# ---- values coming out ----


def test_node_relationship_and_path_dicts(new_graph):
    g = new_graph
    row = g.execute(
        "CREATE p = (a:Person {name: 'Alice', age: 30})-[r:KNOWS {since: 2020}]->(b:Person) "
        "RETURN a, r, p"
    )[0]
    alice = {"id": 1, "labels": ["Person"], "properties": {"name": "Alice", "age": 30}}
    # The adjacency-list store counts relationship ids from 0.
    first_relationship = 0 if type(g).__name__ == "NetworKitGraph" else 1
    knows = {"id": first_relationship, "start_node_id": 1, "end_node_id": 2, "type": "KNOWS",
             "properties": {"since": 2020}}
    assert row["a"] == alice
    assert list(row["a"]) == ["id", "labels", "properties"]
    assert list(row["a"]["properties"]) == ["name", "age"]
    assert row["r"] == knows
    assert list(row["r"]) == ["id", "start_node_id", "end_node_id", "type", "properties"]
    assert list(row["p"]) == ["nodes", "relationships"]
    assert row["p"]["nodes"][0] == alice
    assert row["p"]["nodes"][1]["id"] == 2
    assert row["p"]["relationships"] == [knows]


PLUS_TWO = dt.timezone(dt.timedelta(hours=2))
PLUS_ONE = dt.timezone(dt.timedelta(hours=1))


@pytest.mark.parametrize(
    "expression, expected",
    [
        ("date('2024-01-05')", dt.date(2024, 1, 5)),
        ("time('12:30:15+02:00')", dt.time(12, 30, 15, tzinfo=PLUS_TWO)),
        ("localtime('12:30:15.123456789')", dt.time(12, 30, 15, 123456)),
        ("datetime('2024-01-05T00:30+01:00')", dt.datetime(2024, 1, 5, 0, 30, tzinfo=PLUS_ONE)),
        ("datetime('2024-01-04T23:30Z') + duration({hours: 0})",
         dt.datetime(2024, 1, 4, 23, 30, tzinfo=dt.timezone.utc)),
        ("localdatetime('2024-01-05T10:00:00.000001')", dt.datetime(2024, 1, 5, 10, 0, 0, 1)),
        ("duration({months: 1, days: 2})",
         {"months": 1, "days": 2, "seconds": 0, "nanoseconds": 0}),
        ("duration({days: 2, hours: 3})", dt.timedelta(days=2, seconds=10800)),
        ("duration({seconds: -1})", dt.timedelta(days=-1, seconds=86399)),
        ("duration({days: 1, seconds: 90000, nanoseconds: 1500})",
         dt.timedelta(days=2, seconds=3600, microseconds=1)),
    ],
)
def test_temporal_values(expression, expected):
    got = result(expression)
    assert got == expected
    assert type(got) is type(expected)
    if isinstance(expected, (dt.time, dt.datetime)):
        assert got.utcoffset() == expected.utcoffset()


def test_datetime_comes_back_in_local_wall_clock_time():
    # 23:30 UTC seen at +01:00 is 00:30 on the next day.
    got = result("datetime({year: 2024, month: 1, day: 4, hour: 23, minute: 30, timezone: 'Z'})"
                 " + duration({hours: 0})")
    assert got == dt.datetime(2024, 1, 4, 23, 30, tzinfo=dt.timezone.utc)
    shifted = result("datetime({datetime: datetime('2024-01-04T23:30Z'), timezone: '+01:00'})")
    assert (shifted.year, shifted.month, shifted.day, shifted.hour, shifted.minute) == (
        2024, 1, 5, 0, 30)
    assert shifted.utcoffset() == dt.timedelta(hours=1)


def test_date_beyond_python_range_raises_value_error():
    with pytest.raises(ValueError):
        result("date('+10000-01-01')")


def test_extended_date_comes_back_as_text():
    assert result("date({year: 1000000, month: 1, day: 1})") == "1000000-01-01"


def test_duration_day_total_beyond_timedelta_raises_overflow():
    with pytest.raises(OverflowError):
        result("duration({days: 999999999, seconds: 86400})")
