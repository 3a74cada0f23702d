"""Dump files (save/load) and persistent directories (Graph.open/checkpoint) from Python."""
import gc
import json
import math
import os
import pathlib
import random
import re
import signal
import subprocess
import sys
import textwrap

import pytest

import zub
from conftest import GRAPH_CLASSES

# The worked example of a dump file, shared with the C++ dump tests.
WORKED_EXAMPLE = (pathlib.Path(__file__).parent.parent / "cpp" / "fixtures" /
                  "worked_example_dump.json").read_text()

CREATED_AT = re.compile(r'"created_at": "[^"]*"')


def without_created_at(text):
    return CREATED_AT.sub('"created_at": ""', text)


def dump_with(nodes, edges=()):
    return json.dumps({"format_version": 1, "zub_version": "0.4.5", "backend": "PropertyGraph",
                       "created_at": "", "nodes": list(nodes), "edges": list(edges)})


# What each class writes into a dump's `backend`.
BACKEND_NAMES = {"Graph": "PropertyGraph", "RustworkxGraph": "RustworkxCore",
                 "GraphrsGraph": "Graphrs", "NetworKitGraph": "NetworKitNative"}


def first_relationship_id(cls):
    g = cls()
    node = g.create_node([])
    return g.create_relationship(node, node, "R")


def test_worked_example_loads_and_saves_byte_for_byte(tmp_path, graph_class):
    src = tmp_path / "in.json"
    src.write_text(WORKED_EXAMPLE)
    g = graph_class.load(str(src))
    assert type(g) is graph_class
    assert (g.node_count(), g.edge_count()) == (2, 1)
    out = tmp_path / "out.json"
    assert g.save(str(out)) is None
    text = out.read_text()
    expected = WORKED_EXAMPLE.replace('"backend": "PropertyGraph"',
                                      f'"backend": "{BACKEND_NAMES[graph_class.__name__]}"')
    # Loading numbers relationships from the class's first id.
    expected = expected.replace('"edge": {\n        "id": 1,',
                                f'"edge": {{\n        "id": {first_relationship_id(graph_class)},')
    assert without_created_at(text) == without_created_at(expected)
    stamp = re.search(r'"created_at": "([^"]*)"', text).group(1)
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00", stamp)
    assert not text.endswith("\n")


# Values written in their canonical form read back and are written again unchanged, NaN, the
# infinities, far years, offsets with seconds and extended dates included.
VALUES = [
    {"Float": "NaN"}, {"Float": "inf"}, {"Float": "-inf"}, {"Float": 1e+16}, {"Float": 0.00001},
    {"Integer": -9223372036854775808}, "Null", {"String": "tab\t\u00e9 \u001b"},
    {"Date": {"date": "+12000-01-01"}},
    {"DateTime": {"datetime": "2024-03-01T10:15:00+01:00:30", "timezone_name": "Europe/Paris"}},
    {"DateTime": {"datetime": "-0044-03-15T12:00:00.500+00:00"}},
    {"Time": {"time": "12:30:00.005", "offset": -86399}},
    {"LocalDateTime": {"datetime": "2024-01-05T10:30:00.001500"}},
    {"Duration": {"months": 1, "days": -2, "seconds": 3, "nanos": 4}},
    {"ExtendedDate": "+1000000-01-01"}, {"ExtendedLocalDateTime": "-1000000-12-31T23:59:59"},
    {"List": [{"Map": {"b": "Null", "a": {"List": []}}}]},
]


@pytest.mark.parametrize("value", VALUES, ids=lambda v: json.dumps(v)[:40])
def test_every_value_kind_round_trips_through_a_dump(tmp_path, value, graph_class):
    props = {"v": value}
    src = tmp_path / "in.json"
    src.write_text(dump_with([{"id": 1, "labels": [], "properties": props}],
                             [{"edge": {"id": 1, "rel_type": "R", "properties": props},
                               "start_id": 1, "end_id": 1}]))
    g = graph_class.load(str(src))
    out = tmp_path / "out.json"
    g.save(str(out))
    saved = json.loads(out.read_text())
    assert saved["nodes"][0]["properties"] == props
    assert saved["edges"][0]["edge"]["properties"] == props


