"""No input crashes the engine or corrupts a graph: deep nesting on a small stack, random
mutations of the suite's queries, random nested parameters, and many threads at once."""
import importlib.util
import json
import math
import pathlib
import random
import re
import subprocess
import sys
import textwrap
import threading

import pytest

import zub

ROOT = pathlib.Path(__file__).resolve().parents[2]
DOCUMENTED = (RuntimeError, ValueError, TypeError, OverflowError)
# Internal errors the query language documents for misplaced forms; any other is a fault.
DOCUMENTED_INTERNAL = {
    "Query execution error: Internal error: count(*) not supported in basic evaluator",
    "Query execution error: Internal error: Mutating clause in read-only EXISTS subquery",
}

FIXTURE = """
CREATE (a:A {k: 1, name: 'a', l: [1, 2]}), (b:A:B {k: 2, name: 'b'}), (c:B {k: 3, f: 1.5}),
       (d), (p:P {k: 0}),
       (a)-[:R {w: 1}]->(b), (b)-[:R]->(c), (c)-[:S {w: 'x'}]->(a), (a)-[:S]->(a), (d)-[:R]->(p)
"""
PARAMS = {"a": 1, "s": "x", "f": 2.5, "n": None, "l": [1, 2, 3], "m": {"k": 1, "name": "n"}}


def fixture_graph():
    g = zub.Graph()
    g.execute("CREATE INDEX ON :A(k)")
    g.execute(FIXTURE)
    return g


def state(g):
    """Everything a failed query must leave as it was, relationship order per node included."""
    nodes = g.execute("MATCH (n) RETURN id(n) AS id, labels(n) AS l, keys(n) AS k, properties(n) AS p "
                      "ORDER BY id")
    rels = g.execute("MATCH (n)-[r]->(m) RETURN id(n) AS n, collect([id(r), type(r), keys(r), "
                     "properties(r), id(m)]) AS out ORDER BY n")
    indexed = g.execute("MATCH (n:A) WHERE n.k = 1 RETURN id(n) AS id")
    return repr((nodes, rels, indexed))


# ---- deep nesting on a 512 KB thread ---------------------------------------------------------

# Each form at depth d is head + opening * d + core + closing * d + tail, with what it returns at
# depths 1 to 3 (None: not checked; "d": the depth itself). Forms nested in the grammar are refused
# past the parser's limit; chains written flat (operators, postfix, clauses, UNION parts) are not
# nested in the text, only in the tree built from it, and must run at any length.
DEEP_FORMS = {
    "parentheses": ("RETURN ", "(", "1", ")", " AS v", 1),
    "lists": ("RETURN ", "[", "1", "]", " AS v", None),
    "maps": ("RETURN ", "{a: ", "1", "}", " AS v", None),
    "not_chain": ("RETURN ", "NOT ", "true", "", " AS v", None),
    "unary_minus": ("RETURN ", "- ", "1", "", " AS v", None),
    "case": ("RETURN ", "CASE WHEN true THEN ", "1", " END", " AS v", 1),
    "comprehension": ("RETURN ", "[x IN ", "[1]", " | x]", " AS v", None),
    "function_calls": ("RETURN ", "abs(", "-1", ")", " AS v", 1),
    "reduce": ("RETURN ", "reduce(s = 0, x IN [1] | ", "1", ")", " AS v", 1),
    "exists": ("MATCH (n:P) RETURN ", "EXISTS { MATCH (n) WHERE ", "true", " }", " AS v", True),
    "pattern_comprehension": ("MATCH (n:P) RETURN size(", "[(n)--() | ", "1", "]", ") AS v", None),
    "foreach": ("MATCH (n:P) ", "FOREACH (x IN [1] | ", "SET n.v = 1", ")", " RETURN n.v AS v", 1),
    # FOREACH at its nesting cap with the costliest nested form inside.
    "foreach_cap_then_exists": ("MATCH (n:P) " + "FOREACH (x IN [1] | " * 32 + "SET n.v = ",
                                "EXISTS { MATCH (n) WHERE ", "true", " }", ")" * 32 + " RETURN n.v AS v",
                                True),
    "addition_chain": ("RETURN 0", "", "", " + 1", " AS v", "d"),
    "and_chain": ("RETURN true", "", "", " AND true", " AS v", True),
    "comparison_chain": ("RETURN 0", "", "", " < 1", " AS v", None),
    "property_chain": ("WITH null AS m RETURN m", "", "", ".a", " AS v", None),
    "index_chain": ("WITH null AS m RETURN m", "", "", "[0]", " AS v", None),
    "with_clauses": ("", "WITH 1 AS x ", "", "", "RETURN x AS v", 1),
    "union_parts": ("RETURN 1 AS v", "", "", " UNION RETURN 1 AS v", "", 1),
}
# The far depths tried after the deepest accepted one; clause chains cost more per element.
FAR_DEPTHS = {"with_clauses": [5000], "union_parts": [5000]}

