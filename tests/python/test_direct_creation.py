"""create_node, create_relationship and the bulk methods: argument handling, ids, texts, round trips."""

import gc
import json
import math
import os
import subprocess
import sys
import textwrap

import pytest

from zub import Graph, GraphrsGraph, NetworKitGraph, RustworkxGraph

# Every class with direct creation.
CLASSES = [Graph, NetworKitGraph, RustworkxGraph, GraphrsGraph]
# The first relationship id of each class.
FIRST_REL_ID = {Graph: 1, NetworKitGraph: 0, RustworkxGraph: 1, GraphrsGraph: 1}


@pytest.fixture(params=CLASSES, ids=lambda c: c.__name__)
def cls(request):
    return request.param


def nodes(g):
    return [r["n"] for r in g.execute("MATCH (n) RETURN n")]


def rels(g):
    return [r["r"] for r in g.execute("MATCH ()-[r]->() RETURN r")]


def test_ids_come_from_the_counters(cls):
    g = cls()
    assert g.create_node(["A"]) == 1
    assert g.create_node([], {"x": 1}) == 2
    first = FIRST_REL_ID[cls]
    assert g.create_relationship(1, 2, "KNOWS") == first
    assert g.create_relationship(from_node=2, to_node=1, rel_type="", properties=None) == first + 1
    # Queries draw from the same counters.
    assert g.execute("CREATE (n) RETURN id(n) AS i") == [{"i": 3}]
    assert g.create_node(["B"]) == 4


def test_created_node_and_relationship_read_back(cls):
    g = cls()
    a = g.create_node(("Person", "Person", "Employee"), {"name": "Alice"})
    b = g.create_node([])
    r = g.create_relationship(a, b, "KNOWS", {"since": 2020})
    assert nodes(g) == [
        {"id": a, "labels": ["Person", "Employee"], "properties": {"name": "Alice"}},
        {"id": b, "labels": [], "properties": {}},
    ]
    assert rels(g) == [{"id": r, "start_node_id": a, "end_node_id": b, "type": "KNOWS",
                        "properties": {"since": 2020}}]


STORABLE = {
    "null": None,
    "flag": True,
    "int": -(2**63),
    "big": 2**70,
    "float": 1.5,
    "inf": math.inf,
    "text": "héllo",
    "empty": "",
    "list": [1, "a", [2.5, None], {"k": False}],
    "map": {"inner": {"deep": [1, 2]}, "z": "last"},
}


def test_every_storable_kind_round_trips_in_order(cls):
    g = cls()
    g.create_node(["T"], STORABLE)
    g.create_node(["T"])
    g.create_relationship(1, 2, "R", STORABLE)
    expected = dict(STORABLE, big=float(2**70))
    (stored,) = [n for n in nodes(g) if n["id"] == 1]
    assert stored["properties"] == expected
    assert list(stored["properties"]) == list(STORABLE)
    assert rels(g)[0]["properties"] == expected


class Key(str):
    pass


# Property dicts whose kinds must survive exactly (True is not 1, 1 is not 1.0), whether every
# value is a plain scalar or one entry needs the general conversion (a big int, a list, a str
# subclass key).
KIND_CASES = {
    "scalars": {"t": True, "f": False, "one": 1, "onef": 1.0, "min": -(2**63), "max": 2**63 - 1,
                "s": "héllo", "e": "", "n": None},
    "scalars then a big int": {"one": 1, "t": True, "big": 2**64},
    "scalars then a list": {"onef": 1.0, "l": [True, 1]},
    "a str subclass key": {"a": 1, Key("b"): True},
}


@pytest.mark.parametrize("props", KIND_CASES.values(), ids=KIND_CASES.keys())
def test_property_kinds_and_order_survive_bulk_and_single_creation(props):
    g = Graph()
    g.bulk_create_nodes([(["A"], props)])
    g.create_node(("A",), props)
    g.bulk_create_relationships([(1, 2, "R", props)])
    expected = [(str(k), type(v), v) for k, v in props.items()]
    # An int beyond 64 bits is stored as a float.
    expected = [(k, float if t is int and not -(2**63) <= v < 2**63 else t, v)
                for k, t, v in expected]
    found = [n["properties"] for n in nodes(g)] + [r["properties"] for r in rels(g)]
    for stored in found:
        assert [(k, type(v), v) for k, v in stored.items()] == expected