def test_load_gives_new_ids_in_dumped_id_order(tmp_path, graph_class):
    src = tmp_path / "in.json"
    src.write_text(dump_with([{"id": 9, "labels": ["C"], "properties": {}},
                              {"id": 3, "labels": ["A"], "properties": {}}],
                             [{"edge": {"id": 7, "rel_type": "R", "properties": {}},
                               "start_id": 9, "end_id": 3}]))
    out = tmp_path / "out.json"
    graph_class.load(str(src)).save(str(out))
    saved = json.loads(out.read_text())
    assert [(n["id"], n["labels"]) for n in saved["nodes"]] == [(1, ["A"]), (2, ["C"])]
    first = first_relationship_id(graph_class)
    assert [(e["edge"]["id"], e["start_id"], e["end_id"]) for e in saved["edges"]] == [(first, 2, 1)]


def graph_contents(g):
    """Nodes and relationships by content, ids replaced by the position of their node."""
    nodes = sorted((r["n"] for r in g.execute("MATCH (n) RETURN n")), key=lambda n: n["id"])
    position = {n["id"]: k for k, n in enumerate(nodes)}
    rels = sorted((position[r["r"]["start_node_id"]], position[r["r"]["end_node_id"]], r["r"]["type"],
                   json.dumps(r["r"]["properties"], sort_keys=True))
                  for r in g.execute("MATCH ()-[r]->() RETURN r"))
    return [(n["labels"], n["properties"]) for n in nodes], rels


@pytest.mark.parametrize("writer", GRAPH_CLASSES, ids=lambda c: c.__name__)
def test_each_class_loads_the_dumps_of_every_class(tmp_path, writer, graph_class):
    g = writer()
    a = g.create_node(["P", "Q"], {"name": "a", "xs": [1, 2.5]})
    b = g.create_node([], {})
    c = g.create_node(["P"], {"name": "c"})
    g.create_relationship(a, b, "R", {"w": 3})
    g.create_relationship(c, a, "S", {})
    g.create_relationship(a, c, "T", {"w": [3, "x"]})
    g.create_relationship(b, b, "R", {"loop": True})
    # A deleted node leaves a gap in the ids; the load closes it and keeps every connection.
    g.execute("MATCH (n) WHERE id(n) = $id SET n.when = date('2020-05-17')", {"id": a})
    g.execute("MATCH (n) WHERE id(n) = $id DETACH DELETE n", {"id": b})
    path = tmp_path / "g.json"
    g.save(str(path))
    assert json.loads(path.read_text())["backend"] == BACKEND_NAMES[writer.__name__]
    loaded = graph_class.load(str(path))
    assert type(loaded) is graph_class
    assert graph_contents(loaded) == graph_contents(g)


@pytest.mark.parametrize("text, message", [
    (dump_with([{"id": 1, "labels": [], "properties": {}}],
               [{"edge": {"id": 1, "rel_type": "R", "properties": {}}, "start_id": 1, "end_id": 7}]),
     "Failed to restore relationship: Node not found: 7"),
    # Relationships are made while the file is read; a reading error after a bad one still wins.
    (dump_with([{"id": 1, "labels": [], "properties": {}}],
               [{"edge": {"id": 1, "rel_type": "R", "properties": {}}, "start_id": 1, "end_id": 7}]) + " x",
     "Failed to load graph: Internal error: Failed to deserialize graph dump: trailing characters"),
    ('[1,"","","",[],[]] x',
     "Failed to load graph: Internal error: Failed to deserialize graph dump: "
     "trailing characters at line 1 column 20"),
    ('{"extra":' + "[" * 127 + "]" * 127 + "}",
     "Failed to load graph: Internal error: Failed to deserialize graph dump: "
     "recursion limit exceeded at line 1 column 136"),
    ('{"format_version":1,"nodes":[',
     "Failed to load graph: Internal error: Failed to deserialize graph dump: "
     "EOF while parsing a list at line 1 column 29"),
    (dump_with([{"id": 1, "labels": [], "properties": {"x": {"Dates": 1}}}]),
     "Failed to load graph: Internal error: Failed to deserialize graph dump: unknown variant "
     "`Dates`, expected one of `Null`, `Bool`, `Integer`, `Float`, `String`, `List`, `Map`, "
     "`Date`, `Time`, `LocalTime`, `DateTime`, `LocalDateTime`, `Duration`, `ExtendedDate`, "
     "`ExtendedLocalDateTime` at line 1 column"),
])
def test_bad_dumps_are_refused_with_the_readers_message(tmp_path, text, message, graph_class):
    src = tmp_path / "bad.json"
    src.write_text(text)
    with pytest.raises(RuntimeError) as info:
        graph_class.load(str(src))
    assert str(info.value).startswith(message)


