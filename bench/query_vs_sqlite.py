#!/usr/bin/env python3
"""Times zub queries against Python's built-in sqlite3 on the same generated data.

Usage: make bench (builds the module, then runs this), or after `make build`:
    PYTHONPATH=python /usr/bin/python3 bench/query_vs_sqlite.py [--people N] [--knows M]
        [--class Graph|RustworkxGraph|GraphrsGraph]

Data: N :Person nodes (id, name) and M :KNOWS relationships (weight) whose sources and targets
follow a power law (a few people know very many), no self-loops. sqlite3 holds the same rows in
person(id INTEGER PRIMARY KEY, name) and knows(src, dst, weight) with indexes on both join
columns; zub
has an index on :Person(id) where the class keeps property indexes (Graph). The stable-graph
classes keep none, so their lookups by id scan the label, and their relationships are loaded with
create_relationship between the node ids the node load returned.

Workloads, side by side:
  load        batched UNWIND $rows ... CREATE against executemany (whole load, seconds; then
              its two halves: the people, and the KNOWS rows, each without the schema set-up)
  point       MATCH (n:Person {id: $id}) RETURN n.name, 10,000 lookups (per call)
  one-hop     out-degree count from 1,000 start ids (per call)
  two-hop     two-step path count from 1,000 start ids (per call)
  rows        100,000 rows of three columns returned to Python as dicts (whole result)
  join-rows   the first 100,000 rows of a one-hop join (a.id, b.name, weight) as dicts
Each timing is the median of several runs; the ratio is zub / sqlite3 (below 1: zub is faster).
Both sides must agree on every count, or the script stops.
"""

import argparse
import random
import sqlite3
import statistics
import sys
import time

import zub

BATCH = 10000


def power_law_ids(rng, order, count, skew=3.0):
    """`count` ids drawn so that the person of rank r is picked with density about r^(1/skew - 1):
    a few people are picked very often, most rarely. `order` maps ranks to ids, so that the busiest
    people are spread over the id range."""
    n = len(order)
    return [order[int(n * rng.random() ** skew)] for _ in range(count)]


def generate(n_people, n_knows, seed=7):
    rng = random.Random(seed)
    people = [(i, f"person{i}") for i in range(n_people)]
    order = list(range(n_people))
    rng.shuffle(order)
    sources = power_law_ids(rng, order, n_knows)
    targets = power_law_ids(rng, order, n_knows)
    knows = []
    for s, t in zip(sources, targets):
        if s == t:
            t = (t + 1) % n_people
        knows.append((s, t, round(rng.random(), 3)))
    return people, knows


def timed(fn):
    start = time.perf_counter()
    out = fn()
    return time.perf_counter() - start, out


def median_time(fn, runs):
    times = []
    out = None
    for _ in range(runs):
        t, out = timed(fn)
        times.append(t)
    return statistics.median(times), out


def load_sqlite(people, knows, phases):
    """Appends (people seconds, knows seconds) to `phases`."""
    db = sqlite3.connect(":memory:")
    db.execute("CREATE TABLE person (id INTEGER PRIMARY KEY, name TEXT)")
    db.execute("CREATE TABLE knows (src INTEGER, dst INTEGER, weight REAL)")
    db.execute("CREATE INDEX knows_src ON knows (src)")
    db.execute("CREATE INDEX knows_dst ON knows (dst)")
    start = time.perf_counter()
    db.executemany("INSERT INTO person VALUES (?, ?)", people)
    middle = time.perf_counter()
    db.executemany("INSERT INTO knows VALUES (?, ?, ?)", knows)
    db.commit()
    phases.append((middle - start, time.perf_counter() - middle))
    return db


def load_zub(graph_class, people, knows, phases):
    """Appends (people seconds, knows seconds) to `phases`."""
    g = graph_class()
    g.execute("CREATE INDEX ON :Person(id)")
    start = time.perf_counter()
    node_of = {}
    for i in range(0, len(people), BATCH):
        rows = [{"id": p, "name": name} for p, name in people[i:i + BATCH]]
        made = g.execute("UNWIND $rows AS row CREATE (n:Person {id: row.id, name: row.name}) "
                         "RETURN row.id AS p, id(n) AS n", {"rows": rows})
        node_of.update((r["p"], r["n"]) for r in made)
    middle = time.perf_counter()
    if graph_class is not zub.Graph:
        # No property index: matching the endpoints per row would scan the label each time.
        for s, t, w in knows:
            g.create_relationship(node_of[s], node_of[t], "KNOWS", {"weight": w})
    else:
        for i in range(0, len(knows), BATCH):
            rows = [{"s": s, "t": t, "w": w} for s, t, w in knows[i:i + BATCH]]
            g.execute("UNWIND $rows AS row MATCH (a:Person {id: row.s}), (b:Person {id: row.t}) "
                      "CREATE (a)-[:KNOWS {weight: row.w}]->(b)", {"rows": rows})
    phases.append((middle - start, time.perf_counter() - middle))
    return g