DEEP_SCRIPT = textwrap.dedent("""
    import json, sys, threading
    import zub

    head, opening, core, closing, tail = json.loads(sys.argv[1])
    far = json.loads(sys.argv[2])
    out = []

    def attempt(d):
        g = zub.Graph()
        g.execute("CREATE (:P)")
        try:
            rows = g.execute(head + opening * d + core + closing * d + tail)
            return "ok", repr(rows[0]["v"] if rows and "v" in rows[0] else None)[:200]
        except RuntimeError as e:
            return "refused", str(e)[:2000]

    def body():
        # The deepest accepted depth up to 2048 (bisection), then far deeper texts.
        lo, hi = 0, 2048
        if attempt(hi)[0] == "ok":
            lo = hi
        while hi - lo > 1:
            mid = (lo + hi) // 2
            if attempt(mid)[0] == "ok":
                lo = mid
            else:
                hi = mid
        for d in [1, 2, 3, lo] + far:
            out.append([d, *attempt(d)])

    threading.stack_size(512 * 1024)
    t = threading.Thread(target=body)
    t.start()
    t.join()
    print(json.dumps(out))
""")


def run_deep(form, far):
    run = subprocess.run([sys.executable, "-c", DEEP_SCRIPT, json.dumps(form), json.dumps(far)],
                         capture_output=True,
                         text=True, timeout=120, env={"PYTHONPATH": str(ROOT / "python")})
    assert run.returncode == 0, f"crashed (exit {run.returncode}): {run.stderr[-2000:]}"
    return json.loads(run.stdout)


@pytest.mark.parametrize("name", sorted(DEEP_FORMS))
def test_deep_forms_run_or_are_refused_on_a_512k_stack(name):
    *form, small_value = DEEP_FORMS[name]
    results = run_deep(form, FAR_DEPTHS.get(name, [20000, 100000]))
    for d, kind, detail in results:
        if d <= 3:
            assert kind == "ok", f"depth {d}: {detail}"
            if small_value is not None:
                assert detail == repr(d if small_value == "d" else small_value)
        elif kind == "refused":
            assert detail.startswith("Query execution error: ") and "Internal" not in detail, detail


# ---- deeply nested parameters on a 512 KB thread ----------------------------------------------

DEEP_PARAMETER_SCRIPT = textwrap.dedent("""
    import json, sys, threading
    import zub

    QUERIES = [
        "RETURN $p AS v", "RETURN size($p) AS v", "RETURN $p = $p AS v", "RETURN DISTINCT $p AS v",
        "UNWIND [$p, $p] AS x RETURN count(DISTINCT x) AS v", "WITH $p AS x ORDER BY x RETURN 1 AS v",
        "RETURN collect($p) AS v", "RETURN [$p][0] AS v", "RETURN toString($p) AS v",
        "CREATE (n {p: $p}) RETURN 1 AS v", "RETURN $p IN [$p] AS v", "RETURN keys($p) AS v",
    ]
    out = []
    DEPTH = 10000  # a recursion per level would need several MB of stack

    def depth_of(value):
        d = 0
        while isinstance(value, (list, dict)) and value:
            value = value[0] if isinstance(value, list) else next(iter(value.values()))
            d += 1
        return d

    def body():
        g = zub.Graph()
        for kind in ("list", "dict"):
            p = 1
            for _ in range(DEPTH):
                p = [p] if kind == "list" else {"a": p}
            for q in QUERIES:
                try:
                    rows = g.execute(q, {"p": p})
                    v = rows[0]["v"] if rows else None
                    out.append([kind, q, "ok", depth_of(v)])
                except (RuntimeError, ValueError, TypeError) as e:
                    out.append([kind, q, type(e).__name__, str(e)[:300]])
        out.append(["count", "", "ok", g.node_count()])

    threading.stack_size(512 * 1024)
    t = threading.Thread(target=body)
    t.start()
    t.join()
    print(json.dumps(out))
""")


