"""Bulk loading: Graph.bulk_create_nodes / bulk_create_relationships against python-igraph's
add_vertices / add_edges with attributes and against sqlite3 executemany into indexed tables.

    PYTHONPATH=python /usr/bin/python3 bench/bulk_load.py [nodes] [relationships]

Defaults: 1,000,000 nodes (one label, two properties) and 5,000,000 relationships (one type, one
property). The input lists are built once, before any timing; every side starts from an empty
graph or database, and the data each side is given is built before any clock starts (igraph takes
its attributes as columns, zub and sqlite3 as rows: each in the form its bulk call takes). Each
figure is the median of its runs, in process CPU time, so that a machine busy with other jobs
skews the figures less than wall-clock time would (sqlite3 writes to a file in the temporary
directory and commits once per table); what a call returns is dropped after its clock stops. The
first run of each side is printed too: later runs may reuse memory the previous run freed.
"""
import gc
import os
import random
import shutil
import statistics
import sys
import tempfile
import time

import zub
from sqlite_tables import fresh_database, insert_rows

try:
    import igraph
except ImportError:  # the comparison is skipped, the rest still runs
    igraph = None

NODES = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
RELS = int(sys.argv[2]) if len(sys.argv) > 2 else 5_000_000
NODE_RUNS = 5  # node loads are short and igraph's side varies with the machine's load
REL_RUNS = 3


class Timing:
    """Process CPU times of the runs of one side."""

    def __init__(self, times):
        self.times = times
        self.median = statistics.median(times)
        self.first = times[0]


def timed_runs(fn, setup=lambda: None, runs=REL_RUNS):
    times = []
    for _ in range(runs):
        state = setup()
        gc.collect()
        t = time.process_time()
        result = fn(state)
        times.append(time.process_time() - t)
        del result, state
    return Timing(times)


def main():
    rng = random.Random(3)
    names = [f"person{i}" for i in range(NODES)]
    ages = [rng.randint(0, 99) for _ in range(NODES)]
    node_items = [(["Person"], {"name": n, "age": a}) for n, a in zip(names, ages)]
    ends = [(rng.randrange(NODES), rng.randrange(NODES)) for _ in range(RELS)]
    weights = [j % 7 for j in range(RELS)]
    # Node ids of a fresh Graph are 1..NODES.
    rel_items = [(s + 1, t + 1, "KNOWS", {"w": w}) for (s, t), w in zip(ends, weights)]
    print(f"{NODES:,} nodes (label + 2 properties), {RELS:,} relationships (type + 1 property)")

    def graph_with_nodes():
        g = zub.Graph()
        g.bulk_create_nodes(node_items)
        return g

    t_nodes = timed_runs(lambda g: g.bulk_create_nodes(node_items), setup=zub.Graph, runs=NODE_RUNS)
    t_rels = timed_runs(lambda g: g.bulk_create_relationships(rel_items), setup=graph_with_nodes)

    work = tempfile.mkdtemp(prefix="zub_bulk_")
    try:
        def fresh_db():
            return fresh_database(os.path.join(work, "g.sqlite"), [
                "CREATE TABLE nodes (id INTEGER PRIMARY KEY, label TEXT, name TEXT, age INTEGER)",
                "CREATE INDEX nodes_label ON nodes(label)",
                "CREATE TABLE edges (id INTEGER PRIMARY KEY, src INTEGER, dst INTEGER, type TEXT, "
                "w INTEGER)",
                "CREATE INDEX edges_src ON edges(src)",
                "CREATE INDEX edges_dst ON edges(dst)",
            ])

        def sqlite_nodes(con):
            insert_rows(con, ("INSERT INTO nodes (label, name, age) VALUES (?, ?, ?)",
                              (("Person", n, a) for n, a in zip(names, ages))))

        def db_with_nodes():
            con = fresh_db()
            sqlite_nodes(con)
            return con

        def sqlite_edges(con):
            insert_rows(con, ("INSERT INTO edges (src, dst, type, w) VALUES (?, ?, ?, ?)",
                              ((s + 1, t + 1, "KNOWS", w) for (s, t), w in zip(ends, weights))))

        s_nodes = timed_runs(sqlite_nodes, setup=fresh_db, runs=NODE_RUNS)
        s_rels = timed_runs(sqlite_edges, setup=db_with_nodes)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    def line(what, count, ours, peer, peer_name):
        print(f"{what:<15}zub {count / ours.median:12,.0f}/s ({ours.median:6.2f} s, first "
              f"{ours.first:.2f} s) | {peer_name} {count / peer.median:12,.0f}/s "
              f"({peer.median:6.2f} s, first {peer.first:.2f} s) | zub/{peer_name.split()[0]} time "
              f"{ours.median / peer.median:.2f}x")

    line("nodes:", NODES, t_nodes, s_nodes, "sqlite3 executemany")
    line("relationships:", RELS, t_rels, s_rels, "sqlite3 executemany")

    if igraph is None:
        print("python-igraph is not installed: no igraph figures")
        return

    labels = ["Person"] * NODES
    types = ["KNOWS"] * RELS

    def igraph_nodes(g):
        g.add_vertices(NODES, attributes={"label": labels, "name": names, "age": ages})

    def igraph_with_nodes():
        g = igraph.Graph(directed=True)
        igraph_nodes(g)
        return g

    def igraph_edges(g):
        g.add_edges(ends, attributes={"type": types, "w": weights})

    i_nodes = timed_runs(igraph_nodes, setup=lambda: igraph.Graph(directed=True), runs=NODE_RUNS)
    i_rels = timed_runs(igraph_edges, setup=igraph_with_nodes)
    line("nodes:", NODES, t_nodes, i_nodes, "igraph add_vertices")
    line("relationships:", RELS, t_rels, i_rels, "igraph add_edges")


if __name__ == "__main__":
    main()