def test_file_errors(tmp_path, graph_class):
    with pytest.raises(RuntimeError, match=r"^Failed to load graph: Internal error: Failed to open "
                                           r"file: No such file or directory \(os error 2\)$"):
        graph_class.load(str(tmp_path / "missing.json"))
    g = graph_class()
    with pytest.raises(RuntimeError, match="^Failed to save graph: Internal error: Failed to create file: "):
        g.save(str(tmp_path / "no" / "such.json"))
    with pytest.raises(TypeError, match="argument 'path'"):
        g.save(tmp_path / "path-object.json")
    # A failed save leaves the previous file whole.
    target = tmp_path / "keep.json"
    target.write_text("old")
    os.chmod(tmp_path, 0o500)
    try:
        if os.geteuid() != 0:
            with pytest.raises(RuntimeError):
                g.save(str(target))
            assert target.read_text() == "old"
    finally:
        os.chmod(tmp_path, 0o700)


# ---- persistent directories ------------------------------------------------------------------

def test_open_creates_the_directory_and_checkpoint_writes_a_snapshot(tmp_path):
    d = tmp_path / "a" / "b"
    g = zub.Graph.open(str(d))
    assert g.node_count() == 0
    assert sorted(os.listdir(d)) == ["wal.ndjson"]
    assert g.checkpoint() == (0, 0)
    snap = json.loads((d / "snapshot.json").read_text())
    assert snap["backend"] == "PyGraph"
    assert snap["nodes"] == [] and snap["edges"] == []
    assert (d / "wal.ndjson").read_text() == ""


def test_checkpoint_needs_an_opened_graph():
    with pytest.raises(RuntimeError, match=r"^Graph was not opened with Graph.open\(\); no WAL attached$"):
        zub.Graph().checkpoint()


def test_a_directory_is_opened_once_at_a_time(tmp_path):
    g = zub.Graph.open(str(tmp_path))
    with pytest.raises(RuntimeError, match="^Failed to open WAL: Internal error: WAL: open .*already open"):
        zub.Graph.open(str(tmp_path))
    # Another process is refused as well.
    code = f"import zub\ntry:\n    zub.Graph.open({str(tmp_path)!r})\nexcept RuntimeError:\n    print('refused')\n"
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)})
    assert out.stdout.strip() == "refused"
    del g
    zub.Graph.open(str(tmp_path))


def test_open_on_a_file_path_fails(tmp_path):
    f = tmp_path / "file"
    f.write_text("")
    with pytest.raises(RuntimeError, match=r"^Failed to create dir .*file: File exists \(os error 17\)$"):
        zub.Graph.open(str(f))


def wal_line(lsn, op, data):
    return json.dumps({"lsn": lsn, "ts": "2026-01-01T00:00:00.000Z", "op": op, "data": data},
                      separators=(",", ":")) + "\n"


def test_replay_restores_logged_changes_with_their_ids(tmp_path):
    (tmp_path / "wal.ndjson").write_text(
        wal_line(1, "CreateNode", {"id": 40, "labels": ["P"], "properties": {"x": {"Float": "NaN"}}})
        + wal_line(2, "CreateNode", {"id": 41, "labels": [], "properties": {}})
        + wal_line(3, "CreateRelationship", {"id": 5, "src": 40, "dst": 41, "rel_type": "R", "properties": {}})
        + wal_line(4, "DeleteNode", {"id": 41}))
    g = zub.Graph.open(str(tmp_path))
    assert (g.node_count(), g.edge_count()) == (1, 0)
    assert g.checkpoint() == (1, 0)
    snap = json.loads((tmp_path / "snapshot.json").read_text())
    assert snap["nodes"] == [{"id": 40, "labels": ["P"], "properties": {"x": {"Float": "NaN"}}}]
    del g
    # Numbering goes on after the checkpoint; the snapshot keeps the id counters.
    assert zub.Graph.open(str(tmp_path)).node_count() == 1


