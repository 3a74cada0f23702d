#!/usr/bin/env python3
"""Large graphs: zub's Graph against sqlite3 (and python-igraph when installed) on the same
seeded heavy-tailed data, each engine in a process of its own.

Usage, after `make build`:
    PYTHONPATH=python /usr/bin/python3 bench/large_graph.py [--sizes 100000:1000000,300000:3000000]
        [--engines zub,sqlite3,igraph] [--starts 2000]

Data (the same for every engine, seed 7): N :Person nodes with three properties (id, name, age)
and M :KNOWS relationships with a float "weight", created in random order; sources and targets
follow a power law (a few people know very many, many know nobody), no self-loops.

Figures per engine:
  load        bulk load of nodes and relationships (seconds)
  memory      growth of the resident set over the load (MiB), and per relationship (bytes)
  one-hop     out-degree count from `--starts` start ids: the median per call (us), and the cost
              per visited relationship (ns): the slope of a least-squares line through each
              call's time against the start's out-degree (best of three timings per call)
  pagerank    one call, seconds and ns per relationship (zub: copy and rounds together)
  weak        weakly connected components, seconds
  kept        growth of the resident set over the algorithm calls (MiB): what a process keeps
Times are CPU time (the process's threads together), medians of three runs where not said
otherwise. The one-hop counts of every engine must agree, or the script stops.
"""

import argparse
import gc
import json
import os
import random
import resource
import statistics
import subprocess
import sys
import time


def resident_mib():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * resource.getpagesize() / 2**20


def generate(n, m, seed=7, skew=3.0):
    rng = random.Random(seed)
    order = list(range(n))
    rng.shuffle(order)

    def pick():
        return order[int(n * rng.random() ** skew)]

    rels = []
    for _ in range(m):
        s, t = pick(), pick()
        if s == t:
            t = (t + 1) % n
        rels.append((s, t, rng.random()))
    starts = [rng.randrange(n) for _ in range(args.starts)]
    return rels, starts


# CPU time of the process (all its threads): the machine is shared, and wall-clock figures would
# mostly measure the other jobs. One-hop calls run on this thread alone.
CLOCK = time.process_time


def time_calls(call, starts):
    """Best of three timings of each call, and what it returned."""
    times, results = [], []
    for s in starts:
        best = None
        for _ in range(3):
            t0 = time.thread_time()
            r = call(s)
            dt = time.thread_time() - t0
            best = dt if best is None else min(best, dt)
        times.append(best)
        results.append(r)
    return times, results


def slope(xs, ys):
    mx, my = statistics.fmean(xs), statistics.fmean(ys)
    sxx = sum((x - mx) ** 2 for x in xs)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx if sxx else 0.0


def run_engine(engine, n, m):
    rels, starts = generate(n, m)
    degree = [0] * n
    for s, _, _ in rels:
        degree[s] += 1
    out = {"engine": engine}
    gc.collect()
    before = resident_mib()
    t0 = CLOCK()
    if engine == "zub":
        import zub

        g = zub.Graph()
        ids = g.bulk_create_nodes(
            [(["Person"], {"id": i, "name": f"person{i}", "age": 20 + i % 60}) for i in range(n)])
        g.bulk_create_relationships([(ids[s], ids[t], "KNOWS", {"weight": w}) for s, t, w in rels])
        g.execute("CREATE INDEX ON :Person(id)")
        out["load_s"] = CLOCK() - t0

        def one_hop(s):
            return g.execute("MATCH (n:Person {id: $id})-[:KNOWS]->(m) RETURN count(m) AS v",
                             {"id": s})[0]["v"]

        def pagerank():
            return g.pagerank()

        def weak():
            return g.connected_components()
    elif engine == "sqlite3":
        import sqlite3

        db = sqlite3.connect(":memory:")
        db.execute("CREATE TABLE person (id INTEGER PRIMARY KEY, name TEXT, age INTEGER)")
        db.execute("CREATE TABLE knows (src INTEGER, dst INTEGER, weight REAL)")
        db.executemany("INSERT INTO person VALUES (?, ?, ?)",
                       ((i, f"person{i}", 20 + i % 60) for i in range(n)))
        db.executemany("INSERT INTO knows VALUES (?, ?, ?)", rels)
        db.execute("CREATE INDEX knows_src ON knows (src)")
        db.execute("CREATE INDEX knows_dst ON knows (dst)")
        db.commit()
        out["load_s"] = CLOCK() - t0

        def one_hop(s):
            return db.execute("SELECT count(*) FROM knows WHERE src = ?", (s,)).fetchone()[0]

        pagerank = weak = None
    else:
        import igraph

        g = igraph.Graph(n=n, edges=[(s, t) for s, t, _ in rels], directed=True)
        g.vs["id"] = list(range(n))
        g.vs["name"] = [f"person{i}" for i in range(n)]
        g.vs["age"] = [20 + i % 60 for i in range(n)]
        g.es["weight"] = [w for _, _, w in rels]
        out["load_s"] = CLOCK() - t0

        def one_hop(s):
            return g.outdegree(s)

        def pagerank():
            return g.pagerank()

        def weak():
            return g.connected_components(mode="weak")
    gc.collect()
    loaded = resident_mib()
    out["memory_mib"] = loaded - before
    out["bytes_per_rel"] = (loaded - before) * 2**20 / m
    times, counts = time_calls(one_hop, starts)
    for s, c in zip(starts, counts):
        if c != degree[s]:
            raise SystemExit(f"{engine}: one-hop count {c} for {s}, expected {degree[s]}")
    out["one_hop_us"] = statistics.median(times) * 1e6
    out["per_rel_ns"] = slope([degree[s] for s in starts], times) * 1e9
    if pagerank is not None:
        prs, wks = [], []
        for _ in range(3):
            t0 = CLOCK()
            pagerank()
            prs.append(CLOCK() - t0)
            t0 = CLOCK()
            weak()
            wks.append(CLOCK() - t0)
        out["pagerank_s"] = statistics.median(prs)
        out["pagerank_ns_per_rel"] = out["pagerank_s"] * 1e9 / m
        out["weak_s"] = statistics.median(wks)
        gc.collect()
        out["kept_mib"] = resident_mib() - loaded
    return out


