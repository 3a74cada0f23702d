"""A signal whose handler raises ends a long call soon, undoes what the call changed and raises the
handler's exception; a handler that returns lets the call go on. Each case runs in a child: Ctrl-C
(SIGINT) is sent by the parent, or an alarm the child sets goes off, while the call runs.

No case depends on the machine's speed: the handler raises only once it finds the call running (a
call refuses another on its graph while it runs), and tries again a moment later when the signal
came before the call began; and each call still has far more work ahead of it when the signal comes
than any machine could do in the time allowed for ending it."""
import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

import pytest

# The child prints "ready" right before the long call, then "interrupted <seconds from the alarm to
# the exception>" or "finished", then whether the graph's state is as before.
PRELUDE = textwrap.dedent("""
    import os, random, signal, sys, time
    import zub

    current = []  # the graph of the call under way, while run() makes it

    def call_running():
        # A call refuses any call that needs the graph to itself while it runs.
        try:
            current[0].execute("RETURN 1 AS one")
        except RuntimeError:
            return True
        return False

    def interrupt(signum, frame):
        if not current:
            return  # the call has ended: a signal too late changes nothing
        if not call_running():
            signal.setitimer(signal.ITIMER_REAL, 0.001)  # not begun yet (or just ended): again soon
            return
        raise KeyboardInterrupt
    signal.signal(signal.SIGINT, interrupt)
    signal.signal(signal.SIGALRM, interrupt)

    def state(g):
        return repr((g.execute("MATCH (n) RETURN labels(n) AS l, count(*) AS c, "
                               "collect(properties(n)) AS p ORDER BY c"),
                     g.execute("MATCH ()-[r]->() RETURN count(*) AS c")))

    # Calls without end for calls that change nothing: the signal finds one of them running.
    def repeat(call):
        while True:
            call()

    def run(g, call, alarm=None):
        before = state(g)
        current.append(g)
        print("ready", flush=True)
        fire_at = time.monotonic() + (alarm or 0)
        if alarm:
            signal.setitimer(signal.ITIMER_REAL, alarm)
        try:
            call()
            outcome = "finished"
        except KeyboardInterrupt:
            outcome = f"interrupted {time.monotonic() - fire_at:.3f}"
        finally:
            current.clear()
            signal.setitimer(signal.ITIMER_REAL, 0)
        print(outcome, flush=True)
        print(state(g) == before)
""")

GRID = "UNWIND range(1, 1000) AS i CREATE (:N {i: i})"
# Ten nodes in a row.
CHAIN = ["UNWIND range(1, 10) AS i CREATE (:P {i: i, name: 'node ' + toString(i), tags: ['x']})",
         "MATCH (a:P), (b:P) WHERE b.i = a.i + 1 CREATE (a)-[:R {w: a.i}]->(b)"]

