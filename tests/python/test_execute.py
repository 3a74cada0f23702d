"""execute(query, params=None): on every graph class and as the module function."""

import re

import pytest

import zub


def test_module_function_returns_rows_as_dicts():
    assert zub.execute("RETURN 1 AS num") == [{"num": 1}]


def test_create_with_a_parameter_returns_the_node(new_graph):
    rows = new_graph.execute("CREATE (n:Person {name: $name}) RETURN n", {"name": "Alice"})
    assert rows == [{"n": {"id": 1, "labels": ["Person"], "properties": {"name": "Alice"}}}]
    assert list(rows[0]["n"]) == ["id", "labels", "properties"]


def test_query_without_return_gives_no_rows_and_keeps_its_changes(new_graph):
    g = new_graph
    assert g.execute("CREATE (n:Person {name: 'Alice'})") == []
    assert g.node_count() == 1
    assert g.execute("MATCH (n:Person) RETURN n.name AS name") == [{"name": "Alice"}]


def test_row_keys_follow_column_order():
    rows = zub.execute("RETURN 3 AS c, 1 AS a, 2 AS b")
    assert list(rows[0]) == ["c", "a", "b"]


@pytest.mark.parametrize("call", [
    lambda g: g.execute("RETURN 1 AS x"),
    lambda g: g.execute("RETURN 1 AS x", None),
    lambda g: g.execute("RETURN 1 AS x", {}),
    lambda g: g.execute(query="RETURN 1 AS x", params=None),
    lambda g: g.execute(params={}, query="RETURN 1 AS x"),
])
def test_absent_none_and_empty_params_alike(call, new_graph):
    assert call(new_graph) == [{"x": 1}]


def test_str_and_dict_subclasses_are_accepted():
    class Text(str):
        pass

    class Params(dict):
        pass

    assert zub.execute(Text("RETURN $x AS x"), Params(x=5)) == [{"x": 5}]


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda g: g.execute(), TypeError,
         "Graph.execute() missing 1 required positional argument: 'query'"),
        (lambda g: g.execute("x", 1, 2), TypeError,
         "Graph.execute() takes from 1 to 2 positional arguments but 3 were given"),
        (lambda g: g.execute("x", q=1), TypeError,
         "Graph.execute() got an unexpected keyword argument 'q'"),
        (lambda g: g.execute("x", query="y"), TypeError,
         "Graph.execute() got multiple values for argument 'query'"),
        (lambda g: zub.execute(), TypeError,
         "execute() missing 1 required positional argument: 'query'"),
        (lambda g: zub.execute("x", None, 3), TypeError,
         "execute() takes from 1 to 2 positional arguments but 3 were given"),
        (lambda g: g.execute(1), TypeError,
         "argument 'query': 'int' object cannot be converted to 'str'"),
        (lambda g: g.execute("RETURN 1", [1]), TypeError,
         "argument 'params': 'list' object cannot be converted to 'dict'"),
        (lambda g: zub.execute("RETURN 1", (1,)), TypeError,
         "argument 'params': 'tuple' object cannot be converted to 'dict'"),
    ],
)
def test_argument_errors(call, error, message, graph_class):
    with pytest.raises(error) as info:
        call(graph_class())
    assert str(info.value) == message.replace("Graph.", graph_class.__name__ + ".")


@pytest.mark.parametrize(
    "params, error",
    [
        ({1: "x"}, TypeError),
        ({"a": (1, 2)}, ValueError),
        ({"a": 1, "b": {3: 4}}, TypeError),
    ],
)
def test_bad_parameters_run_nothing(params, error, new_graph):
    g = new_graph
    with pytest.raises(error):
        g.execute("CREATE (n:Person) RETURN n", params)
    assert g.node_count() == 0


def test_parse_error():
    with pytest.raises(RuntimeError) as info:
        zub.execute("x")
    assert str(info.value).startswith("Query execution error: Parse error:  --> 1:1")


def test_failing_second_statement_leaves_nothing_of_the_first(new_graph):
    g = new_graph
    g.execute("CREATE (:Keep)")
    with pytest.raises(RuntimeError) as info:
        g.execute("CREATE (a:A)-[:R]->(b:B); RETURN 'a' / 2 AS boom")
    assert str(info.value) == "Query execution error: Type error: Cannot divide STRING by INTEGER"
    assert (g.node_count(), g.edge_count()) == (1, 0)
    assert g.execute("MATCH (n) RETURN labels(n) AS l") == [{"l": ["Keep"]}]


def test_module_function_calls_share_nothing():
    zub.execute("CREATE (n:Person)")
    assert zub.execute("MATCH (n) RETURN n") == []


def test_graph_is_usable_after_a_failed_query(graph_class):
    g = graph_class()
    with pytest.raises(RuntimeError):
        g.execute("this is not cypher")
    assert g.execute("CREATE (n) RETURN id(n) AS id") == [{"id": 1}]
    assert repr(g) == f"{graph_class.__name__}(nodes=1, relationships=0)"


def test_counts_and_repr_follow_queries(graph_class):
    g = graph_class()
    name = graph_class.__name__
    g.execute("CREATE (a:P)-[:R]->(b:P), (c:P)-[:R]->(a)")
    assert (g.node_count(), g.edge_count()) == (3, 2)
    assert repr(g) == f"{name}(nodes=3, relationships=2)"
    g.execute("MATCH (n:P) WHERE id(n) = 1 DETACH DELETE n")
    assert repr(g) == f"{name}(nodes=2, relationships=0)"