@pytest.mark.parametrize("labels", [("A", "B", "A"), ["A", "B"], [Key("A"), "B"], ("A", Key("B"))])
def test_label_sequences_of_every_kind(labels):
    g = Graph()
    g.bulk_create_nodes([(labels, {})])
    assert nodes(g)[0]["labels"] == ["A", "B"]


@pytest.mark.parametrize("props", [{"a": 1, "b": "\ud800"}, {"a": 1, "\ud800": 1}])
def test_unencodable_text_is_refused_before_anything_is_stored(props):
    error = UnicodeEncodeError
    g = Graph()
    with pytest.raises(error):
        g.bulk_create_nodes([([], props)])
    with pytest.raises(error):
        g.create_node([], props)
    with pytest.raises(UnicodeEncodeError):
        g.bulk_create_nodes([(["\ud800"], {})])
    assert g.node_count() == 0


def test_an_index_serves_directly_created_nodes():
    g = Graph()
    g.execute("CREATE INDEX ON :P(k)")
    g.bulk_create_nodes([(["P"], {"k": i}) for i in range(50)])
    assert g.execute("MATCH (n:P {k: 7}) RETURN id(n) AS i") == [{"i": 8}]


def fresh(text):
    """An equal str that is another object than `text`."""
    return (text + "!")[:-1]


def random_node_items(rng, count):
    """Items mixing label lists shared between items, equal lists of other str objects, repeated
    labels, tuples, and property dicts of every flat kind, non-ASCII texts, keys of other str
    objects and values that need the general conversion."""
    shared = ["P"]
    label_choices = [
        lambda: shared, lambda: ["P"], lambda: [fresh("P")], lambda: [], lambda: ("Q", "P"),
        lambda: ["Q", "P", fresh("Q")], lambda: [fresh("R")], lambda: ["R", "P"],
    ]
    prop_choices = [
        lambda i: {},
        lambda i: {"k": i % 17},
        lambda i: {"k": i % 17, "s": f"v{i}"},
        lambda i: {fresh("s"): "\u00e9t\u00e9", "k": None, "f": i / 3, "b": i % 2 == 0},
        lambda i: {"k": [i, "x"], "s": "t"},
        lambda i: {"big": 2 ** 70, "k": i % 17},
        lambda i: {"s": "\U0001f600" * (i % 3), fresh("k"): -i},
    ]
    return [(rng.choice(label_choices)(), rng.choice(prop_choices)(i)) for i in range(count)]


def graph_with_holes():
    g = Graph()
    g.execute("CREATE INDEX ON :P(k)")
    g.bulk_create_nodes([(["P"], {"k": i}) for i in range(40)])
    g.execute("MATCH (n) WHERE id(n) % 3 = 1 DELETE n")
    return g


@pytest.mark.parametrize("seed,count", [(1, 300), (2, 12_000)])
def test_bulk_creation_equals_creating_one_by_one(seed, count):
    import random

    items = random_node_items(random.Random(seed), count)
    bulk, single = graph_with_holes(), graph_with_holes()
    ids = bulk.bulk_create_nodes(items)
    assert ids == [single.create_node(labels, props) for labels, props in items]

    def state(g):
        rows = g.execute("MATCH (n) RETURN id(n) AS i, labels(n) AS l, properties(n) AS p")
        return sorted((r["i"], r["l"], list(r["p"].items())) for r in rows)

    assert state(bulk) == state(single)
    for label in "PQR":
        query = f"MATCH (n:{label}) RETURN id(n) AS i"
        assert bulk.execute(query) == single.execute(query)
    for k in (0, 5, 16, None):
        query = "MATCH (n:P) WHERE n.k = $k RETURN id(n) AS i"
        assert bulk.execute(query, {"k": k}) == single.execute(query, {"k": k})


def nested_lists(depth):
    value = 1
    for _ in range(depth):
        value = [value]
    return value