# name -> (the child's body after the prelude, whether the parent sends SIGINT)
CASES = {
    # A query that changed the graph before its long match: the change is undone.
    "query_after_a_change": ("""
        g = zub.Graph(); g.execute(GRID)
        run(g, lambda: g.execute("CREATE (:Mark)-[:R]->(:Mark) WITH 1 AS x "
                                 "MATCH (a:N), (b:N), (c:N), (d:N) RETURN count(*) AS c"))
        """, True),
    # Long work inside one expression.
    "query_in_a_list_loop": ("""
        g = zub.Graph(); g.execute(GRID)
        run(g, lambda: g.execute("MATCH (a:N) SET a.x = 1 WITH count(*) AS k "
                                 "MATCH (a:N), (b:N) RETURN size([x IN range(1, 200000) WHERE x > a.i]) AS s"))
        """, True),
    # Writes all the way through: interrupted among its creations.
    "query_creating": ("""
        g = zub.Graph(); g.execute(GRID)
        run(g, lambda: g.execute("MATCH (a:N), (b:N), (c:N) CREATE (:M {i: a.i})"))
        """, True),
    # The same on a graph with a log: nothing of the query reaches it.
    "query_on_opened_graph": ("""
        path = sys.argv[1]
        g = zub.Graph.open(path); g.execute(GRID)
        run(g, lambda: g.execute("MATCH (a:N), (b:N), (c:N) CREATE (:M {i: a.i})"))
        del g
        print(state(zub.Graph.open(path)) == state_after)
        """, True),
    "algorithm": ("""
        g = zub.Graph()
        ids = g.bulk_create_nodes([(["A"], {})] * 20000)
        random.seed(1)
        g.bulk_create_relationships([(random.choice(ids), random.choice(ids), "R", {})
                                     for _ in range(100000)])
        run(g, lambda: repeat(g.betweenness_centrality))
        """, True),
    # The alarm goes off while the items are read, long before the first is created.
    "bulk_creation": ("""
        g = zub.Graph(); g.execute(GRID)
        run(g, lambda: g.bulk_create_nodes([(["A"], {"i": 1})] * 2_000_000), alarm=0.001)
        """, False),
    "bulk_creation_on_opened_graph": ("""
        path = sys.argv[1]
        g = zub.Graph.open(path); g.execute(GRID)
        run(g, lambda: g.bulk_create_nodes([(["A"], {"i": 1})] * 2_000_000), alarm=0.001)
        del g
        print(state(zub.Graph.open(path)) == state_after)
        """, False),
    # Converting what a call is given or gives back is long work too. A list shared on each of
    # its 60 levels stands for 2^60 items: the address space is capped, so that a conversion that
    # never polls ends in MemoryError instead of filling the machine.
    "parameter_shared_on_every_level": ("""
        import resource
        g = zub.Graph(); g.execute(GRID)
        shared = [1]
        for _ in range(60):
            shared = [shared, shared]
        resource.setrlimit(resource.RLIMIT_AS, (3 << 30, 3 << 30))
        run(g, lambda: g.execute("CREATE (:M) RETURN 1 AS one", {"p": shared}), alarm=0.2)
        """, False),
    # Long flat lists: the alarm goes off well before any machine has converted one.
    "parameter_long_list": ("""
        g = zub.Graph(); g.execute(GRID)
        items = [0] * 30_000_000
        run(g, lambda: g.execute("CREATE (:M) RETURN 1 AS one", {"p": items}), alarm=0.05)
        """, False),
    "property_long_list": ("""
        g = zub.Graph(); g.execute(GRID)
        items = [0] * 30_000_000
        run(g, lambda: g.create_node(["M"], {"p": items}), alarm=0.05)
        """, False),
    "bulk_item_long_list": ("""
        g = zub.Graph(); g.execute(GRID)
        items = [0] * 30_000_000
        run(g, lambda: g.bulk_create_nodes([(["M"], {})] * 1000 + [(["M"], {"p": items})]),
            alarm=0.05)
        """, False),
    # A result is made after the query has run. A path is shared by every row or item that
    # holds it, so the query takes a fraction of a second; each becomes dicts of forty-odd
    # objects, microseconds apiece: some tens of seconds per call.
    "result_rows": ("""
        g = zub.Graph(); [g.execute(q) for q in CHAIN]
        run(g, lambda: repeat(lambda: g.execute("MATCH p = (:P {i: 1})-[:R*9]->() "
                                                "UNWIND range(1, 300000) AS i RETURN p")))
        """, True),
    "result_list": ("""
        g = zub.Graph(); [g.execute(q) for q in CHAIN]
        run(g, lambda: repeat(lambda: g.execute("MATCH p = (:P {i: 1})-[:R*9]->() "
                                                "RETURN [i IN range(1, 300000) | p] AS l")))
        """, True),
    # Each row's node is read from the store before the rows leave the query.
    "result_rows_of_nodes": ("""
        g = zub.Graph(); g.create_node(["W"], {f"k{i}": i for i in range(30)})
        run(g, lambda: repeat(lambda: g.execute("MATCH (n:W) UNWIND range(1, 600000) AS i RETURN n")))
        """, True),
}


# The engine's own copies of a long value, each of which polls: a row per copy, and rows poll far
# too seldom to notice the signal in time (once per thousand-odd rows, here minutes). The signal
# comes half a second in, when any parameter has long been converted, and no machine gets
# through a noticeable part of the rows before it.
COPY_CASES = {
    # The list is stored, then read back with its node after each later SET.
    "parameter_stored_then_read_back": ("""
        g = zub.Graph(); g.execute(GRID)
        items = list(range(1_000_000))
        run(g, lambda: g.execute("CREATE (n:M) SET n.p = $p WITH n "
                                 "UNWIND range(1, 1000000) AS i SET n.a = i", {"p": items}))
        """, True),
    "range_stored_then_read_back": ("""
        g = zub.Graph(); g.execute(GRID)
        run(g, lambda: g.execute("CREATE (n:M) SET n.p = range(1, 1000000) WITH n "
                                 "UNWIND range(1, 1000000) AS i SET n.a = i"))
        """, True),
    # A parameter copied into a row, then lists joined by `+`: each join copies both operands.
    "list_plus": ("""
        g = zub.Graph(); g.execute(GRID)
        run(g, lambda: g.execute("CREATE (:M) WITH $p AS l UNWIND range(1, 1000000) AS i "
                                 "RETURN size(l + l) AS s", {"p": [0] * 1_000_000}))
        """, True),
    # The log's entry for the new node is written after the text is converted and stored, and
    # before the node is kept. Converting a text is a copy, which never polls, while writing its
    # entry polls once per 4 KiB and asks for signals once per 4 MiB: the alarm, set off as the
    # call begins, is answered while the entry is written, at the first of sixteen checks.
    "log_of_a_long_property": ("""
        path = sys.argv[1]
        text = "a" * (64 << 20)
        g = zub.Graph.open(path); g.execute(GRID)
        run(g, lambda: g.create_node(["M"], {"p": text}), alarm=0.001)
        del g
        print(state(zub.Graph.open(path)) == state_after)
        """, False),
}