def test_a_torn_last_line_is_dropped_and_a_bad_line_fails_with_its_number(tmp_path):
    good = wal_line(1, "CreateNode", {"id": 1, "labels": [], "properties": {}})
    (tmp_path / "wal.ndjson").write_text(good + good.replace('"id":1', '"id":2')[:-10])
    g = zub.Graph.open(str(tmp_path))
    assert g.node_count() == 1
    assert (tmp_path / "wal.ndjson").read_text() == good
    del g
    (tmp_path / "wal.ndjson").write_text(good + "\n" + '{"lsn":2,"op":"DeleteNode","data":{"id":1}}\n' + good)
    with pytest.raises(RuntimeError) as info:
        zub.Graph.open(str(tmp_path))
    assert str(info.value).startswith(
        "Failed to replay WAL: Internal error: WAL: parse line 3: missing field `ts` at line 1 column")


def test_a_broken_snapshot_is_refused_and_left_alone(tmp_path):
    (tmp_path / "snapshot.json").write_text('{"format_version": 1, "nodes": [')
    with pytest.raises(RuntimeError, match="^Failed to load snapshot: Internal error: Failed to deserialize graph dump: EOF"):
        zub.Graph.open(str(tmp_path))
    assert (tmp_path / "snapshot.json").read_text() == '{"format_version": 1, "nodes": ['
    (tmp_path / "snapshot.json").write_text(dump_with(
        [{"id": 1, "labels": [], "properties": {}}],
        [{"edge": {"id": 1, "rel_type": "R", "properties": {}}, "start_id": 3, "end_id": 1}]))
    with pytest.raises(RuntimeError, match="^Failed to restore edge: Node not found: 3$"):
        zub.Graph.open(str(tmp_path))


# ---- queries on an opened graph ------------------------------------------------------------------

needs_execute = pytest.mark.skipif(not hasattr(zub.Graph, "execute"), reason="Graph.execute is not built yet")


@needs_execute
def test_queries_survive_a_reopen_with_the_same_ids(tmp_path):
    g = zub.Graph.open(str(tmp_path))
    g.execute("CREATE (:P {name: 'a', f: $f}), (:P {name: 'b'})", {"f": math.inf})
    g.execute("MATCH (n:P {name: 'a'}) REMOVE n.f SET n:Q")
    g.execute("MATCH (n:P {name: 'b'}) DETACH DELETE n")
    g.execute("CREATE (:A)-[:R]->(:B)")
    with pytest.raises(RuntimeError, match="still has relationships"):
        g.execute("CREATE (:P {name: 'c'}) WITH 1 AS x MATCH (a:A) DELETE a")
    lines = (tmp_path / "wal.ndjson").read_text()
    assert "'c'" not in lines and '"c"' not in lines
    before = g.execute("MATCH (n) RETURN id(n) AS id, labels(n) AS l, properties(n) AS p ORDER BY id")
    del g
    g = zub.Graph.open(str(tmp_path))
    assert g.execute("MATCH (n) RETURN id(n) AS id, labels(n) AS l, properties(n) AS p ORDER BY id") == before
    # Ids 1 to 4 were handed out; the failed query's id was never seen and is not kept.
    assert g.execute("CREATE (n) RETURN id(n) AS id") == [{"id": 5}]


