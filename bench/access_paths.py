#!/usr/bin/env python3
"""Index seeks for row-constant keys and WHERE conjuncts, against the `{id: $x}` lookup.

Usage, after `make build`:
    PYTHONPATH=python /usr/bin/python3 bench/access_paths.py [--before DIR] [--runs N]

`--before DIR` also runs every case with the module found in DIR (the `python` folder of another
build, such as one of an earlier commit), so both sets of figures come from one sitting. Each case
runs in a fresh process and reports the median of N runs; a case that takes longer than the time
limit is reported as such.

Cases, on nodes :P {id: 0..n-1} with CREATE INDEX ON :P(id):
  pairs {id: s}        UNWIND $ps AS p WITH p[0] AS s, p[1] AS t MATCH (a:P {id: s}), (b:P {id: t})
                       (the reference: a variable as key)
  pairs {id: p[0]}     UNWIND $ps AS p MATCH (a:P {id: p[0]}), (b:P {id: p[1]})
  pairs WHERE          UNWIND $ps AS p MATCH (a:P), (b:P) WHERE a.id = p[0] AND b.id = p[1]
  one {id: $x}         MATCH (n:P {id: $x}) RETURN n, one query per key
  one WHERE = $x       MATCH (n:P) WHERE n.id = $x RETURN n, one query per key
  list UNWIND          UNWIND $xs AS x MATCH (n:P {id: x}) RETURN count(*)
  list WHERE IN        MATCH (n:P) WHERE n.id IN $xs RETURN count(*)
  create 200k          200,000 relationships made by the WHERE form on 50,000 nodes
  merge Rare           MERGE (n:Rare {i: -1}), with 100,000 :Common nodes and 10 :Common:Rare
  merge Common:Rare    MERGE (n:Common:Rare {i: -1})

Keys of a chain's later node, each :P of 200 hubs with 200 relationships to :Q {k: 0..199}, 2,000
rows [hub, k] (per row):
  chain {k: t}         UNWIND $hs AS p WITH p[0] AS s, p[1] AS t
                       MATCH (a:P {id: s})-[:R]->(b:Q {k: t}) (the reference: a variable as key)
  chain {k: p[1] + 0}  UNWIND $hs AS p MATCH (a:P {id: p[0]})-[:R]->(b:Q {k: p[1] + 0})
  chain WHERE          UNWIND $hs AS p MATCH (a:P {id: p[0]})-[:R]->(b:Q) WHERE b.k = p[1] + 0
"""

import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import time

NODES = 20_000
PAIRS = 2_000