# Graphs on which an algorithm call runs for many seconds; the parent sends SIGINT half a second in.
ALGORITHM_GRAPHS = textwrap.dedent("""
    def build(cls, n, pairs, weighted=True):
        g = cls()
        rnd = random.Random(1)
        weight = lambda: {"weight": rnd.randint(1, 100)} if weighted else {}
        if cls is zub.Graph:
            ids = g.bulk_create_nodes([(["A"], {})] * n)
            g.bulk_create_relationships([(ids[a], ids[b], "R", weight()) for a, b in pairs])
        else:
            ids = [g.create_node(["A"]) for _ in range(n)]
            for a, b in pairs:
                g.create_relationship(ids[a], ids[b], "R", weight())
        return g, ids

    # n nodes, each with an edge to the node `stride` further on (around the ring) for every
    # stride, weights taken in turn from `weights`: quick to build at any size.
    def rings(n, strides, weights=(1,)):
        import itertools
        g = zub.Graph()
        ids = g.bulk_create_nodes([(["A"], {})] * n)
        props = [{"weight": w} for w in weights]
        for s in strides:
            g.bulk_create_relationships(list(zip(ids, ids[s:] + ids[:s], itertools.repeat("R"),
                                                 itertools.cycle(props))))
        return g, ids

    def random_pairs(n, m):
        rnd = random.Random(2)
        return [(rnd.randrange(n), rnd.randrange(n)) for _ in range(m)]

    # `count` paths of `length` inner nodes from node 0 to node 1: as many augmenting rounds,
    # each searching all of them.
    def parallel_paths(count, length):
        pairs, following = [], 2
        for _ in range(count):
            previous = 0
            for _ in range(length):
                pairs.append((previous, following))
                previous, following = following, following + 1
            pairs.append((previous, 1))
        return following, pairs
""")

# name -> the child's body: a graph, then the long call in run(). Algorithms change nothing, so
# the state check shows only that the graph survives the interrupted call intact. Each call is
# repeated without end, so that the signal always finds one running; where the graph is quick to
# build, one call takes some tens of seconds here, the time a call that never polled would keep
# the signal waiting.
ALGORITHM_CASES = {
    "floyd_warshall": """
        g, ids = build(zub.Graph, 2500, random_pairs(2500, 10000))
        run(g, lambda: repeat(g.floyd_warshall_distances))
        """,
    "girvan_newman_in_place": """
        g, ids = build(zub.NetworKitGraph, 500, random_pairs(500, 2500))
        run(g, lambda: repeat(lambda: g.girvan_newman_communities(375)))
        """,
    # Louvain on the adjacency store itself: its passes, aggregation and result poll as they go.
    "louvain_in_place": """
        g, ids = build(zub.NetworKitGraph, 100000, random_pairs(100000, 600000), weighted=False)
        run(g, lambda: repeat(g.louvain_communities))
        """,
    "edge_coloring_of_a_hub": """
        g, ids = build(zub.Graph, 200001, [(0, i) for i in range(1, 200001)], weighted=False)
        run(g, lambda: repeat(g.edge_coloring))
        """,
    "max_flow": """
        n, pairs = parallel_paths(8000, 40)
        g, ids = build(zub.Graph, n, pairs, weighted=False)
        run(g, lambda: repeat(lambda: g.max_flow(ids[0], ids[1])))
        """,
    "max_weight_matching": """
        g, ids = build(zub.Graph, 30000, random_pairs(30000, 150000))
        run(g, lambda: repeat(g.max_weight_matching))
        """,
    "closeness_centrality": """
        g, ids = build(zub.Graph, 50000, random_pairs(50000, 250000), weighted=False)
        run(g, lambda: repeat(g.closeness_centrality))
        """,
    # A star with edges both ways never settles at damping 1: every round of the many is run.
    "pagerank_rounds": """
        g, ids = build(zub.Graph, 200000, [(0, i) for i in range(1, 200000)]
                       + [(i, 0) for i in range(1, 200000)], weighted=False)
        run(g, lambda: repeat(lambda: g.pagerank(damping=1.0, max_iter=10**7)))
        """,
    # Linear algorithms take a fraction of a second on a graph quick to build.
    "colorings": """
        g, ids = rings(300000, (1, 7919, 104729))
        run(g, lambda: repeat(g.chromatic_number))
        """,
    "strongly_connected_components": """
        g, ids = rings(300000, (1, 7919))
        run(g, lambda: repeat(g.strongly_connected_components))
        """,
    "spanning_tree": """
        g, ids = rings(300000, (1, 7919), weights=(5, 3, 8, 1, 9, 2))
        run(g, lambda: repeat(g.minimum_spanning_tree))
        """,
    # A second or so per call since blossoms are contracted through their bases' members.
    "max_cardinality_matching": """
        g, ids = build(zub.Graph, 100000, random_pairs(100000, 200000), weighted=False)
        run(g, lambda: repeat(g.max_cardinality_matching))
        """,
}