# Queries whose ids are compared between an opened graph and a graph that is never closed; the
# ones that delete what they create log no creation, yet their ids were seen.
ID_STEPS = {
    "node": "CREATE (n:K) RETURN id(n) AS i",
    "node and relationship": "MATCH (a:Anchor) CREATE (a)-[r:R]->(n:K) RETURN id(n) AS i, id(r) AS j",
    "node deleted": "CREATE (n:Tmp) WITH n, id(n) AS i DELETE n RETURN i",
    "relationship deleted":
        "MATCH (a:Anchor) CREATE (a)-[r:T]->(a) WITH r, id(r) AS j DELETE r RETURN j",
    "newest of two deleted": "CREATE (a:K), (b:D) WITH b, id(b) AS i DELETE b RETURN i",
    "both kinds deleted":
        "CREATE (a:Tmp)-[r:T]->(b:Tmp) WITH a, b, r, id(b) AS i, id(r) AS j DETACH DELETE a, b "
        "RETURN i, j",
    "older kept, newer relationship deleted":
        "MATCH (a:Anchor) CREATE (a)-[r:R]->(a), (a)-[s:S]->(a) WITH s, id(s) AS j DELETE s RETURN j",
}


@needs_execute
@pytest.mark.parametrize("seed", range(4))
def test_no_id_handed_out_comes_back_after_a_reopen(tmp_path, seed):
    rng = random.Random(seed)
    twin = zub.Graph()
    g = zub.Graph.open(str(tmp_path))
    for graph in (g, twin):
        graph.execute("CREATE (:Anchor)")
    for step in range(40):
        action = rng.choice(list(ID_STEPS) + ["checkpoint", "reopen"])
        if action == "checkpoint":
            g.checkpoint()
        elif action == "reopen":
            del g
            gc.collect()
            g = zub.Graph.open(str(tmp_path))
        else:
            assert g.execute(ID_STEPS[action]) == twin.execute(ID_STEPS[action]), (step, action)
    del g
    gc.collect()
    g = zub.Graph.open(str(tmp_path))
    for query in ("CREATE (n:New) RETURN id(n) AS i",
                  "MATCH (a:Anchor) CREATE (a)-[r:New]->(a) RETURN id(r) AS j"):
        assert g.execute(query) == twin.execute(query)


@needs_execute
def test_the_automatic_checkpoint_runs_at_ten_thousand_entries(tmp_path):
    g = zub.Graph.open(str(tmp_path))
    g.execute("UNWIND range(1, 10000) AS i CREATE (:N {i: i})")
    assert (tmp_path / "wal.ndjson").read_text() == ""
    assert len(json.loads((tmp_path / "snapshot.json").read_text())["nodes"]) == 10000
    g.execute("CREATE (:N {i: 0})")
    first = json.loads((tmp_path / "wal.ndjson").read_text().splitlines()[0])
    assert first["op"] == "CreateNode" and first["data"]["id"] == 10001


CHILD = textwrap.dedent("""
    import sys, zub
    g = zub.Graph.open(sys.argv[1])
    start = int(sys.argv[2])
    for i in range(start, start + 100000):
        g.execute("CREATE (:K {i: $i})", {"i": i})
        if i % 97 == 0:
            g.checkpoint()
        print(i, flush=True)
""")


@needs_execute
def test_killed_writers_lose_nothing_acknowledged(tmp_path):
    import random
    rng = random.Random(7)
    acknowledged = []
    next_i = 0
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}
    for _ in range(200):
        child = subprocess.Popen([sys.executable, "-c", CHILD, str(tmp_path), str(next_i)],
                                 stdout=subprocess.PIPE, text=True, env=env)
        wanted = rng.randint(0, 30)
        for _ in range(wanted):
            line = child.stdout.readline()
            if not line:
                break
            acknowledged.append(int(line))
        os.kill(child.pid, signal.SIGKILL)
        child.wait()
        acknowledged.extend(int(x) for x in child.stdout.read().split())
        child.stdout.close()
        next_i = (acknowledged[-1] + 1) if acknowledged else next_i
        g = zub.Graph.open(str(tmp_path))
        rows = g.execute("MATCH (n:K) RETURN n.i AS i")
        seen = [r["i"] for r in rows]
        assert len(seen) == len(set(seen)), "a query was applied twice"
        assert set(acknowledged) <= set(seen), "an acknowledged query was lost"
        next_i = max(seen, default=-1) + 1
        del g


# ---- logs of older versions, killed writers and checkpoints ---------------------------------------

FIXTURES = pathlib.Path(__file__).parent.parent / "cpp" / "fixtures"