def dict_factory(cursor, row):
    return {col[0]: value for col, value in zip(cursor.description, row)}


def report(name, ours, theirs, unit, scale):
    print(f"{name:<10} zub {ours * scale:10.2f} {unit}   sqlite3 {theirs * scale:10.2f} {unit}"
          f"   ratio {ours / theirs:6.2f}")
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--people", type=int, default=100000)
    parser.add_argument("--knows", type=int, default=1000000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--class", dest="graph_class", default="Graph",
                        choices=["Graph", "RustworkxGraph", "GraphrsGraph"])
    args = parser.parse_args()
    graph_class = getattr(zub, args.graph_class)

    people, knows = generate(args.people, args.knows)
    print(f"{args.graph_class}: {len(people)} people, {len(knows)} KNOWS; "
          f"medians of {args.runs} runs")

    sql_phases, zub_phases = [], []
    t_sql, db = median_time(lambda: load_sqlite(people, knows, sql_phases), min(args.runs, 3))
    t_zub, g = median_time(lambda: load_zub(graph_class, people, knows, zub_phases),
                           min(args.runs, 3))
    assert (g.node_count(), g.edge_count()) == (len(people), len(knows))
    report("load", t_zub, t_sql, "s ", 1.0)
    for i, part in enumerate(("load-nodes", "load-rels")):
        report(part, statistics.median(p[i] for p in zub_phases),
               statistics.median(p[i] for p in sql_phases), "s ", 1.0)

    rng = random.Random(11)
    lookups = [rng.randrange(len(people)) for _ in range(10000)]
    starts = [rng.randrange(len(people)) for _ in range(1000)]

    def per_call(zub_query, sql, ids, check):
        def run_zub():
            return [g.execute(zub_query, {"id": i})[0]["v"] for i in ids]

        def run_sql():
            return [db.execute(sql, (i,)).fetchone()[0] for i in ids]

        t_z, got_z = median_time(run_zub, args.runs)
        t_s, got_s = median_time(run_sql, args.runs)
        if check and got_z != got_s:
            raise SystemExit(f"results differ: {zub_query}")
        return t_z / len(ids), t_s / len(ids)

    report("point", *per_call("MATCH (n:Person {id: $id}) RETURN n.name AS v",
                              "SELECT name FROM person WHERE id = ?", lookups, True), "us", 1e6)
    report("one-hop", *per_call("MATCH (n:Person {id: $id})-[:KNOWS]->(m) RETURN count(m) AS v",
                                "SELECT count(*) FROM knows WHERE src = ?", starts, True),
           "us", 1e6)
    report("two-hop", *per_call(
        "MATCH (n:Person {id: $id})-[:KNOWS]->()-[:KNOWS]->(m) RETURN count(m) AS v",
        "SELECT count(*) FROM knows k1 JOIN knows k2 ON k2.src = k1.dst WHERE k1.src = ?",
        starts, True), "us", 1e6)

    def rows_zub():
        return g.execute("MATCH (n:Person) RETURN n.id AS id, n.name AS name, n.id + 1 AS next")

    def rows_sql():
        cur = db.cursor()
        cur.row_factory = dict_factory
        return cur.execute("SELECT id, name, id + 1 AS next FROM person").fetchall()

    t_z, got_z = median_time(rows_zub, args.runs)
    t_s, got_s = median_time(rows_sql, args.runs)
    if sorted(r["id"] for r in got_z) != sorted(r["id"] for r in got_s):
        raise SystemExit("row results differ")
    report("rows", t_z, t_s, "ms", 1e3)

    def join_zub():
        return g.execute("MATCH (a:Person)-[r:KNOWS]->(b) RETURN a.id, b.name, r.weight "
                         "LIMIT 100000")

    def join_sql():
        cur = db.cursor()
        cur.row_factory = dict_factory
        return cur.execute("SELECT a.id, b.name, k.weight FROM knows k JOIN person a ON a.id = "
                           "k.src JOIN person b ON b.id = k.dst LIMIT 100000").fetchall()

    t_z, got_z = median_time(join_zub, args.runs)
    t_s, got_s = median_time(join_sql, args.runs)
    if len(got_z) != len(got_s):
        raise SystemExit("join results differ")
    report("join-rows", t_z, t_s, "ms", 1e3)


if __name__ == "__main__":
    main()