def test_deeply_nested_parameters_convert_or_are_refused_on_a_512k_stack():
    run = subprocess.run([sys.executable, "-c", DEEP_PARAMETER_SCRIPT], capture_output=True, text=True,
                         timeout=120, env={"PYTHONPATH": str(ROOT / "python")})
    assert run.returncode == 0, f"crashed (exit {run.returncode}): {run.stderr[-2000:]}"
    results = json.loads(run.stdout)
    outcomes = {(kind, q): (status, detail) for kind, q, status, detail in results}
    for kind in ("list", "dict"):
        # The value itself comes back whole, as deep as it went in.
        assert outcomes[(kind, "RETURN $p AS v")] == ("ok", 10000)
        assert outcomes[(kind, "RETURN $p = $p AS v")] == ("ok", 0)
        # Too deep to be stored: refused, nothing created.
        status, detail = outcomes[(kind, "CREATE (n {p: $p}) RETURN 1 AS v")]
        assert status == "RuntimeError" and "Internal" not in detail, detail
    for (kind, q), (status, detail) in outcomes.items():
        if status != "ok":
            assert status in ("RuntimeError", "ValueError", "TypeError")
            assert "Internal error" not in detail, (q, detail)
    assert outcomes[("count", "")] == ("ok", 0)


# ---- random mutations of the suite's queries -------------------------------------------------

def suite_queries():
    spec = importlib.util.spec_from_file_location("make_seeds", ROOT / "fuzz" / "make_seeds.py")
    seeds = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(seeds)
    texts = set()
    for _, literals in seeds.literals():
        texts.update(t for t in literals if seeds.KEYWORD.search(t) and len(t) <= 400)
    return sorted(texts)


TOKENS = ["MATCH", "OPTIONAL MATCH", "WHERE", "RETURN", "WITH", "UNWIND", "AS", "CREATE", "MERGE",
          "SET", "DELETE", "DETACH DELETE", "REMOVE", "FOREACH", "CALL", "YIELD", "UNION", "ORDER BY",
          "SKIP", "LIMIT", "DISTINCT", "AND", "OR", "NOT", "IN", "IS NULL", "CASE", "WHEN", "THEN",
          "END", "EXISTS", "count(*)", "collect(", "(", ")", "[", "]", "{", "}", ",", ":", ".", "|",
          "-->", "<--", "-[", "]->", "*", "*1..2", "=", "<>", "+", "-", "/", "%", "'", '"', "`", "$a",
          "$s", "$l", "$m", "$n", "$f", "n", "n.k", ":A", ":B", ":R", "0", "1", "-1", "0.5", "null",
          "true", "[]", "{}", "''", "\\", "/*", ";"]
# Mutants whose cost grows with the numbers in them (a range or a product of many rows) are not
# run: they are slow, not wrong.
COSTLY = re.compile(r"\d{4}|\d[eE]\d|\^", re.I)


def mutate(rng, text, others):
    for _ in range(rng.randint(1, 3)):
        n = len(text)
        i, j = sorted((rng.randint(0, n), rng.randint(0, n)))
        j = min(j, i + 12)
        op = rng.randrange(6)
        if op == 0:
            text = text[:i] + text[j:]
        elif op == 1:
            text = text[:j] + text[i:j] + text[j:]
        elif op == 2:
            text = text[:i] + " " + rng.choice(TOKENS) + " " + text[i:]
        elif op == 3:
            text = text[:i] + rng.choice("()[]{}<>-=:.,|'\"$*;`\\ ") + text[i + 1:]
        elif op == 4:
            other = rng.choice(others)
            text = text[:i] + other[rng.randint(0, len(other)):]
        else:
            text = text[:i] + rng.choice(TOKENS) + text[j:]
    return text