@needs_execute
def test_a_log_written_before_groups_opens_the_same(tmp_path):
    # Written by a build that put no group counts into the log: every line stands alone.
    log = (FIXTURES / "wal_before_groups.ndjson").read_bytes()
    (tmp_path / "wal.ndjson").write_bytes(log)
    g = zub.Graph.open(str(tmp_path))
    assert (tmp_path / "wal.ndjson").read_bytes() == log
    assert g.checkpoint() == (10, 4)
    state = json.loads((tmp_path / "snapshot.json").read_text())
    expected = json.loads((FIXTURES / "wal_before_groups_state.json").read_text())
    state["created_at"] = expected["created_at"] = ""
    assert state == expected


COUNT_EXPECTED = "expected an entry count from 2 to 18446744073709551615 at line 1 column"


# Edits of a log of three groups of four lines (lines 1, 5 and 9 carry "n":4): which group's
# count is replaced and by what text, or how many of the last lines are dropped; then the nodes
# the open keeps or the start of its error.
@pytest.mark.parametrize("group, count, drop, result", [
    pytest.param(0, "0", 0, "parse line 1: invalid value: integer `0`, " + COUNT_EXPECTED, id="0"),
    pytest.param(0, "1", 0, "parse line 1: invalid value: integer `1`, " + COUNT_EXPECTED, id="1"),
    pytest.param(0, "2.5", 0, "parse line 1: invalid type: floating point `2.5`, " + COUNT_EXPECTED,
                 id="2.5"),
    pytest.param(0, '"3"', 0, 'parse line 1: invalid type: string "3", ' + COUNT_EXPECTED, id="text"),
    pytest.param(0, "-1", 0, "parse line 1: invalid value: integer `-1`, " + COUNT_EXPECTED, id="-1"),
    pytest.param(0, "null", 0, "parse line 1: invalid type: null, " + COUNT_EXPECTED, id="null"),
    pytest.param(1, "18446744073709551616", 0,
                 "parse line 5: invalid type: floating point `1.8446744073709552e+19`, " + COUNT_EXPECTED,
                 id="2^64"),
    # The span a count claims holds the first line of the next group.
    pytest.param(0, "99", 0,
                 "parse line 5: a group begins inside the group of 99 entries that line 1 begins",
                 id="99"),
    pytest.param(1, "5", 0, "parse line 9: a group begins inside the group of 5 entries that line 5 begins",
                 id="one-too-many"),
    # A last group a kill cut short, or one that claims more lines than the log holds, is cut off.
    pytest.param(None, None, 2, 4, id="torn-last-group"),
    pytest.param(2, "18446744073709551615", 0, 4, id="2^64-1-on-the-last-group"),
    pytest.param(2, "5", 0, 4, id="one-too-many-on-the-last-group"),
    pytest.param(2, "4", 0, 6, id="unchanged"),
])
@needs_execute
def test_a_log_group_count_is_checked_against_the_lines_it_claims(tmp_path, group, count, drop, result):
    g = zub.Graph.open(str(tmp_path))
    for _ in range(3):
        g.execute("UNWIND range(1, 2) AS i CREATE (:X {i: i})")
    del g
    path = tmp_path / "wal.ndjson"
    lines = path.read_text().splitlines(keepends=True)
    assert [i for i, line in enumerate(lines) if '"n":4}' in line] == [0, 4, 8]
    if group is not None:
        lines[4 * group] = lines[4 * group].replace('"n":4}', f'"n":{count}}}')
    log = "".join(lines[:len(lines) - drop])
    path.write_text(log)
    if isinstance(result, str):
        with pytest.raises(RuntimeError) as info:
            zub.Graph.open(str(tmp_path))
        assert str(info.value).startswith("Failed to replay WAL: Internal error: WAL: " + result)
        assert path.read_text() == log  # a refused log is left as it was
        return
    g = zub.Graph.open(str(tmp_path))
    assert g.node_count() == result
    assert path.read_text() == "".join(lines[:8 if result == 4 else 12])


def fork(work):
    """Runs `work()` in a child process that ends with it; returns the child's pid."""
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            work()
            code = 0
        finally:
            os._exit(code)
    return pid


def kill(pid):
    os.kill(pid, signal.SIGKILL)
    _, status = os.waitpid(pid, 0)
    assert os.WIFSIGNALED(status), "the child ended before it was killed"


