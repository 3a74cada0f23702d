"""Persistence figures: dump write and read against the json module and sqlite3, memory of a
load, reopening a directory, and the cost of the write-ahead log on queries.

    PYTHONPATH=python python3 bench/persistence.py [nodes] [relationships]

Defaults: 1,000,000 nodes and 2,000,000 relationships. Each figure is the median of its runs.
"""
import gc
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import zub
from sqlite_tables import fresh_database, insert_rows

NODES = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
RELS = int(sys.argv[2]) if len(sys.argv) > 2 else 2_000_000
RUNS = 3


def median_time(fn, runs=RUNS):
    times = []
    for _ in range(runs):
        gc.collect()
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return statistics.median(times)


def make_dump():
    rng = random.Random(1)
    nodes = [{"id": i, "labels": ["Person"],
              "properties": {"name": {"String": f"person{i}"}, "age": {"Integer": rng.randint(0, 99)},
                             "score": {"Float": rng.random()}}}
             for i in range(1, NODES + 1)]
    edges = [{"edge": {"id": j, "rel_type": "KNOWS", "properties": {"w": {"Integer": j % 7}}},
              "start_id": rng.randint(1, NODES), "end_id": rng.randint(1, NODES)}
             for j in range(1, RELS + 1)]
    return {"format_version": 1, "zub_version": "0.4.5", "backend": "PropertyGraph",
            "created_at": "2026-01-01T00:00:00+00:00", "nodes": nodes, "edges": edges}


# Run in a fresh process. The peak is the process's own high-water mark (VmHWM): getrusage's
# ru_maxrss would carry the benchmark's own size over the fork. Free heap is handed back before
# each reading, so that the graph's figure is what it holds.
LOAD_MEMORY = """
import ctypes, sys, zub
trim = ctypes.CDLL("libc.so.6").malloc_trim
def status(field):
    with open('/proc/self/status') as f:
        return int(f.read().split(field + ':')[1].split()[0]) * 1024
trim(0)
before = status('VmRSS')
g = zub.Graph.load(sys.argv[1])
peak = status('VmHWM')
trim(0)
after = status('VmRSS')
print(before, after, peak)
"""


def main():
    work = tempfile.mkdtemp(prefix="zub_bench_")
    try:
        print(f"graph: {NODES:,} nodes, {RELS:,} relationships")
        dump = make_dump()
        path = os.path.join(work, "dump.json")

        t_dumps = median_time(lambda: json.dumps(dump, indent=2))
        text = json.dumps(dump, indent=2)
        with open(path, "w") as f:
            f.write(text)
        mb = len(text.encode()) / 1e6
        t_loads = median_time(lambda: json.loads(text))
        del text

        g = None

        def load():
            nonlocal g
            g = None
            g = zub.Graph.load(path)

        t_load = median_time(load)
        out = os.path.join(work, "saved.json")
        t_save = median_time(lambda: g.save(out))
        saved_mb = os.path.getsize(out) / 1e6

        def sqlite_write():
            con = fresh_database(os.path.join(work, "g.sqlite"), [
                "CREATE TABLE nodes (id INTEGER PRIMARY KEY, labels TEXT, props TEXT)",
                "CREATE TABLE edges (id INTEGER PRIMARY KEY, type TEXT, src INTEGER, dst INTEGER, "
                "props TEXT)",
            ])
            insert_rows(con,
                        ("INSERT INTO nodes VALUES (?, ?, ?)",
                         ((n["id"], "Person", json.dumps(n["properties"])) for n in dump["nodes"])),
                        ("INSERT INTO edges VALUES (?, ?, ?, ?, ?)",
                         ((e["edge"]["id"], "KNOWS", e["start_id"], e["end_id"],
                           json.dumps(e["edge"]["properties"])) for e in dump["edges"])))
            con.close()

        t_sqlite = median_time(sqlite_write, runs=1)
        print(f"dump size: {mb:.0f} MB (json module text), {saved_mb:.0f} MB (zub)")
        print(f"write: zub save {saved_mb / t_save:8.1f} MB/s ({t_save:.2f} s) | json.dumps "
              f"{mb / t_dumps:8.1f} MB/s ({t_dumps:.2f} s) | sqlite3 rows {t_sqlite:.2f} s "
              f"| save/json {t_dumps / t_save:.2f}x faster")
        print(f"read:  zub load {mb / t_load:8.1f} MB/s ({t_load:.2f} s) | json.loads "
              f"{mb / t_loads:8.1f} MB/s ({t_loads:.2f} s) | load/json {t_loads / t_load:.2f}x faster")

        env = {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}
        before, after, peak = map(int, subprocess.run(
            [sys.executable, "-c", LOAD_MEMORY, path], capture_output=True, text=True, env=env,
            check=True).stdout.split())
        graph_bytes = after - before
        print(f"load memory: graph {graph_bytes / 1e6:.0f} MB, peak above start "
              f"{(peak - before) / 1e6:.0f} MB = {(peak - before) / graph_bytes:.2f}x the graph")

        # Reopening: a snapshot of the graph plus 10,000 log entries.
        d = os.path.join(work, "dir")
        os.makedirs(d)
        shutil.copy(out, os.path.join(d, "snapshot.json"))
        with open(os.path.join(d, "wal.ndjson"), "w") as f:
            for k in range(10_000):
                f.write(json.dumps({"lsn": k + 1, "ts": "2026-01-01T00:00:00.000Z", "op": "SetNodeProperty",
                                    "data": {"id": k % NODES + 1, "key": "age", "value": {"Integer": k}}},
                                   separators=(",", ":")) + "\n")
        del g
        holder = []

        def reopen():
            holder.clear()
            holder.append(zub.Graph.open(d))
            holder.clear()

        t_open = median_time(reopen)
        print(f"reopen (snapshot + 10,000 log entries): {t_open:.2f} s")
        del dump

        if not hasattr(zub.Graph, "execute"):
            print("logged queries: Graph.execute is not built yet")
            return
        q = 5000
        mem = zub.Graph()
        opened = zub.Graph.open(os.path.join(work, "logged"))

        def creates(graph):
            for i in range(q):
                graph.execute("CREATE (:P {i: $i})", {"i": i})

        t_mem = median_time(lambda: creates(mem), runs=1)
        t_log = median_time(lambda: creates(opened), runs=1)
        print(f"single-row CREATE: in memory {q / t_mem:,.0f}/s, logged {q / t_log:,.0f}/s "
              f"(log costs {t_log / t_mem:.2f}x)")
        unwind = "UNWIND range(1, 10000) AS i CREATE (:U {i: i})"
        t_mem_u = median_time(lambda: mem.execute(unwind))
        t_log_u = median_time(lambda: opened.execute(unwind))
        print(f"10,000-row UNWIND CREATE: in memory {t_mem_u * 1e3:.1f} ms, logged "
              f"{t_log_u * 1e3:.1f} ms ({t_log_u / t_mem_u:.2f}x; each logged run reaches 10,000 entries "
              f"and so includes the automatic checkpoint)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