def test_random_mutations_of_suite_queries_fail_cleanly_and_leave_the_graph_as_it_was():
    queries = suite_queries()
    assert len(queries) > 100
    rng = random.Random(25)
    g = fixture_graph()
    before = state(g)
    failures = 0
    runs = 0
    while runs < 10000:
        q = mutate(rng, rng.choice(queries), queries)
        if COSTLY.search(q):
            continue
        runs += 1
        try:
            g.execute(q, PARAMS)
        except DOCUMENTED as e:
            failures += 1
            message = str(e)
            assert not message.startswith("Query execution error: Internal error") or \
                message in DOCUMENTED_INTERNAL, (q, message)
            after = state(g)
            assert after == before, (q, message)
            continue
        except BaseException as e:  # anything else escaping is a fault
            pytest.fail(f"{q!r} raised {type(e).__name__}: {e}")
        if state(g) != before:
            g = fixture_graph()
    # The mutations must exercise both roads.
    assert 0 < failures < runs


# ---- random nested parameters -----------------------------------------------------------------

def random_value(rng, depth=0):
    """A random parameter value and whether it can be converted."""
    roll = rng.random()
    if depth < 5 and roll < 0.3:
        items = [random_value(rng, depth + 1) for _ in range(rng.randint(0, 4))]
        if rng.random() < 0.5:
            return [v for v, _ in items], all(ok for _, ok in items)
        keys = [rng.choice(["a", "b", "", "\u00e9", "\ud800", 1, None]) for _ in items]
        value, good = {}, {}
        for k, (v, ok) in zip(keys, items):  # a repeated key keeps its last value
            value[k], good[k] = v, ok
        return value, all(isinstance(k, str) and k != "\ud800" and ok for k, ok in good.items())
    leaves = [
        (None, True), (True, True), (False, True), (0, True), (-1, True), (2**63 - 1, True),
        (-2**63, True), (2**63, True), (-2**70, True), (10**400, False), (1.5, True),
        (math.inf, True), (-0.0, True), ("", True), ("text", True), ("\u00e9\U0001F600", True),
        ("\x00", True), ("\ud800", False), ("a\udfffb", False), (b"bytes", False),
        ({1, 2}, False), ((1, 2), False), (frozenset(), False), (object(), False),
    ]
    return rng.choice(leaves)


def self_referencing():
    a = [1]
    a.append(a)
    b = {"k": 1}
    b["self"] = [b]
    deep = []
    inner = deep
    for _ in range(200):
        inner.append([])
        inner = inner[0]
    inner.append(deep)
    return [a, b, deep]


def plain(value):
    """The value as the engine gives it back: integers beyond 64 bits become floats."""
    if isinstance(value, bool) or value is None or isinstance(value, (float, str)):
        return value
    if isinstance(value, int):
        return value if -2**63 <= value < 2**63 else float(value)
    if isinstance(value, list):
        return [plain(v) for v in value]
    return {k: plain(v) for k, v in value.items()}


def test_random_nested_parameters_convert_or_raise_value_or_type_error():
    rng = random.Random(2025)
    g = zub.Graph()
    cases = [random_value(rng) for _ in range(3000)]
    cases += [(v, False) for v in self_referencing()]
    converted = 0
    for value, convertible in cases:
        try:
            rows = g.execute("RETURN $p AS v", {"p": value})
        except (ValueError, TypeError) as e:
            assert not convertible, (value, e)
            continue
        assert convertible, value
        assert rows == [{"v": plain(value)}]
        converted += 1
    assert 0 < converted < len(cases)
    assert g.execute("RETURN 1 AS one") == [{"one": 1}]


# ---- many threads ---------------------------------------------------------------------------