# ---- borrows: Python code run while a call holds the graph ----


def borrow_probe(action):
    """A parameter value whose __index__ runs `action` and records what it raised."""
    seen = []

    class Probe:
        def __index__(self):
            try:
                action()
            except RuntimeError as e:
                seen.append(str(e))
                raise
            return 1

    return Probe(), seen


@pytest.mark.parametrize(
    "action, message",
    [
        (lambda g: g.node_count(), "Already mutably borrowed"),
        (lambda g: repr(g), "Already mutably borrowed"),
        (lambda g: g.metrics(), "Already mutably borrowed"),
        (lambda g: g.execute("RETURN 1"), "Already borrowed"),
        (lambda g: g.on_execute(None), "Already borrowed"),
    ],
)
def test_reentrant_call_meets_the_borrow(action, message, new_graph):
    g = new_graph
    probe, seen = borrow_probe(lambda: action(g))
    with pytest.raises(ValueError):
        g.execute("RETURN $p AS p", {"p": probe})
    assert seen and seen[0] == message
    # Every borrow was released on the way out.
    assert g.execute("RETURN 2 AS two") == [{"two": 2}]
    assert g.node_count() == 0


def test_other_graphs_are_not_borrowed(graph_class):
    g, other = graph_class(), graph_class()
    probe, seen = borrow_probe(lambda: other.execute("CREATE (n)"))
    assert g.execute("RETURN $p AS p", {"p": probe}) == [{"p": 1}]
    assert seen == [] and other.node_count() == 1


def test_queries_of_different_shapes_in_turn_keep_their_rows_apart(new_graph):
    # Each query starts from buffers the one before may have used (wider or narrower rows, a run
    # cut short by an error, a subquery run inside the match).
    g = new_graph
    g.execute("CREATE (:P {id: 1})-[:T]->(:P {id: 2})-[:T]->(:P {id: 3}), (:P {id: 4})")
    steps = [
        ("MATCH (a:P)-[:T]->(b)-[:T]->(c) RETURN a.id AS a, b.id AS b, c.id AS c",
         [{"a": 1, "b": 2, "c": 3}]),
        ("MATCH (a:P {id: 4}) RETURN count(a) AS n", [{"n": 1}]),
        ("MATCH (a:P) WHERE a.id.x = 1 RETURN count(a) AS n", RuntimeError),
        ("MATCH (a:P) WHERE EXISTS { MATCH (a)-[:T]->(b) WHERE b.id > 2 } RETURN count(a) AS n",
         [{"n": 1}]),
        ("OPTIONAL MATCH (x:Missing) RETURN x", [{"x": None}]),
        ("MATCH (a:P)-[:T]->(b) RETURN a.id AS a, count(b) AS n ORDER BY a",
         [{"a": 1, "n": 1}, {"a": 2, "n": 1}]),
    ]
    for _ in range(2):
        for query, expected in steps:
            if isinstance(expected, type):
                with pytest.raises(expected):
                    g.execute(query)
            else:
                assert g.execute(query) == expected, query


def test_parameters_of_calls_in_turn_are_each_calls_own(new_graph):
    # A query run again reads only the parameters of its own call: never a value, a name or a
    # missing name left over from the call before (same names, other order, fewer, other kinds).
    g = new_graph
    query = "RETURN $a AS a, $b AS b"
    steps = [
        ({"a": 1, "b": 2}, [{"a": 1, "b": 2}]),
        ({"a": 3, "b": 4}, [{"a": 3, "b": 4}]),
        ({"b": "x", "a": None}, [{"a": None, "b": "x"}]),
        ({"a": 5}, "Variable not found: parameter $b"),
        ({"a": 6, "c": 7}, "Variable not found: parameter $b"),
        ({"a": [1, {"k": 2}], "b": 2.5}, [{"a": [1, {"k": 2}], "b": 2.5}]),
        ({"a": True, "b": "y"}, [{"a": True, "b": "y"}]),
        (None, "Variable not found: parameter $a"),
        ({"a": 8, "b": 9}, [{"a": 8, "b": 9}]),
    ]
    for _ in range(2):
        for params, expected in steps:
            if isinstance(expected, str):
                with pytest.raises(RuntimeError, match=re.escape(expected)):
                    g.execute(query, params)
            else:
                assert g.execute(query, params) == expected, params


def test_call_made_while_parameters_convert_keeps_its_own(graph_class):
    # The inner call runs while the outer one's parameters are being read.
    g, other = graph_class(), graph_class()
    inner = []
    probe, seen = borrow_probe(
        lambda: inner.append(other.execute("RETURN $a AS a, $b AS b", {"a": 10, "b": 20})))
    g.execute("RETURN $a AS a, $b AS b", {"a": 1, "b": 2})
    assert g.execute("RETURN $a AS a, $b AS b", {"a": 1, "b": probe}) == [{"a": 1, "b": 1}]
    assert seen == [] and inner == [[{"a": 10, "b": 20}]]
    assert g.execute("RETURN $a AS a, $b AS b", {"a": 3, "b": 4}) == [{"a": 3, "b": 4}]