@needs_execute
def test_a_killed_checkpoint_leaves_nothing_behind_once_the_directory_is_opened(tmp_path):
    import time
    d = str(tmp_path)
    g = zub.Graph.open(d)
    g.bulk_create_nodes([(["P"], {"i": i, "pad": "x" * 100}) for i in range(50000)])
    g.checkpoint()
    del g

    def checkpoints():
        graph = zub.Graph.open(d)
        while True:
            graph.checkpoint()

    left = []
    for _ in range(20):
        pid = fork(checkpoints)
        deadline = time.monotonic() + 60
        while not any(n.startswith("snapshot.json.tmp-") for n in os.listdir(d)):
            assert time.monotonic() < deadline, "no checkpoint started"
            time.sleep(0.001)
        kill(pid)
        left = [n for n in os.listdir(d) if n.startswith("snapshot.json.tmp-")]
        if left:
            break
    assert left == [f"snapshot.json.tmp-{pid}"]
    g = zub.Graph.open(d)
    assert sorted(os.listdir(d)) == ["snapshot.json", "wal.ndjson"]
    assert g.node_count() == 50000


# Calls whose log entries make groups of every size, from a single entry to several megabytes:
# (how, nodes, length of the padding property).
GROUP_CALLS = [
    ("create_node", 1, 10), ("bulk", 2, 10), ("query", 1, 10), ("query", 3, 10), ("bulk", 40, 10),
    ("query", 300, 10), ("query", 2000, 10), ("query", 3, 1_000_000),
]


def write_calls(d, first_call, seed, ack):
    import random
    rng = random.Random(seed)
    g = zub.Graph.open(d)
    call = first_call
    while True:
        how, k, pad = rng.choice(GROUP_CALLS)
        props = {"call": call, "k": k, "pad": "p" * pad}
        if how == "create_node":
            g.create_node(["G"], props)
        elif how == "bulk":
            g.bulk_create_nodes([(["G"], props)] * k)
        else:
            g.execute("UNWIND range(1, $k) AS i CREATE (n:G) SET n = $props, n.i = i",
                      {"k": k, "props": props})
        os.write(ack, b"%d\n" % call)
        call += 1


def log_size(d):
    try:
        return os.stat(os.path.join(d, "wal.ndjson")).st_size
    except FileNotFoundError:
        return 0


@needs_execute
def test_writers_killed_at_random_moments_leave_whole_calls_only(tmp_path):
    import random
    import shutil
    import time
    rng = random.Random(38)
    d = str(tmp_path / "g")
    acknowledged = set()
    next_call = 0
    for cycle in range(200):
        read_end, write_end = os.pipe()
        pid = fork(lambda: write_calls(d, next_call, cycle, write_end))
        os.close(write_end)
        time.sleep(rng.uniform(0.0, 0.15))
        if cycle % 2:
            # Kill as the log grows: most often in the middle of a call's write.
            size = log_size(d)
            deadline = time.monotonic() + 0.3
            while log_size(d) == size and time.monotonic() < deadline:
                pass
        kill(pid)
        with os.fdopen(read_end, "rb") as acks:
            acknowledged.update(int(x) for x in acks.read().split())
        g = zub.Graph.open(d)
        # Killed checkpoints leave nothing behind once the directory is opened.
        assert set(os.listdir(d)) <= {"snapshot.json", "wal.ndjson"}
        rows = g.execute("MATCH (n:G) RETURN n.call AS call, n.k AS k, count(*) AS got")
        partly = [r for r in rows if r["got"] != r["k"]]
        assert not partly, f"cycle {cycle}: calls partly visible: {partly}"
        seen = {r["call"] for r in rows}
        assert acknowledged <= seen, f"cycle {cycle}: acknowledged calls lost: {acknowledged - seen}"
        next_call = max(seen | acknowledged, default=-1) + 1
        nodes = g.node_count()
        del g, rows
        if nodes > 3000 or sum(f.stat().st_size for f in os.scandir(d)) > 4_000_000:
            # Start afresh, so that each open stays quick.
            shutil.rmtree(d)
            acknowledged.clear()
