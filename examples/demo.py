"""A short tour of zub: a small social graph queried with openCypher, analysed with one algorithm
of each family, saved as a dump, kept in a graph directory and reopened, and a bulk load.
Every call used here is described in docs/reference.md."""

import os
import tempfile

import zub

print(f"zub {zub.__version__}")
print("1 + 1 =", zub.execute("RETURN 1 + 1 AS two")[0]["two"])  # a one-off query, no graph kept

# ---- Build and query -----------------------------------------------------------------------
g = zub.Graph()
people = [
    {"name": "Alice", "age": 34, "city": "Lisbon"},
    {"name": "Bob", "age": 27, "city": "Porto"},
    {"name": "Carol", "age": 41, "city": "Lisbon"},
    {"name": "Dave", "age": 23, "city": "Braga"},
    {"name": "Eve", "age": 30, "city": "Porto"},
]
g.execute("UNWIND $people AS p CREATE (:Person {name: p.name, age: p.age, city: p.city})",
          {"people": people})
friendships = [("Alice", "Bob", 2015), ("Alice", "Carol", 2010), ("Bob", "Carol", 2018),
               ("Carol", "Dave", 2021), ("Dave", "Eve", 2022), ("Eve", "Alice", 2019)]
g.execute(
    "UNWIND $pairs AS f MATCH (a:Person {name: f[0]}), (b:Person {name: f[1]}) "
    "CREATE (a)-[:KNOWS {since: f[2], weight: f[2] - 2009}]->(b)",  # older friendships are shorter
    {"pairs": [list(f) for f in friendships]},
)
print(f"\nBuilt {g!r}")

print("People per city:")
for row in g.execute("MATCH (p:Person) RETURN p.city AS city, count(*) AS n, avg(p.age) AS age "
                     "ORDER BY n DESC, city"):
    print(f"  {row['city']:<7} {row['n']} (mean age {row['age']:.1f})")
rows = g.execute("MATCH (:Person {name: 'Alice'})-[:KNOWS]->()-[:KNOWS]->(f) "
                 "RETURN DISTINCT f.name AS name ORDER BY name")
print("Friends of Alice's friends:", ", ".join(r["name"] for r in rows))
print("Alice as a node:", g.execute("MATCH (p:Person {name: 'Alice'}) RETURN p")[0]["p"])
try:  # a script that fails changes nothing
    g.execute("CREATE (:Person {name: 'Mallory'}); MATCH (p:Person {name: 'Alice'}) DELETE p")
except RuntimeError as e:
    print(f"Refused: {str(e).splitlines()[0]}")
print(f"Still {g!r}")

# ---- One algorithm of each family --------------------------------------------------------------
names = {r["id"]: r["name"] for r in g.execute("MATCH (p:Person) RETURN id(p) AS id, p.name AS name")}
ids = {name: node for node, name in names.items()}


def who(nodes):
    return ", ".join(names[n] for n in nodes)


print("\nAlgorithms (they read the property 'weight': a length for paths, a capacity for flows, "
      "a strength for communities):")
top = max(g.pagerank().items(), key=lambda kv: kv[1])
print(f"  centrality   highest PageRank: {names[top[0]]} ({top[1]:.3f})")
cost, path = g.dijkstra_path(ids["Bob"], ids["Eve"])
print(f"  paths        shortest Bob -> Eve: {' -> '.join(names[n] for n in path)} (length {cost:.0f})")
tree = g.minimum_spanning_tree()
print(f"  trees        minimum spanning tree: {len(tree)} friendships, total {sum(w for *_, w in tree):.0f}")
print(f"  cycles       is a DAG: {g.is_dag()}; cycles: {' | '.join(who(c) for c in g.find_cycles())}")
flow, _ = g.max_flow(ids["Alice"], ids["Eve"])
print(f"  flows        max flow Alice -> Eve: {flow:.0f}")
colors = g.node_coloring()
print(f"  colourings   {g.chromatic_number()} colours: "
      + ", ".join(f"{names[n]}={c}" for n, c in colors.items()))
communities = g.louvain_communities()
print(f"  communities  {' | '.join(who(c) for c in communities['communities'])} "
      f"(modularity {communities['modularity']:.3f})")

with tempfile.TemporaryDirectory() as tmp:
    # ---- A dump file: any class loads what any class saved ----------------------------------
    dump = os.path.join(tmp, "social.json")
    g.save(dump)
    copy = zub.NetworKitGraph.load(dump)
    print(f"\nSaved {os.path.getsize(dump)} bytes, loaded back as {copy!r}")

    # ---- A graph directory: every change is logged; reopening replays the log ---------------
    folder = os.path.join(tmp, "readings")
    db = zub.Graph.open(folder)
    stations = db.bulk_create_nodes([(["Station"], {"name": n}) for n in ("North", "South")])
    print("Bulk load of 3000 readings:", end="", flush=True)
    for start in range(0, 3000, 1000):
        batch = [(["Reading"], {"n": i, "value": (i * 37) % 101}) for i in range(start, start + 1000)]
        new = db.bulk_create_nodes(batch)
        db.bulk_create_relationships([(stations[i % 2], r, "MEASURED", {}) for i, r in enumerate(new)])
        print(f" {start + 1000}", end="", flush=True)
    print(" done")
    db.execute("MATCH (s:Station {name: 'North'}) SET s.active = true")

    def files():
        return ", ".join(f"{f} {os.path.getsize(os.path.join(folder, f))} B"
                         for f in sorted(os.listdir(folder)))

    print(f"  {db!r}; files: {files()}")
    del db  # closes the directory

    db = zub.Graph.open(folder)
    row = db.execute("MATCH (s:Station)-[:MEASURED]->(r) WHERE s.active "
                     "RETURN s.name AS station, count(r) AS readings, max(r.value) AS top")[0]
    print(f"  reopened: {db!r}; {row['station']} has {row['readings']} readings, top value {row['top']}")
    print(f"  checkpoint -> {db.checkpoint()} (nodes, relationships); files: {files()}")
    del db