BAD_ARGUMENTS = [
    # (method, args, kwargs, exception, text)
    ("create_node", ("P",), {}, TypeError, "argument 'labels'"),
    ("create_node", (5,), {}, TypeError, "argument 'labels'"),
    ("create_node", ([1],), {}, TypeError, "argument 'labels'"),
    ("create_node", (["P"], [1]), {}, TypeError, "argument 'properties'"),
    ("create_node", (["P"], {1: "a"}), {}, TypeError, ""),
    ("create_node", (["P"], {"a": object()}), {}, ValueError,
     "Unsupported Python type for Cypher value: <class 'object'>"),
    # Nested deeper than a dump or log could read back.
    ("create_node", (["P"], {"a": nested_lists(61)}), {}, ValueError, "more than 60 levels deep"),
    ("create_node", (), {}, TypeError, "labels"),
    ("create_node", (["P"],), {"colour": 1}, TypeError, "colour"),
    ("create_relationship", (-1, 1, "R"), {}, OverflowError, ""),
    ("create_relationship", (2**64, 1, "R"), {}, OverflowError, ""),
    ("create_relationship", (1.0, 1, "R"), {}, TypeError, "argument 'from_node'"),
    ("create_relationship", (1, "2", "R"), {}, TypeError, "argument 'to_node'"),
    ("create_relationship", (1, 2, 3), {}, TypeError, "argument 'rel_type'"),
    ("create_relationship", (1, 2, "R", []), {}, TypeError, "argument 'properties'"),
    ("create_relationship", (1, 2), {}, TypeError, "rel_type"),
]


@pytest.mark.parametrize("method, args, kwargs, error, text", BAD_ARGUMENTS)
def test_bad_arguments_create_nothing(cls, method, args, kwargs, error, text):
    g = cls()
    g.create_node([])
    g.create_node([])
    with pytest.raises(error, match=text if text else None) as info:
        getattr(g, method)(*args, **kwargs)
    if error is OverflowError:
        assert "argument" not in str(info.value)
    assert (g.node_count(), g.edge_count()) == (2, 0)
    # The failed call took no id and left the instance usable.
    assert g.create_node([]) == 3


def test_missing_nodes_are_named(cls):
    g = cls()
    g.create_node([])
    with pytest.raises(RuntimeError, match="^Failed to create relationship: Node not found: 99$"):
        g.create_relationship(1, 99, "R")
    with pytest.raises(RuntimeError, match="^Failed to create relationship: Node not found: 7$"):
        g.create_relationship(7, 8, "R")
    # A bad property is reported before the endpoints are looked up.
    with pytest.raises(ValueError):
        g.create_relationship(7, 8, "R", {"a": object()})
    assert g.create_relationship(1, 1, "R") == FIRST_REL_ID[cls]


def test_index_objects_and_bools_are_ids(cls):
    class Two:
        def __index__(self):
            return 2

    g = cls()
    g.create_node([])
    g.create_node([])
    rid = g.create_relationship(True, Two(), "R")
    assert rels(g)[0]["start_node_id"] == 1 and rels(g)[0]["end_node_id"] == 2
    assert rid == FIRST_REL_ID[cls]


def test_python_code_run_during_conversion_cannot_reenter(cls):
    g = cls()
    g.create_node([])

    class Sneaky:
        def __index__(self):
            g.create_node([])
            return 1

    with pytest.raises(RuntimeError, match="Already borrowed"):
        g.create_relationship(Sneaky(), 1, "R")
    assert g.node_count() == 1


def test_bulk_results_in_input_order():
    g = Graph()
    assert g.bulk_create_nodes([]) == []
    ids = g.bulk_create_nodes([(["A"], {"i": i}) for i in range(5)])
    assert ids == [1, 2, 3, 4, 5]
    assert g.bulk_create_relationships([(5, 1, "R", {"w": 1}), (1, 5, "S", {})]) == [1, 2]
    assert [(r["start_node_id"], r["type"], r["properties"]) for r in rels(g)] == [
        (1, "S", {}), (5, "R", {"w": 1})]
    assert g.bulk_create_relationships(()) == []
    assert g.bulk_create_nodes([((), {})]) == [6]


