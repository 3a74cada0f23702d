#!/usr/bin/env python3
"""Resident memory per node and per relationship of each graph class.

Usage, after `make build`:
    PYTHONPATH=python /usr/bin/python3 bench/store_memory.py [--nodes N] [--rels M]

Each class is measured in a fresh process: the growth of the resident set while N :Person nodes
with two properties (an int id and a short str name) are created by UNWIND ... CREATE in batches,
then while M relationships without properties are created between random nodes with
create_relationship. The growth is divided by N (resp. M). Figures include the allocator's
overhead and free lists, which is what a user pays.
"""

import argparse
import gc
import random
import resource
import subprocess
import sys

CLASSES = ["Graph", "RustworkxGraph", "GraphrsGraph"]


def resident_bytes():
    with open("/proc/self/statm") as f:
        pages = int(f.read().split()[1])
    return pages * resource.getpagesize()


def measure(class_name, n_nodes, n_rels):
    import zub

    g = getattr(zub, class_name)()
    rng = random.Random(5)
    batch = 10000
    gc.collect()
    before = resident_bytes()
    for i in range(0, n_nodes, batch):
        rows = [{"id": k, "name": f"p{k}"} for k in range(i, min(i + batch, n_nodes))]
        g.execute("UNWIND $rows AS row CREATE (:Person {id: row.id, name: row.name})",
                  {"rows": rows})
        del rows
    gc.collect()
    after_nodes = resident_bytes()
    pairs = [(rng.randrange(n_nodes) + 1, rng.randrange(n_nodes) + 1) for _ in range(n_rels)]
    gc.collect()
    before_rels = resident_bytes()
    for s, t in pairs:
        g.create_relationship(s, t, "KNOWS")
    gc.collect()
    after_rels = resident_bytes()
    assert (g.node_count(), g.edge_count()) == (n_nodes, n_rels)
    print(f"{class_name:<16} {(after_nodes - before) / n_nodes:8.1f} B/node"
          f"   {(after_rels - before_rels) / n_rels:8.1f} B/relationship")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nodes", type=int, default=200000)
    parser.add_argument("--rels", type=int, default=1000000)
    parser.add_argument("--one", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.one:
        measure(args.one, args.nodes, args.rels)
        return
    print(f"{args.nodes} nodes, {args.rels} relationships")
    sys.stdout.flush()
    for name in CLASSES:
        subprocess.run([sys.executable, __file__, "--one", name, "--nodes", str(args.nodes),
                        "--rels", str(args.rels)], check=True)


if __name__ == "__main__":
    main()