def run_threads(count, target):
    errors = []

    def guarded(t):
        try:
            target(t)
        except BaseException as e:  # reported by the test, not lost in the thread
            errors.append(repr(e))

    threads = [threading.Thread(target=guarded, args=(t,)) for t in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []


def test_eight_threads_creating_on_one_graph_lose_nothing():
    g = zub.Graph()
    run_threads(8, lambda t: [g.execute("CREATE (:T {t: $t, i: $i})", {"t": t, "i": i}) for i in range(500)])
    assert g.node_count() == 4000
    rows = g.execute("MATCH (n:T) RETURN n.t AS t, count(DISTINCT n.i) AS c ORDER BY t")
    assert rows == [{"t": t, "c": 500} for t in range(8)]


def test_threads_reading_while_others_write_see_counts_only_grow():
    g = zub.Graph()

    def work(t):
        if t % 2 == 0:
            for i in range(300):
                g.execute("CREATE (:W {i: $i})", {"i": i})
        else:
            seen = 0
            for _ in range(300):
                now = g.execute("MATCH (n:W) RETURN count(n) AS c")[0]["c"]
                assert now >= seen
                seen = now

    run_threads(8, work)
    assert g.execute("MATCH (n:W) RETURN count(n) AS c") == [{"c": 1200}]


def test_threads_on_separate_graphs_keep_their_own_nodes():
    graphs = [zub.Graph() for _ in range(8)]

    def work(t):
        for i in range(300):
            graphs[t].execute("CREATE (:T {t: $t, i: $i})", {"t": t, "i": i})
        assert graphs[t].execute("MATCH (n:T) RETURN collect(DISTINCT n.t) AS ts") == [{"ts": [t]}]

    run_threads(8, work)
    assert [g.node_count() for g in graphs] == [300] * 8


def test_threads_writing_to_an_opened_graph_lose_nothing_across_a_reopen(tmp_path):
    g = zub.Graph.open(str(tmp_path))
    run_threads(8, lambda t: [g.execute("CREATE (:T {t: $t, i: $i})", {"t": t, "i": i}) for i in range(100)])
    del g
    again = zub.Graph.open(str(tmp_path))
    assert again.execute("MATCH (n:T) RETURN count(DISTINCT [n.t, n.i]) AS c") == [{"c": 800}]


def test_another_thread_meets_the_borrow_while_a_parameter_runs_python_code():
    g = zub.Graph()
    inside = threading.Event()
    release = threading.Event()
    seen = []

    class Slow:
        def __index__(self):
            inside.set()
            release.wait(10)  # lets the other thread run while the graph is borrowed
            return 7

    def other():
        inside.wait(10)
        try:
            g.execute("CREATE (:Other)")
        except RuntimeError as e:
            seen.append(str(e))
        finally:
            release.set()

    t = threading.Thread(target=other)
    t.start()
    rows = g.execute("CREATE (n:Slow {v: $p}) RETURN n.v AS v", {"p": Slow()})
    t.join()
    assert seen == ["Already borrowed"]
    assert rows == [{"v": 7}]
    assert g.execute("MATCH (n) RETURN labels(n) AS l") == [{"l": ["Slow"]}]


def reentrant_probes(g, seen):
    """Parameter values whose Python hooks call back into `g` while `g.execute` converts them.
    Each entry: (parameter, the value it converts to, whether the conversion calls the hook)."""

    armed = []

    def call_back():
        if not armed:
            return
        try:
            g.execute("CREATE (:Reentrant)")
        except RuntimeError as e:
            seen.append(str(e))

    class Index:
        def __index__(self):
            call_back()
            return 7

    class Float:
        def __float__(self):
            call_back()
            return 2.5

    # A boolean scalar of the array library is converted through its truth value.
    numpy_bool = type("bool_", (), {"__module__": "numpy",
                                    "__bool__": lambda self: call_back() or True})

    class Key(str):
        def __eq__(self, other):
            call_back()
            return str.__eq__(self, other)

        def __hash__(self):
            call_back()
            return str.__hash__(self)

    class Int(int):
        def __eq__(self, other):
            call_back()
            return int.__eq__(self, other)

        def __hash__(self):
            call_back()
            return int.__hash__(self)

    keyed = {Key("k"): 1, "j": 2}  # hashed here, before the hooks are armed
    armed.append(True)
    return {
        "index": (Index(), 7, True),
        "float": (Float(), 2.5, True),
        "numpy_bool": (numpy_bool(), True, True),
        "str_subclass_key": (keyed, {"k": 1, "j": 2}, False),
        "int_subclass": ([Int(3)], [3], False),
    }


@pytest.mark.parametrize("probe", ["index", "float", "numpy_bool", "str_subclass_key", "int_subclass"])
def test_a_parameter_hook_calling_back_into_the_graph_meets_the_borrow(probe):
    g = fixture_graph()
    before = state(g)
    seen = []
    value, converted, calls_hook = reentrant_probes(g, seen)[probe]
    rows = g.execute("RETURN $p AS p", {"p": value})
    assert rows == [{"p": converted}]
    assert set(seen) <= {"Already borrowed"}
    assert bool(seen) == calls_hook
    assert state(g) == before


# ---- truncated and bit-flipped files at every byte position ------------------------------------

def small_graph():
    g = zub.Graph()
    g.execute("CREATE (a:P {name: 'Ann', n: 1, f: 0.5, l: [1, 'x'], d: date('2020-01-02')})"
              "-[:KNOWS {since: 2001}]->(b:Q {m: {k: true}}), (b)-[:R]->(b)")
    return g


def test_a_truncated_or_bit_flipped_dump_is_refused_or_loads_a_consistent_graph(tmp_path):
    src = tmp_path / "g.json"
    small_graph().save(str(src))
    good = src.read_bytes()
    whole = state(zub.Graph.load(str(src)))
    bad = tmp_path / "bad.json"
    again = tmp_path / "again.json"
    for p in range(len(good)):
        for variant in (good[:p], good[:p] + bytes([good[p] ^ (1 << (p % 8))]) + good[p + 1:]):
            bad.write_bytes(variant)
            try:
                loaded = zub.Graph.load(str(bad))
            except RuntimeError as e:
                # The reader's message, or the endpoint a flipped id no longer finds.
                assert str(e).startswith(("Failed to load graph: Internal error: Failed to deserialize "
                                          "graph dump: ", "Failed to restore relationship: Node not "
                                          "found: ")), (p, str(e))
                assert bad.read_bytes() == variant
                continue
            if len(variant) == p:  # a cut that left the whole document
                assert good[p:].strip() == b"" and state(loaded) == whole
            # What loaded saves and loads back the same.
            loaded.save(str(again))
            assert state(zub.Graph.load(str(again))) == state(loaded)


def wal_bytes(tmp_path):
    directory = tmp_path / "source"
    g = zub.Graph.open(str(directory))
    g.execute("CREATE (a:P {name: 'Ann', l: [1, 'x']})-[:KNOWS {w: 0.5}]->(b:Q)")
    g.execute("MATCH (a:P) SET a.age = 41, a:Adult REMOVE a:P")
    g.execute("MATCH (b:Q) DETACH DELETE b")
    del g
    return (directory / "wal.ndjson").read_bytes()


def open_state(directory):
    g = zub.Graph.open(str(directory))
    try:
        return state(g)
    finally:
        del g


def test_a_truncated_log_loses_only_its_last_call_cut_short(tmp_path):
    log = wal_bytes(tmp_path)
    lines = log.splitlines(keepends=True)
    # The lines that end each call's group: a group's first line gives its entry count ("n").
    ends = []
    while (ends[-1] if ends else 0) < len(lines):
        start = ends[-1] if ends else 0
        ends.append(start + json.loads(lines[start]).get("n", 1))
    assert len(ends) == 3 and ends[-1] == len(lines)
    # The graph after each number of whole calls.
    expected = []
    for k, end in enumerate([0] + ends):
        d = tmp_path / f"prefix{k}"
        d.mkdir()
        (d / "wal.ndjson").write_bytes(b"".join(lines[:end]))
        expected.append(open_state(d))
    for p in range(len(log) + 1):
        d = tmp_path / f"cut{p}"
        d.mkdir()
        (d / "wal.ndjson").write_bytes(log[:p])
        whole = sum(1 for end in ends if end <= log[:p].count(b"\n"))
        assert open_state(d) == expected[whole], p
        assert (d / "wal.ndjson").read_bytes() == b"".join(lines[:([0] + ends)[whole]])


def test_a_bit_flipped_log_is_refused_unchanged_or_opens_the_same_way_twice(tmp_path):
    log = wal_bytes(tmp_path)
    refused = 0
    for p in range(len(log)):
        variant = log[:p] + bytes([log[p] ^ (1 << (p % 8))]) + log[p + 1:]
        d = tmp_path / f"flip{p}"
        d.mkdir()
        (d / "wal.ndjson").write_bytes(variant)
        try:
            first = open_state(d)
        except RuntimeError as e:
            refused += 1
            assert str(e).startswith(("Failed to replay WAL: ", "Failed to open WAL: ")), (p, str(e))
            assert (d / "wal.ndjson").read_bytes() == variant, p
            assert sorted(x.name for x in d.iterdir()) == ["wal.ndjson"]
            continue
        assert open_state(d) == first, p
    assert refused > 0


def test_a_truncated_or_bit_flipped_snapshot_is_refused_unchanged_or_opens_the_same_way_twice(tmp_path):
    source = tmp_path / "source"
    g = zub.Graph.open(str(source))
    g.execute("CREATE (a:P {name: 'Ann', l: [1, 'x'], d: date('2020-01-02')})-[:KNOWS {w: 0.5}]->(b:Q)")
    g.checkpoint()
    g.execute("MATCH (a:P) SET a.age = 41 CREATE (a)-[:R]->(:Z)")
    del g
    snapshot = (source / "snapshot.json").read_bytes()
    log = (source / "wal.ndjson").read_bytes()
    whole = open_state(source)
    refused = 0
    for p in range(len(snapshot)):
        cut = snapshot[:p]
        flipped = snapshot[:p] + bytes([snapshot[p] ^ (1 << (p % 8))]) + snapshot[p + 1:]
        for kind, variant in (("cut", cut), ("flip", flipped)):
            d = tmp_path / f"{kind}{p}"
            d.mkdir()
            (d / "snapshot.json").write_bytes(variant)
            (d / "wal.ndjson").write_bytes(log)
            try:
                first = open_state(d)
            except RuntimeError as e:
                refused += 1
                assert str(e).startswith(("Failed to load snapshot: ", "Failed to restore edge: ",
                                          "Failed to replay WAL: ")), (kind, p, str(e))
            else:
                if kind == "cut":  # only a cut of trailing white space still opens
                    assert snapshot[p:].strip() == b"" and first == whole, p
                assert open_state(d) == first, (kind, p)
            assert (d / "snapshot.json").read_bytes() == variant, (kind, p)
            assert (d / "wal.ndjson").read_bytes() == log, (kind, p)
            assert sorted(x.name for x in d.iterdir()) == ["snapshot.json", "wal.ndjson"], (kind, p)
    assert refused > len(snapshot)


# ---- findings, as readable cases ----------------------------------------------------------------

# An EXISTS body without RETURN answers with the rows of its last clause; it used to be false
# whatever it matched.
@pytest.mark.parametrize("query, rows", [
    ("RETURN EXISTS { MATCH (n) WHERE true } AS e", [{"e": True}]),
    ("RETURN EXISTS { MATCH (n:Nothing) } AS e", [{"e": False}]),
    ("MATCH (n:P) RETURN EXISTS { MATCH (n) WHERE n.k = 0 } AS e", [{"e": True}]),
    ("MATCH (n:P) RETURN EXISTS { MATCH (n) WHERE n.k = 1 } AS e", [{"e": False}]),
    ("MATCH (a:A) WHERE EXISTS { MATCH (a)-[:R]->(:B) } RETURN a.name AS name ORDER BY name",
     [{"name": "a"}, {"name": "b"}]),
    ("MATCH (a) WHERE EXISTS { MATCH (a)-[:S]->(a) } RETURN a.name AS name", [{"name": "a"}]),
    ("RETURN EXISTS { MATCH (n) WITH n WHERE n.k > 99 } AS e", [{"e": False}]),
    ("RETURN EXISTS { WITH 1 AS x } AS e", [{"e": True}]),
    ("RETURN EXISTS { UNWIND [1] AS x } AS e", [{"e": True}]),
    ("RETURN EXISTS { UNWIND [] AS x } AS e", [{"e": False}]),
    ("RETURN EXISTS { MATCH (n:Nothing) UNION MATCH (n:P) } AS e", [{"e": True}]),
    ("RETURN EXISTS { MATCH (n) RETURN n LIMIT 0 } AS e", [{"e": False}]),
])
def test_an_exists_body_without_return_is_true_when_its_last_clause_leaves_rows(query, rows):
    g = fixture_graph()
    before = state(g)
    assert g.execute(query) == rows
    assert state(g) == before


def test_a_mutating_exists_body_without_return_is_still_refused():
    g = fixture_graph()
    before = state(g)
    with pytest.raises(RuntimeError) as e:
        g.execute("MATCH (n:P) RETURN EXISTS { MATCH (n) SET n.k = 5 } AS e")
    assert str(e.value) == "Query execution error: Internal error: Mutating clause in read-only EXISTS subquery"
    assert state(g) == before
