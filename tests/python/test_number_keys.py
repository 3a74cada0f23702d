"""Integer and Float keys far from zero: every way of writing a lookup (inline map, WHERE `=` or
IN, a key bound by WITH or another pattern, a parameter, MERGE, a pattern comprehension) finds the
nodes that `=` finds equal, with and without an index, on every class.

An Integer equals a Float when the integer's nearest double is that Float: beyond 2^53 one double
stands for several integers (2 at 2^53, about 1,024 near 2^62, 512 below 2^63, 513 from -2^63).
"""

import pytest

TWO53, TWO62, TWO63 = 2**53, 2**62, 2**63

# The stored keys are also the probes: the integers around each power on both sides of the
# doubles' midpoints, and the doubles there.
INTEGERS = [
    TWO53 - 1, TWO53, TWO53 + 1, TWO53 + 2, TWO53 + 3, -TWO53, -TWO53 - 1, -TWO53 - 2,
    TWO62 - 257, TWO62 - 256, TWO62, TWO62 + 512, TWO62 + 513, TWO62 + 1536,
    -TWO62 - 512, -TWO62 - 513,
    TWO63 - 1, TWO63 - 512, TWO63 - 513, -TWO63, -TWO63 + 512, -TWO63 + 513,
]
FLOATS = [
    2.0**53, 2.0**53 + 2, 2.0**53 + 4, -2.0**53, -2.0**53 - 2,
    2.0**62, 2.0**62 + 1024, 2.0**62 + 2048, -2.0**62, -2.0**62 - 1024,
    2.0**63, 2.0**63 - 1024, -2.0**63, -2.0**63 + 1024, 2.0**64,
]
KEYS = INTEGERS + FLOATS
# Enough other nodes under the label that an index probes every integer a float stands for rather
# than walking the label.
FILLER = 1100


def name(key):
    return f"{type(key).__name__} {key!r}"


def literal(key):
    return repr(key)  # shortest round-trip text: the same double when parsed back


def equal(a, b):
    """`a = b` for numbers: an integer meets a float through its nearest double (Python's own
    int == float is exact, so it is not used across the kinds)."""
    if isinstance(a, int) and isinstance(b, float):
        return float(a) == b
    if isinstance(a, float) and isinstance(b, int):
        return a == float(b)
    return a == b


# Each form finds the nodes whose key equals KEY (a literal), $p, $ps = [KEY] or the key held by
# the node named $name.
FORMS = {
    "inline map": "MATCH (n:N {k: KEY}) RETURN n.t AS t",
    "WHERE =": "MATCH (n:N) WHERE n.k = KEY RETURN n.t AS t",
    "WHERE = reversed": "MATCH (n:N) WHERE KEY = n.k RETURN n.t AS t",
    "IN": "MATCH (n:N) WHERE n.k IN [KEY] RETURN n.t AS t",
    "= after WITH": "WITH KEY AS v MATCH (n:N) WHERE n.k = v RETURN n.t AS t",
    "IN after WITH": "WITH KEY AS v MATCH (n:N) WHERE n.k IN [v] RETURN n.t AS t",
    "inline map after WITH": "WITH KEY AS v MATCH (n:N {k: v}) RETURN n.t AS t",
    "parameter inline map": "MATCH (n:N {k: $p}) RETURN n.t AS t",
    "parameter map": "MATCH (n:N $m) RETURN n.t AS t",
    "parameter =": "MATCH (n:N) WHERE n.k = $p RETURN n.t AS t",
    "parameter IN": "MATCH (n:N) WHERE n.k IN $ps RETURN n.t AS t",
    "join WHERE": "MATCH (a:N {t: $name}), (n:N) WHERE n.k = a.k RETURN n.t AS t",
    "join IN": "MATCH (a:N {t: $name}), (n:N) WHERE n.k IN [a.k] RETURN n.t AS t",
    "join inline map": "MATCH (a:N {t: $name}), (n:N {k: a.k}) RETURN n.t AS t",
    "join across MATCH": "MATCH (a:N {t: $name}) MATCH (n:N) WHERE n.k = a.k RETURN n.t AS t",
    "OPTIONAL MATCH": "OPTIONAL MATCH (n:N {k: KEY}) RETURN n.t AS t",
    "step inline map": "MATCH (:Hub)-[:R]->(n:N {k: KEY}) RETURN n.t AS t",
    "step WHERE": "MATCH (:Hub)-[:R]->(n:N) WHERE n.k = KEY RETURN n.t AS t",
    "relationship inline map": "MATCH (:Hub)-[:R {k: KEY}]->(n) RETURN n.t AS t",
    "comprehension": "MATCH (h:Hub) UNWIND [(h)-[:R]->(n:N {k: KEY}) | n.t] AS t RETURN t",
    "MERGE": "MERGE (n:N {k: KEY}) RETURN n.t AS t",
}


def keyed_graph(graph_class, indexed):
    g = graph_class()
    if indexed:
        g.execute("CREATE INDEX ON :N(k)")
    g.execute("UNWIND $keys AS key CREATE (:N {k: key[0], t: key[1]})",
              {"keys": [[k, name(k)] for k in KEYS]})
    g.execute("UNWIND range(1, $n) AS i CREATE (:N {k: i, t: 'filler'})", {"n": FILLER})
    g.execute("CREATE (:Hub)")
    g.execute("MATCH (h:Hub), (n:N) WHERE n.t <> 'filler' CREATE (h)-[:R {k: n.k}]->(n)")
    return g


def test_the_rule_is_that_of_equals(new_graph):
    """The expected rows below come from `equal`; the engine's `=` agrees with it on every pair."""
    pairs = [[a, b] for a in KEYS for b in KEYS]
    got = new_graph.execute("UNWIND $pairs AS p RETURN p[0] = p[1] AS eq", {"pairs": pairs})
    assert [r["eq"] for r in got] == [equal(a, b) for a, b in pairs]


@pytest.mark.parametrize("indexed", [False, True], ids=["scan", "index"])
@pytest.mark.parametrize("form", list(FORMS))
def test_every_form_finds_the_keys_equal_finds(graph_class, indexed, form):
    g = keyed_graph(graph_class, indexed)
    wrong = []
    for key in KEYS:
        query = FORMS[form].replace("KEY", literal(key))
        params = {"p": key, "ps": [key], "m": {"k": key}, "name": name(key)}
        got = sorted(r["t"] for r in g.execute(query, params))
        expected = sorted(name(k) for k in KEYS if equal(k, key))
        if got != expected:
            wrong.append((name(key), got, expected))
    assert wrong == []
    assert g.execute("MATCH (n:N) RETURN count(*) AS c") == [{"c": len(KEYS) + FILLER}]