BAD_BULK_NODES = [
    [(["A"], {}), [["A"], {}]],           # a list instead of a tuple
    [(["A"], {}), (["A"],)],              # a one-item tuple
    [(["A"], {}), (["A"], None)],         # None instead of a dict
    [(["A"], {}), ("A", {})],             # a str as labels
    [(["A"], {}), ([1], {})],             # a label that is not a str
    "AB",
    5,
]


@pytest.mark.parametrize("items", BAD_BULK_NODES)
def test_malformed_bulk_nodes_create_nothing(items):
    g = Graph()
    with pytest.raises(TypeError, match="argument 'nodes'"):
        g.bulk_create_nodes(items)
    assert g.node_count() == 0


def test_tuple_length_message():
    with pytest.raises(TypeError, match=r"^argument 'nodes': expected tuple of length 2, but got "
                                        r"tuple of length 3$"):
        Graph().bulk_create_nodes([([], {}, 1)])


BAD_BULK_RELATIONSHIPS = [
    ([(1, 2, "R", {}), [1, 2, "R", {}]], TypeError),
    ([(1, 2, "R", {}), (1, 2, "R")], TypeError),
    ([(1, 2, "R", {}), (1, 2, "R", None)], TypeError),
    ([(1, 2, "R", {}), (1.0, 2, "R", {})], TypeError),
    ([(1, 2, "R", {}), (1, 2, 3, {})], TypeError),
    ([(1, 2, "R", {}), (-1, 2, "R", {})], OverflowError),
]


@pytest.mark.parametrize("items, error", BAD_BULK_RELATIONSHIPS)
def test_malformed_bulk_relationships_create_nothing(items, error):
    g = Graph()
    g.bulk_create_nodes([([], {}), ([], {})])
    with pytest.raises(error, match="argument 'relationships'" if error is TypeError else None):
        g.bulk_create_relationships(items)
    assert g.edge_count() == 0


def test_only_graph_has_bulk_methods(cls):
    for name in ("bulk_create_nodes", "bulk_create_relationships"):
        assert hasattr(cls, name) == (cls is Graph)


def test_bulk_failures_keep_earlier_items():
    g = Graph()
    with pytest.raises(ValueError, match="Unsupported Python type"):
        g.bulk_create_nodes([(["A"], {}), (["B"], {"x": object()})])
    assert [n["labels"] for n in nodes(g)] == [["A"]]
    g.create_node([])
    with pytest.raises(RuntimeError, match="^Failed to create relationship: Node not found: 99$"):
        g.bulk_create_relationships([(1, 2, "R", {}), (1, 99, "R", {})])
    assert [(r["start_node_id"], r["end_node_id"]) for r in rels(g)] == [(1, 2)]


class Emptying:
    """Empties `target` (and runs a collection) when Python reads it as a label list or an id."""

    def __init__(self, target, value):
        self.target = target
        self.value = value

    def run(self):
        self.target[:] = [None]
        gc.collect()
        return self.value


class EmptyingLabels(list):
    def __init__(self, emptying):
        super().__init__(["L"])
        self.emptying = emptying

    def __iter__(self):
        self.emptying.run()
        return super().__iter__()


class EmptyingIndex:
    def __init__(self, emptying):
        self.emptying = emptying

    def __index__(self):
        return self.emptying.run()


def created_nodes(g):
    return [(n["labels"], n["properties"]) for n in nodes(g)][2:]


def created_rels(g):
    return sorted((r["type"], r["start_node_id"], r["properties"]) for r in rels(g))