def run_child(body, tmp_path, send_sigint):
    # `state_after` is the state the reopened graph must show: the one before the call.
    body = textwrap.dedent(body).replace("del g\n", "state_after = state(g)\ndel g\n")
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}
    source = PRELUDE + f"GRID = {GRID!r}\nCHAIN = {CHAIN!r}\n" + body
    child = subprocess.Popen([sys.executable, "-c", source, str(tmp_path / "db")],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    # A child that never ends on its own (a call that was not interrupted) is killed after a
    # few minutes, which ends the reads below.
    timer = threading.Timer(300, child.kill)
    timer.start()
    try:
        assert child.stdout.readline() == "ready\n", child.stderr.read()
        if send_sigint:
            # Well inside the call: each has minutes of work ahead when nothing ends it.
            try:
                child.wait(timeout=0.5)
            except subprocess.TimeoutExpired:
                pass
            sent = time.monotonic()
            child.send_signal(signal.SIGINT)
            first = child.stdout.readline().split()
            # From the signal sent to the exception seen, undoing included.
            first[1:] = [f"{time.monotonic() - sent:.3f}"]
        # Read through the same buffered files as the first line: communicate() would read past
        # whatever that readline() had already buffered.
        out, err = child.stdout.read(), child.stderr.read()
    finally:
        timer.cancel()
        child.kill()
        child.wait()
    assert child.returncode == 0, err[-2000:]
    return (first if send_sigint else []) + out.split()


@pytest.mark.parametrize("name", sorted(CASES))
def test_interrupt_ends_call_and_undoes_it(name, tmp_path):
    body, send_sigint = CASES[name]
    words = run_child(body, tmp_path, send_sigint)
    assert words[0] == "interrupted", words
    # Ended about 100 ms after the signal; the bound leaves room for a busy machine.
    assert float(words[1]) < 2.0, words
    assert all(w == "True" for w in words[2:]), words


@pytest.mark.parametrize("name", sorted(ALGORITHM_CASES))
def test_interrupt_ends_algorithm_call(name, tmp_path):
    words = run_child(ALGORITHM_GRAPHS + textwrap.dedent(ALGORITHM_CASES[name]), tmp_path, True)
    assert words[0] == "interrupted", words
    assert float(words[1]) < 2.0, words
    assert words[2:] == ["True"], words


@pytest.mark.parametrize("name", sorted(COPY_CASES))
def test_interrupt_ends_engine_copy_and_undoes_it(name, tmp_path):
    body, send_sigint = COPY_CASES[name]
    words = run_child(body, tmp_path, send_sigint)
    assert words[0] == "interrupted", words
    assert float(words[1]) < 2.0, words
    assert all(w == "True" for w in words[2:]), words


# A handler that returns: the call goes on and its result is whole. Ticks every millisecond, so
# that some go off while the call runs on any machine; the handler notes those it saw inside it.
RETURNING = textwrap.dedent("""
    import signal
    import zub
    inside = []
    def note(signum, frame):
        try:
            g.execute("RETURN 1 AS one")
        except RuntimeError:  # refused while the call runs
            inside.append(signum)
    signal.signal(signal.SIGALRM, note)
    g = zub.Graph()
    g.execute("UNWIND range(1, 300) AS i CREATE (:N {i: i})")
    signal.setitimer(signal.ITIMER_REAL, 0.001, 0.001)
    rows = g.execute("MATCH (a:N), (b:N), (c:N) RETURN count(*) AS c")
    signal.setitimer(signal.ITIMER_REAL, 0)
    print(rows == [{"c": 300 ** 3}], len(inside) > 0, g.execute("MATCH (n) RETURN count(*) AS c"))
""")


def test_handler_that_returns_lets_the_call_finish():
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}
    run = subprocess.run([sys.executable, "-c", RETURNING], capture_output=True, text=True,
                         timeout=120, env=env)
    assert run.returncode == 0, run.stderr[-2000:]
    assert run.stdout.split() == ["True", "True", "[{'c':", "300}]"]