def main():
    if args.engine:
        n, m = args.size
        print(json.dumps(run_engine(args.engine, n, m)))
        return
    for size in args.sizes.split(","):
        n, m = (int(x) for x in size.split(":"))
        print(f"== {n} nodes, {m} relationships, {args.starts} one-hop starts")
        results = {}
        for engine in args.engines.split(","):
            if engine == "igraph":
                try:
                    import igraph  # noqa: F401
                except ImportError:
                    print("igraph     not installed: skipped")
                    continue
            # igraph on one thread: its CPU time would otherwise count worker threads spinning
            # while they wait.
            env = dict(os.environ, OMP_NUM_THREADS="1") if engine == "igraph" else None
            proc = subprocess.run(
                [sys.executable, __file__, "--engine", engine, "--size", f"{n}:{m}",
                 "--starts", str(args.starts)], capture_output=True, text=True, env=env)
            if proc.returncode != 0:
                raise SystemExit(proc.stderr)
            results[engine] = r = json.loads(proc.stdout)
            line = (f"{engine:<10} load {r['load_s']:7.2f} s  memory {r['memory_mib']:8.1f} MiB "
                    f"({r['bytes_per_rel']:6.1f} B/rel)  one-hop {r['one_hop_us']:7.2f} us "
                    f"({r['per_rel_ns']:6.1f} ns/rel)")
            if "pagerank_s" in r:
                line += (f"  pagerank {r['pagerank_s']:6.3f} s ({r['pagerank_ns_per_rel']:5.2f} "
                         f"ns/rel)  weak {r['weak_s']:6.3f} s  kept {r['kept_mib']:7.1f} MiB")
            print(line)
            sys.stdout.flush()
        if "zub" in results and "sqlite3" in results:
            z, s = results["zub"], results["sqlite3"]
            print(f"zub/sqlite3: one-hop median {z['one_hop_us'] / s['one_hop_us']:.2f}x, "
                  f"memory {z['memory_mib'] / s['memory_mib']:.2f}x")
        if "zub" in results and "igraph" in results:
            z, i = results["zub"], results["igraph"]
            print(f"zub/igraph: pagerank {z['pagerank_s'] / i['pagerank_s']:.2f}x, "
                  f"weak {z['weak_s'] / i['weak_s']:.2f}x, memory "
                  f"{z['memory_mib'] / i['memory_mib']:.2f}x")


parser = argparse.ArgumentParser()
parser.add_argument("--sizes", default="100000:1000000,300000:3000000")
parser.add_argument("--engines", default="zub,sqlite3,igraph")
parser.add_argument("--starts", type=int, default=2000)
parser.add_argument("--engine", help=argparse.SUPPRESS)
parser.add_argument("--size", type=lambda s: tuple(int(x) for x in s.split(":")),
                    help=argparse.SUPPRESS)
args = parser.parse_args()

if __name__ == "__main__":
    main()
