#!/usr/bin/env python3
"""Resident and peak memory of one large writing query against the graph it builds.

Usage, after `make build`:
    PYTHONPATH=python /usr/bin/python3 bench/query_memory.py [--rows N] [--batches B]

Every case runs in a fresh process, reading VmRSS and VmHWM from /proc/self/status (the peak is
reset through /proc/self/clear_refs just before the measured work). For each workload:
  graph       the resident growth while the graph is built by B queries of N/B rows each: what
              the graph itself keeps;
  one query   the same graph built by one query of N rows: its resident growth afterwards and its
              peak growth while it ran, both also as a ratio to the graph's own size.
Workloads:
  nodes       UNWIND range(1, N) AS i CREATE (:L)
  rels        N relationships between the pairs of 1,000 :N nodes, made by MATCH (a:N), (b:N)
              CREATE (a)-[:R]->(b) (B queries: one start node each, from an index on :N(k))
  pairs       the same relationships from an UNWIND of pair numbers, each end looked up by key:
              UNWIND range(lo, hi) AS i MATCH (a:N {k: i / 1000}), (b:N {k: i % 1000}) CREATE ...
"""

import argparse
import json
import subprocess
import sys


def status():
    fields = {}
    with open("/proc/self/status") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                fields[key] = int(rest.split()[0]) * 1024
    return fields


def reset_peak():
    # Writing 5 sets VmHWM back to the current resident size.
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")


def prepare(g, workload, n):
    if workload in ("rels", "pairs"):
        side = int(round(n ** 0.5))
        g.execute("CREATE INDEX ON :N(k)")
        g.execute("UNWIND range(0, $m) AS k CREATE (:N {k: k})", {"m": side - 1})
        return side
    return None


def run_case(workload, mode, n, batches):
    import zub

    g = zub.Graph()
    side = prepare(g, workload, n)
    before = status()["VmRSS"]
    reset_peak()
    if workload == "nodes":
        if mode == "batched":
            per = n // batches
            for b in range(batches):
                g.execute("UNWIND range($lo, $hi) AS i CREATE (:L)",
                          {"lo": b * per + 1, "hi": (b + 1) * per})
        else:
            g.execute("UNWIND range(1, $n) AS i CREATE (:L)", {"n": n})
    elif workload == "pairs":
        query = ("UNWIND range($lo, $hi) AS i MATCH (a:N {k: i / $side}), (b:N {k: i % $side}) "
                 "CREATE (a)-[:R]->(b)")
        per = n // batches if mode == "batched" else n
        for lo in range(0, n, per):
            g.execute(query, {"lo": lo, "hi": min(lo + per, n) - 1, "side": side})
    else:
        if mode == "batched":
            for k in range(side):
                g.execute("MATCH (a:N {k: $k}), (b:N) CREATE (a)-[:R]->(b)", {"k": k})
        else:
            g.execute("MATCH (a:N), (b:N) CREATE (a)-[:R]->(b)")
    after = status()
    return {"growth": after["VmRSS"] - before, "peak": after["VmHWM"] - before}


def measure(workload, mode, n, batches):
    out = subprocess.run(
        [sys.executable, __file__, "--child", workload, mode, "--rows", str(n), "--batches",
         str(batches)], check=True, capture_output=True, text=True)
    return json.loads(out.stdout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--batches", type=int, default=1000)
    parser.add_argument("--child", nargs=2)
    args = parser.parse_args()
    if args.child:
        print(json.dumps(run_case(*args.child, args.rows, args.batches)))
        return
    mib = 1 << 20
    print(f"{'workload':8} {'graph MiB':>10} {'resident MiB':>13} {'ratio':>6} "
          f"{'peak MiB':>9} {'ratio':>6}")
    for workload in ("nodes", "rels", "pairs"):
        graph = measure(workload, "batched", args.rows, args.batches)["growth"]
        one = measure(workload, "single", args.rows, args.batches)
        print(f"{workload:8} {graph / mib:10.1f} {one['growth'] / mib:13.1f} "
              f"{one['growth'] / graph:6.2f} {one['peak'] / mib:9.1f} {one['peak'] / graph:6.2f}")


if __name__ == "__main__":
    main()
