"""Bulk loading: Graph.bulk_create_nodes / bulk_create_relationships against python-igraph's
add_vertices / add_edges with attributes and against sqlite3 executemany into indexed tables.

    PYTHONPATH=python /usr/bin/python3 bench/bulk_load.py [nodes] [relationships]

Defaults: 1,000,000 nodes (one label, two properties) and 5,000,000 relationships (one type, one
property). The input lists are built once, before any timing; every side starts from an empty
graph or database. Each figure is the median of its runs, in process CPU time, so that a machine
busy with other jobs skews the figures less than wall-clock time would (sqlite3 writes to a file in
the temporary directory and commits once per table).
"""
import gc
import os
import random
import shutil
import sqlite3
import statistics
import sys
import tempfile
import time

import zub

try:
    import igraph
except ImportError:  # the comparison is skipped, the rest still runs
    igraph = None

NODES = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
RELS = int(sys.argv[2]) if len(sys.argv) > 2 else 5_000_000
RUNS = 3


def median_time(fn, setup=lambda: None, runs=RUNS):
    times = []
    for _ in range(runs):
        state = setup()
        gc.collect()
        t = time.process_time()
        fn(state)
        times.append(time.process_time() - t)
        del state
    return statistics.median(times)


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

    t_nodes = median_time(lambda g: g.bulk_create_nodes(node_items), setup=zub.Graph)
    t_rels = median_time(lambda g: g.bulk_create_relationships(rel_items), setup=graph_with_nodes)

    work = tempfile.mkdtemp(prefix="zub_bulk_")
    try:
        def fresh_db():
            path = os.path.join(work, "g.sqlite")
            if os.path.exists(path):
                os.remove(path)
            con = sqlite3.connect(path)
            con.execute("CREATE TABLE nodes (id INTEGER PRIMARY KEY, label TEXT, name TEXT, age INTEGER)")
            con.execute("CREATE INDEX nodes_label ON nodes(label)")
            con.execute("CREATE TABLE edges (id INTEGER PRIMARY KEY, src INTEGER, dst INTEGER, "
                        "type TEXT, w INTEGER)")
            con.execute("CREATE INDEX edges_src ON edges(src)")
            con.execute("CREATE INDEX edges_dst ON edges(dst)")
            return con

        def sqlite_nodes(con):
            con.executemany("INSERT INTO nodes (label, name, age) VALUES (?, ?, ?)",
                            (("Person", n, a) for n, a in zip(names, ages)))
            con.commit()

        def db_with_nodes():
            con = fresh_db()
            sqlite_nodes(con)
            return con

        def sqlite_edges(con):
            con.executemany("INSERT INTO edges (src, dst, type, w) VALUES (?, ?, ?, ?)",
                            ((s + 1, t + 1, "KNOWS", w) for (s, t), w in zip(ends, weights)))
            con.commit()

        s_nodes = median_time(sqlite_nodes, setup=fresh_db)
        s_rels = median_time(sqlite_edges, setup=db_with_nodes)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"nodes:         zub {NODES / t_nodes:12,.0f}/s ({t_nodes:6.2f} s) | sqlite3 executemany "
          f"{NODES / s_nodes:12,.0f}/s ({s_nodes:6.2f} s) | zub/sqlite time {t_nodes / s_nodes:.2f}x")
    print(f"relationships: zub {RELS / t_rels:12,.0f}/s ({t_rels:6.2f} s) | sqlite3 executemany "
          f"{RELS / s_rels:12,.0f}/s ({s_rels:6.2f} s) | zub/sqlite time {t_rels / s_rels:.2f}x")

    if igraph is None:
        print("python-igraph is not installed: no igraph figures")
        return

    def igraph_nodes(g):
        g.add_vertices(NODES, attributes={"label": ["Person"] * NODES, "name": names, "age": ages})

    def igraph_with_nodes():
        g = igraph.Graph(directed=True)
        igraph_nodes(g)
        return g

    def igraph_edges(g):
        g.add_edges(ends, attributes={"type": ["KNOWS"] * RELS, "w": weights})

    i_nodes = median_time(igraph_nodes, setup=lambda: igraph.Graph(directed=True))
    i_rels = median_time(igraph_edges, setup=igraph_with_nodes)
    print(f"nodes:         igraph add_vertices {NODES / i_nodes:12,.0f}/s ({i_nodes:6.2f} s) "
          f"| zub/igraph time {t_nodes / i_nodes:.2f}x")
    print(f"relationships: igraph add_edges    {RELS / i_rels:12,.0f}/s ({i_rels:6.2f} s) "
          f"| zub/igraph time {t_rels / i_rels:.2f}x")


if __name__ == "__main__":
    main()