# Python code run by the conversion (in the shape check or while creating) empties the item list:
# the call goes on with the items as they were when it started.
EMPTIED_DURING_THE_CALL = {
    "node labels": ("bulk_create_nodes", created_nodes, lambda items: [
        (["A"], {}), (EmptyingLabels(Emptying(items, None)), {}), (["C"], {})],
        [(["A"], {}), (["L"], {}), (["C"], {})]),
    "node value": ("bulk_create_nodes", created_nodes, lambda items: [
        (["A"], {}), (["B"], {"x": EmptyingIndex(Emptying(items, 7))}), (["C"], {})],
        [(["A"], {}), (["B"], {"x": 7}), (["C"], {})]),
    "relationship id": ("bulk_create_relationships", created_rels, lambda items: [
        (1, 2, "R", {}), (EmptyingIndex(Emptying(items, 2)), 1, "S", {}), (2, 2, "T", {})],
        [("R", 1, {}), ("S", 2, {}), ("T", 2, {})]),
    "relationship value": ("bulk_create_relationships", created_rels, lambda items: [
        (1, 2, "R", {}), (2, 1, "S", {"x": EmptyingIndex(Emptying(items, 7))}), (2, 2, "T", {})],
        [("R", 1, {}), ("S", 2, {"x": 7}), ("T", 2, {})]),
}


@pytest.mark.parametrize("case", sorted(EMPTIED_DURING_THE_CALL))
@pytest.mark.parametrize("collector_on", [True, False])
def test_bulk_items_changed_during_the_call_are_read_as_they_were(case, collector_on):
    method, created, make, expected = EMPTIED_DURING_THE_CALL[case]
    g = Graph()
    g.bulk_create_nodes([([], {}), ([], {})])
    items = []
    items.extend(make(items))
    was_on = gc.isenabled()
    (gc.enable if collector_on else gc.disable)()
    try:
        first = 3 if method == "bulk_create_nodes" else 1
        assert getattr(g, method)(items) == [first, first + 1, first + 2]
        assert created(g) == expected
        assert items == [None]
        # The collector is as the caller left it.
        assert gc.isenabled() == collector_on
    finally:
        (gc.enable if was_on else gc.disable)()


# A signal handler empties or rewrites the item list while a bulk call runs (at its first tick
# inside the call, known by the graph refusing a read), then allocates, and, in the raising cases,
# ends the call at a later tick. The child prints the outcome and what the graph holds of the items.
CHANGED_BY_A_HANDLER = textwrap.dedent("""
    import signal, sys, zub
    method, change, raising, path = sys.argv[1:5]
    n = 200_000
    g = zub.Graph.open(path) if path else zub.Graph()
    g.bulk_create_nodes([(["End"], {}), (["End"], {})])
    if method == "bulk_create_nodes":
        items = [(["L"], {"k": i}) for i in range(n)]
        count = "MATCH (x:L) RETURN count(x) AS c, sum(x.k) AS s"
    else:
        items = [(1 + i % 2, 2 - i % 2, "R", {"k": i}) for i in range(n)]
        count = "MATCH ()-[x:R]->() RETURN count(x) AS c, sum(x.k) AS s"

    def set_none():
        for i in range(len(items)):
            items[i] = None

    changes = {"clear": items.clear, "slice": lambda: items.__setitem__(slice(None), items[:3]),
               "none": set_none}
    filler = []
    width = len(items[0])
    phase = [0]  # 1 while the handler changes the list, 2 once it has

    def handler(signum, frame):
        try:
            g.node_count()
            return  # not inside the call yet
        except RuntimeError:
            pass
        if phase[0] == 0:
            phase[0] = 1
            signal.setitimer(signal.ITIMER_REAL, 0)
            changes[change]()
            # New objects of the items' size take the memory the dropped items held.
            filler.extend((None,) * width for _ in range(n))
            phase[0] = 2
            if raising:
                signal.setitimer(signal.ITIMER_REAL, 0.001)
        elif phase[0] == 2 and raising:
            raise KeyboardInterrupt

    signal.signal(signal.SIGALRM, handler)
    signal.setitimer(signal.ITIMER_REAL, 0.001, 0.001)
    try:
        ids = getattr(g, method)(items)
        outcome = "returned" if len(ids) == n else "short"
    except KeyboardInterrupt:
        outcome = "raised"
    signal.setitimer(signal.ITIMER_REAL, 0)
    signal.signal(signal.SIGALRM, signal.SIG_IGN)
    row = g.execute(count)[0]
    print(outcome, phase[0] == 2, row["c"], row["s"])
    if path:
        del g
        row = zub.Graph.open(path).execute(count)[0]
        print("reopened", row["c"], row["s"])
""")

