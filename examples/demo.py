"""A short tour of zub: a small social graph built, read back and summarised with openCypher."""

import zub

print(f"zub {zub.__version__}")

# One-off queries need no graph object.
print("1 + 1 =", zub.execute("RETURN 1 + 1 AS two")[0]["two"])

g = zub.Graph()

# Build the graph: people from a parameter list, then who knows whom.
people = [
    {"name": "Alice", "age": 34, "city": "Lisbon"},
    {"name": "Bob", "age": 27, "city": "Porto"},
    {"name": "Carol", "age": 41, "city": "Lisbon"},
    {"name": "Dave", "age": 23, "city": "Braga"},
    {"name": "Eve", "age": 30, "city": "Porto"},
]
g.execute("UNWIND $people AS p CREATE (:Person {name: p.name, age: p.age, city: p.city})",
          {"people": people})
friendships = [
    ("Alice", "Bob", 2015), ("Alice", "Carol", 2010), ("Bob", "Carol", 2018),
    ("Carol", "Dave", 2021), ("Dave", "Eve", 2022), ("Eve", "Alice", 2019),
]
for a, b, since in friendships:
    g.execute(
        "MATCH (a:Person {name: $a}), (b:Person {name: $b}) CREATE (a)-[:KNOWS {since: $since}]->(b)",
        {"a": a, "b": b, "since": since},
    )
print(f"\nBuilt {g!r}")

# Read it back.
print("\nPeople, oldest first:")
for row in g.execute("MATCH (p:Person) RETURN p.name AS name, p.age AS age ORDER BY age DESC"):
    print(f"  {row['name']:<6} {row['age']}")

print("\nWho knows whom:")
for row in g.execute(
    "MATCH (a:Person)-[k:KNOWS]->(b:Person) RETURN a.name AS a, b.name AS b, k.since AS since "
    "ORDER BY since"
):
    print(f"  {row['a']} -> {row['b']} (since {row['since']})")

# Aggregate.
print("\nPeople per city:")
for row in g.execute(
    "MATCH (p:Person) RETURN p.city AS city, count(*) AS people, avg(p.age) AS mean_age "
    "ORDER BY people DESC, city"
):
    print(f"  {row['city']:<7} {row['people']} (mean age {row['mean_age']:.1f})")

print("\nFriends of friends of Alice:")
rows = g.execute(
    "MATCH (:Person {name: 'Alice'})-[:KNOWS]->()-[:KNOWS]->(fof) "
    "RETURN DISTINCT fof.name AS name ORDER BY name"
)
print("  " + ", ".join(r["name"] for r in rows))

# Whole nodes come back as dicts.
alice = g.execute("MATCH (p:Person {name: 'Alice'}) RETURN p")[0]["p"]
print(f"\nAlice as a node: {alice}")

# A failed query changes nothing.
try:
    g.execute("CREATE (:Person {name: 'Mallory'}); MATCH (p:Person {name: 'Alice'}) DELETE p")
except RuntimeError as e:
    print(f"\nRefused: {e}")
print(f"Still {g!r}")

# ---- Graph algorithms: each call runs on a copy of the graph; a relationship's numeric "weight"
# property is its length (1.0 without one).
names = {r["id"]: r["name"] for r in g.execute("MATCH (p:Person) RETURN id(p) AS id, p.name AS name")}
ids = {name: node for node, name in names.items()}
print("\nPageRank:")
for node, score in sorted(g.pagerank().items(), key=lambda kv: -kv[1]):
    print(f"  {names[node]:<7} {score:.4f}")
path = g.bfs_path(ids["Alice"], ids["Eve"])
print("Fewest hops from Alice to Eve: " + " -> ".join(names[n] for n in path))
# Make older friendships shorter hops, then ask for the shortest weighted path.
g.execute("MATCH ()-[k:KNOWS]->() SET k.weight = k.since - 2009")
cost, path = g.dijkstra_path(ids["Bob"], ids["Eve"])
print(f"Shortest weighted path from Bob to Eve ({cost:.0f}): " + " -> ".join(names[n] for n in path))
communities = g.louvain_communities()
print(f"Communities ({communities['num_communities']}, modularity {communities['modularity']:.3f}):")
for members in communities["communities"]:
    print("  " + ", ".join(names[n] for n in members))
