"""Stored strings of every length read, match, sort, index, dump and undo alike: short ones are
kept inside the value, long ones apart, and no reader may tell the two apart."""

import json

import pytest

# Lengths around the 15 bytes kept in place, a NUL byte, and a two-byte character split across
# the boundary.
TEXTS = ["", "a", "x" * 14, "y" * 15, "z" * 16, "w" * 17, "n" * 100, "nul\x00inside",
         "u" * 14 + "\u00e9", "person123456789", "person1234567890"]


def fill(g, bulk):
    if bulk:
        g.bulk_create_nodes([(["S"], {"t": t, "i": i}) for i, t in enumerate(TEXTS)])
    else:
        for i, t in enumerate(TEXTS):
            g.execute("CREATE (:S {t: $t, i: $i})", {"t": t, "i": i})


@pytest.mark.parametrize("bulk", [False, True], ids=["query", "bulk"])
def test_texts_read_match_and_sort_alike(graph_class, bulk):
    g = graph_class()
    if bulk and not hasattr(g, "bulk_create_nodes"):
        pytest.skip("no bulk creation on this class")
    fill(g, bulk)
    assert [r["t"] for r in g.execute("MATCH (n:S) RETURN n.t AS t ORDER BY n.i")] == TEXTS
    assert [r["t"] for r in g.execute("MATCH (n:S) RETURN n.t AS t ORDER BY n.t")] == sorted(
        TEXTS, key=lambda s: s.encode())
    for i, t in enumerate(TEXTS):
        assert g.execute("MATCH (n:S {t: $t}) RETURN n.i AS i", {"t": t}) == [{"i": i}]
        assert g.execute("MATCH (n:S) WHERE n.t = $t RETURN n.i AS i", {"t": t}) == [{"i": i}]
        assert g.execute("MATCH (n:S) WHERE n.t = $t + 'q' RETURN n.i AS i", {"t": t}) == []
    g.execute("CREATE INDEX ON :S(t)")
    for i, t in enumerate(TEXTS):
        assert g.execute("MATCH (n:S {t: $t}) RETURN n.i AS i", {"t": t}) == [{"i": i}]
    assert g.execute("MATCH (n:S) RETURN count(DISTINCT n.t) AS c") == [{"c": len(TEXTS)}]


def test_texts_survive_a_dump(tmp_path, graph_class):
    g = graph_class()
    fill(g, bulk=False)
    path = tmp_path / "g.json"
    g.save(str(path))
    stored = {n["properties"]["i"]["Integer"]: n["properties"]["t"]
              for n in json.loads(path.read_text())["nodes"]}
    assert [stored[i] for i in range(len(TEXTS))] == [{"String": t} for t in TEXTS]
    back = graph_class.load(str(path))
    assert [r["t"] for r in back.execute("MATCH (n:S) RETURN n.t AS t ORDER BY n.i")] == TEXTS


def test_a_failed_query_puts_every_text_back(graph_class):
    g = graph_class()
    fill(g, bulk=False)
    # Each text is replaced by one of the other form (short by long and long by short) before
    # the query fails; all must come back unchanged.
    with pytest.raises(RuntimeError, match="Cannot subtract"):
        g.execute("MATCH (n:S) SET n.t = CASE WHEN size(n.t) > 15 THEN 's' ELSE n.t + "
                  "'-now-longer-than-fifteen' END WITH count(*) AS c RETURN 'a' - c AS boom")
    assert [r["t"] for r in g.execute("MATCH (n:S) RETURN n.t AS t ORDER BY n.i")] == TEXTS