ALL_ITEMS = [200_000, sum(range(200_000))]


@pytest.mark.parametrize("method", ["bulk_create_nodes", "bulk_create_relationships"])
@pytest.mark.parametrize("change, raising, opened", [
    ("clear", "", False),
    ("slice", "", False),
    ("none", "", False),
    ("clear", "", True),
    ("slice", "raise", False),
    ("none", "raise", True),
])
def test_item_list_changed_by_a_signal_handler(method, change, raising, opened, tmp_path):
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}
    path = str(tmp_path / "db") if opened else ""
    run = subprocess.run([sys.executable, "-c", CHANGED_BY_A_HANDLER, method, change, raising,
                          path], capture_output=True, text=True, env=env, timeout=300)
    assert run.returncode == 0, run.stderr[-2000:]
    lines = [line.split() for line in run.stdout.splitlines()]
    # Every original item created, or (the handler raising) none and the exception seen.
    created = ["0", "0"] if raising else [str(v) for v in ALL_ITEMS]
    assert lines[0] == ["raised" if raising else "returned", "True"] + created
    if opened:
        assert lines[1] == ["reopened"] + created


def test_large_bulk_calls_keep_every_property_through_later_changes():
    # Large enough for the bulk calls to carve their property maps from shared regions; later
    # changes grow, shrink, replace and drop those maps one by one.
    n = 30_000
    g = Graph()
    items = [(["P"], {"i": i, "s": f"v{i}"} if i % 1000 else {"i": i, "l": [i, "x"]})
             for i in range(n)]
    with pytest.raises(ValueError, match="Unsupported Python type"):
        g.bulk_create_nodes(items + [(["P"], {"x": object()})])
    model = {i + 1: dict(props) for i, (_, props) in enumerate(items)}
    rels = g.bulk_create_relationships([(i + 1, (i * 7) % n + 1, "R", {"w": i}) for i in range(n)])
    rel_model = {r: {"w": i} for i, r in enumerate(rels)}
    g.execute("MATCH (n) WHERE id(n) % 3 = 0 SET n.extra = id(n)")
    g.execute("MATCH (n) WHERE id(n) % 3 = 1 REMOVE n.s")
    g.execute("MATCH (n) WHERE id(n) % 5 = 2 SET n = {k: 1}")
    g.execute("MATCH ()-[r]->() WHERE id(r) % 2 = 0 SET r.w2 = id(r)")
    g.execute("MATCH (n) WHERE id(n) % 7 = 6 DETACH DELETE n")
    for k, props in model.items():
        if k % 3 == 0:
            props["extra"] = k
        if k % 3 == 1:
            props.pop("s", None)
        if k % 5 == 2:
            model[k] = {"k": 1}
    for r, props in rel_model.items():
        if r % 2 == 0:
            props["w2"] = r
    gone = {k for k in model if k % 7 == 6}
    rel_model = {r: p for (r, p), i in zip(rel_model.items(), range(n))
                 if i + 1 not in gone and (i * 7) % n + 1 not in gone}
    model = {k: p for k, p in model.items() if k not in gone}
    assert {r["id"]: r["p"] for r in g.execute("MATCH (n) RETURN id(n) AS id, properties(n) AS p")} == model
    assert {r["id"]: r["p"] for r in g.execute(
        "MATCH ()-[r]->() RETURN id(r) AS id, properties(r) AS p")} == rel_model


def test_method_order_signatures_and_docs():
    names = [k for k in Graph.__dict__ if not k.startswith("__")]
    assert names[names.index("edge_count") + 1:names.index("edge_count") + 5] == [
        "create_node", "create_relationship", "bulk_create_nodes", "bulk_create_relationships"]
    assert Graph.create_node.__text_signature__ == "($self, labels, properties=None)"
    assert Graph.create_relationship.__text_signature__ == (
        "($self, from_node, to_node, rel_type, properties=None)")
    assert Graph.bulk_create_nodes.__text_signature__ == "($self, nodes)"
    assert Graph.bulk_create_relationships.__text_signature__ == "($self, relationships)"
    assert Graph.create_node.__doc__.startswith(
        "Create a single node directly (bypass Cypher parser)\n\nArgs:\n")
    assert "property name \u2192 value" in Graph.create_relationship.__doc__
    assert Graph.bulk_create_relationships.__doc__.endswith(">>> print(edge_ids)\n    [1, 2]")