def timed(fn, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def indexed_graph(zub, n):
    g = zub.Graph()
    g.execute("CREATE INDEX ON :P(id)")
    g.execute("UNWIND range(0, $n - 1) AS i CREATE (:P {id: i})", {"n": n})
    return g


def pairs(n, count, seed=7):
    rnd = random.Random(seed)
    return [[rnd.randrange(n), rnd.randrange(n)] for _ in range(count)]


def lookup_case(query, per_pair):
    def run(zub, runs):
        g = indexed_graph(zub, NODES)
        ps = pairs(NODES, PAIRS)
        return timed(lambda: g.execute(query, {"ps": ps, "xs": [p[0] for p in ps]}), runs) / (
            PAIRS * per_pair)
    return run


def one_by_one(query):
    def run(zub, runs):
        g = indexed_graph(zub, NODES)
        keys = [p[0] for p in pairs(NODES, PAIRS)]
        return timed(lambda: [g.execute(query, {"x": k}) for k in keys], runs) / len(keys)
    return run


def create_200k(zub, runs):
    def once():
        g = indexed_graph(zub, 50_000)
        ps = pairs(50_000, 200_000)
        start = time.perf_counter()
        g.execute("UNWIND $ps AS p MATCH (a:P), (b:P) WHERE a.id = p[0] AND b.id = p[1] "
                  "CREATE (a)-[:T]->(b)", {"ps": ps})
        return time.perf_counter() - start
    return statistics.median(once() for _ in range(runs))


HUBS = 200


def chain_case(query):
    def run(zub, runs):
        g = indexed_graph(zub, NODES)
        g.execute("MATCH (a:P) WHERE a.id < $h UNWIND range(0, $h - 1) AS j "
                  "CREATE (a)-[:R]->(:Q {k: j})", {"h": HUBS})
        rnd = random.Random(11)
        hs = [[rnd.randrange(HUBS), rnd.randrange(HUBS)] for _ in range(PAIRS)]
        return timed(lambda: g.execute(query, {"hs": hs}), runs) / PAIRS
    return run


def merge_case(labels):
    def run(zub, runs):
        g = zub.Graph()
        g.execute("UNWIND range(1, 100000) AS i CREATE (:Common {i: i})")
        g.execute("UNWIND range(1, 10) AS i CREATE (:Common:Rare {i: i})")
        query = f"MERGE (n:{labels} {{i: -1}}) ON CREATE SET n.made = true"
        # The first run creates the node; the later ones find it.
        g.execute(query)
        return timed(lambda: [g.execute(query) for _ in range(100)], runs) / 100
    return run


CASES = {
    "pairs {id: s}": lookup_case(
        "UNWIND $ps AS p WITH p[0] AS s, p[1] AS t MATCH (a:P {id: s}), (b:P {id: t}) "
        "RETURN count(*)", 2),
    "pairs {id: p[0]}": lookup_case(
        "UNWIND $ps AS p MATCH (a:P {id: p[0]}), (b:P {id: p[1]}) RETURN count(*)", 2),
    "pairs WHERE": lookup_case(
        "UNWIND $ps AS p MATCH (a:P), (b:P) WHERE a.id = p[0] AND b.id = p[1] RETURN count(*)", 2),
    "one {id: $x}": one_by_one("MATCH (n:P {id: $x}) RETURN n"),
    "one WHERE = $x": one_by_one("MATCH (n:P) WHERE n.id = $x RETURN n"),
    "list UNWIND": lookup_case("UNWIND $xs AS x MATCH (n:P {id: x}) RETURN count(*)", 1),
    "list WHERE IN": lookup_case("MATCH (n:P) WHERE n.id IN $xs RETURN count(*)", 1),
    "create 200k": create_200k,
    "merge Rare": merge_case("Rare"),
    "merge Common:Rare": merge_case("Common:Rare"),
    "chain {k: t}": chain_case(
        "UNWIND $hs AS p WITH p[0] AS s, p[1] AS t MATCH (a:P {id: s})-[:R]->(b:Q {k: t}) "
        "RETURN count(*)"),
    "chain {k: p[1] + 0}": chain_case(
        "UNWIND $hs AS p MATCH (a:P {id: p[0]})-[:R]->(b:Q {k: p[1] + 0}) RETURN count(*)"),
    "chain WHERE": chain_case(
        "UNWIND $hs AS p MATCH (a:P {id: p[0]})-[:R]->(b:Q) WHERE b.k = p[1] + 0 "
        "RETURN count(*)"),
}


def run_case(name, python_dir, runs, limit):
    env = dict(os.environ, PYTHONPATH=python_dir)
    try:
        out = subprocess.run([sys.executable, __file__, "--case", name, "--runs", str(runs)],
                             env=env, capture_output=True, text=True, timeout=limit, check=True)
    except subprocess.TimeoutExpired:
        return None
    return json.loads(out.stdout)["seconds"]


def show(seconds, limit):
    if seconds is None:
        return f"> {limit:.0f} s"
    if seconds < 1e-3:
        return f"{seconds * 1e6:.2f} us"
    return f"{seconds * 1e3:.2f} ms" if seconds < 1 else f"{seconds:.2f} s"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--case")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--before")
    parser.add_argument("--limit", type=float, default=120.0)
    args = parser.parse_args()
    if args.case:
        import zub

        print(json.dumps({"seconds": CASES[args.case](zub, args.runs)}))
        return
    here = os.environ.get("PYTHONPATH", "python")
    builds = [("after", here)] + ([("before", args.before)] if args.before else [])
    results = {label: {name: run_case(name, path, args.runs, args.limit) for name in CASES}
               for label, path in builds}
    unit = {"pairs": "per looked-up node", "one": "per query", "list": "per looked-up node",
            "create": "whole query", "merge": "per MERGE", "chain": "per row"}
    print(f"{'case':20} {'after':>12} " + (f"{'before':>12}" if args.before else "") + "  unit")
    for name in CASES:
        row = f"{name:20} {show(results['after'][name], args.limit):>12} "
        if args.before:
            row += f"{show(results['before'][name], args.limit):>12}"
        print(row + "  " + unit[name.split()[0]])
    after = results["after"]

    def ratio(a, b):
        return "n/a" if after[a] is None or after[b] is None else f"{after[a] / after[b]:.2f}x"

    print("ratios after: {id: p[0]} / {id: s} =", ratio("pairs {id: p[0]}", "pairs {id: s}"),
          "; WHERE pairs / {id: s} =", ratio("pairs WHERE", "pairs {id: s}"),
          "; WHERE = $x / {id: $x} =", ratio("one WHERE = $x", "one {id: $x}"),
          "; WHERE IN / UNWIND {id: x} =", ratio("list WHERE IN", "list UNWIND"),
          "; MERGE Common:Rare / Rare =", ratio("merge Common:Rare", "merge Rare"),
          "; chain {k: p[1] + 0} / {k: t} =", ratio("chain {k: p[1] + 0}", "chain {k: t}"),
          "; chain WHERE / {k: t} =", ratio("chain WHERE", "chain {k: t}"))


if __name__ == "__main__":
    main()