# ---- on an opened Graph every direct creation is logged -----------------------------------------

def snapshot_of(g):
    return nodes(g), rels(g)


def test_direct_creations_survive_a_reopen(tmp_path):
    g = Graph.open(str(tmp_path))
    a = g.create_node(["P"], STORABLE)
    b = g.create_node([])
    g.create_relationship(a, b, "R", {"w": 1.5})
    g.bulk_create_nodes([(["Q"], {"i": 1}), ([], {"i": math.nan})])
    g.bulk_create_relationships([(b, a, "S", {}), (a, a, "T", {"x": [1, 2]})])
    # A bulk call that fails partway keeps, and logs, the items made before the failure.
    with pytest.raises(RuntimeError, match="Node not found: 99"):
        g.bulk_create_relationships([(a, b, "KEPT", {}), (a, 99, "R", {})])
    with pytest.raises(ValueError):
        g.bulk_create_nodes([(["Kept"], {}), ([], {"x": object()})])
    before = snapshot_of(g)
    del g
    g = Graph.open(str(tmp_path))
    after = snapshot_of(g)
    assert [n["id"] for n in after[0]] == [n["id"] for n in before[0]]
    assert after[1] == before[1]
    assert [n["labels"] for n in after[0]] == [["P"], [], ["Q"], [], ["Kept"]]
    assert math.isnan(after[0][3]["properties"]["i"])
    assert after[0][0]["properties"] == dict(STORABLE, big=float(2**70))
    # Ids go on after the logged ones.
    assert g.create_node([]) == 6


FAILING_LOG = textwrap.dedent("""
    import json, os, resource, signal, sys, zub
    d = sys.argv[1]
    g = zub.Graph.open(d)
    g.create_node(["Keep"])
    g.create_node(["Keep"])
    log = os.path.join(d, "wal.ndjson")
    size = os.path.getsize(log)
    # Writes past a few more bytes fail (EFBIG), as on a full disk.
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (size + 30, resource.RLIM_INFINITY))
    calls = {
        "create_node": lambda: g.create_node(["Lost"], {"s": "x" * 100}),
        "create_relationship": lambda: g.create_relationship(1, 2, "LOST", {"s": "x" * 100}),
        "bulk_create_nodes": lambda: g.bulk_create_nodes([(["Lost"], {})] * 5),
        "bulk_create_relationships": lambda: g.bulk_create_relationships([(1, 2, "LOST", {})] * 5),
        "bulk_partial": lambda: g.bulk_create_nodes([(["Lost"], {}), ([], {"x": object()})]),
        "execute": lambda: g.execute("CREATE (:Lost {s: 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'})"),
    }
    out = {}
    for name, call in calls.items():
        try:
            call()
            out[name] = "no error"
        except Exception as e:
            out[name] = type(e).__name__ + ": " + str(e)
    out["counts"] = [g.node_count(), g.edge_count()]
    out["size_kept"] = os.path.getsize(log) == size
    resource.setrlimit(resource.RLIMIT_FSIZE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    out["next_id"] = g.create_node([])
    print(json.dumps(out))
""")


def test_a_creation_the_log_refuses_is_undone(tmp_path):
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}
    run = subprocess.run([sys.executable, "-c", FAILING_LOG, str(tmp_path)], capture_output=True,
                         text=True, env=env, check=True)
    out = json.loads(run.stdout)
    for name in ["create_node", "create_relationship", "bulk_create_nodes",
                 "bulk_create_relationships", "bulk_partial"]:
        assert out[name].startswith("RuntimeError: Failed to log the change: "), name
    assert out["execute"].startswith("RuntimeError: Query execution error: ")
    assert out["counts"] == [2, 0]
    assert out["size_kept"]
    g = Graph.open(str(tmp_path))
    assert [n["labels"] for n in nodes(g)] == [["Keep"], ["Keep"], []]
    assert g.edge_count() == 0
