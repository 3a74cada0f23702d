import pytest
import zub

nx = pytest.importorskip("networkx")


def graph_with(edges, nodes=0):
    """A Graph with `nodes` isolated nodes first, then one node per endpoint id of `edges`
    (ids are creation order), relationships carrying the given weight."""
    g = zub.Graph()
    count = max([nodes] + [max(a, b) + 1 for a, b, *_ in edges])
    g.execute("UNWIND range(1, $n) AS i CREATE (:N)", {"n": count})
    for a, b, *w in edges:
        if w:
            g.execute("MATCH (a), (b) WHERE id(a) = $a AND id(b) = $b CREATE (a)-[:R {weight: $w}]->(b)",
                      {"a": a, "b": b, "w": w[0]})
        else:
            g.execute("MATCH (a), (b) WHERE id(a) = $a AND id(b) = $b CREATE (a)-[:R]->(b)", {"a": a, "b": b})
    return g


EDGES = [(0, 1), (1, 2), (2, 0), (2, 3), (3, 4), (5, 4), (6, 6)]


def nx_graph(edges, n):
    d = nx.DiGraph()
    d.add_nodes_from(range(n))
    d.add_edges_from((a, b) for a, b, *_ in edges)
    return d


def close(a, b):
    assert a.keys() == b.keys()
    for k in a:
        assert a[k] == pytest.approx(b[k], abs=1e-9), k


def test_centralities_against_networkx():
    g = graph_with([e for e in EDGES if e[0] != e[1]], nodes=7)
    d = nx_graph([e for e in EDGES if e[0] != e[1]], 7)
    close(g.betweenness_centrality(), nx.betweenness_centrality(d, normalized=True))
    close(g.betweenness_centrality(False), nx.betweenness_centrality(d, normalized=False))
    close(g.closeness_centrality(), nx.closeness_centrality(d.reverse()))
    assert g.degree_centrality() == {n: float(d.out_degree(n)) for n in d}


def test_pagerank_start_scores_and_one_entry_per_node():
    g = graph_with([(0, 1)], nodes=4)
    assert g.pagerank(max_iter=0) == {i: 0.25 for i in range(4)}
    assert set(g.pagerank()) == {0, 1, 2, 3}
    assert set(g.degree_centrality()) == {0, 1, 2, 3}


def test_paths_and_weights():
    # 0 -> 1 -> 2 weighs 5 + 5; the direct 0 -> 2 weighs "5" (a string: 1.0) ... then 3.0
    g = graph_with([(0, 1, 5), (1, 2, 5), (0, 3, 3), (3, 2, "5")])
    assert g.dijkstra_path(0, 2) == (4.0, [0, 3, 2])
    assert g.dijkstra_path(0, 1) == (5.0, [0, 1])
    assert g.bfs_path(0, 2) in ([0, 1, 2], [0, 3, 2])
    assert g.dijkstra_path(1, 1) == (0.0, [1])
    assert g.bfs_path(1, 1) == [1]
    assert g.dijkstra_path(2, 0) is None
    assert g.bfs_path(2, 0) is None
    assert g.dijkstra_path(99, 0) is None
    assert g.bfs_path(0, 99) is None
    h = graph_with([(0, 1, 5), (1, 2, 5)])
    assert h.dijkstra_path(0, 2) == (10.0, [0, 1, 2])


def test_topological_sort_and_cycles():
    dag = graph_with([(0, 1), (0, 2), (1, 3), (2, 3)])
    order = dag.topological_sort()
    assert sorted(order) == [0, 1, 2, 3]
    assert order.index(0) < order.index(1) < order.index(3)
    assert dag.is_dag() is True
    cyc = graph_with([(0, 1), (1, 2), (2, 1)])
    assert cyc.is_dag() is False
    with pytest.raises(RuntimeError, match=r"^Graph has cycles involving nodes: \[1, 2\]$"):
        cyc.topological_sort()


def test_components_grouped_by_lowest_member():
    g = graph_with(EDGES, nodes=8)
    assert g.connected_components() == [[0, 1, 2, 3, 4, 5], [6], [7]]
    d = nx_graph(EDGES, 8)
    assert sorted(sorted(c) for c in nx.strongly_connected_components(d)) == g.strongly_connected_components()


def test_deleted_nodes_appear_nowhere_and_shift_nothing():
    g = graph_with([(1, 2), (2, 3)], nodes=4)
    g.execute("MATCH (n) WHERE id(n) = 0 DELETE n")
    assert set(g.pagerank()) == {1, 2, 3}
    assert g.pagerank(max_iter=0) == {i: pytest.approx(1 / 3) for i in (1, 2, 3)}
    assert g.bfs_path(1, 3) == [1, 2, 3]
    assert g.connected_components() == [[1, 2, 3]]


def test_empty_graph():
    g = zub.Graph()
    for m in ("degree_centrality", "betweenness_centrality", "closeness_centrality", "pagerank"):
        assert getattr(g, m)() == {}
    assert g.topological_sort() == []
    assert g.is_dag() is True
    assert g.connected_components() == []
    assert g.bfs_path(0, 0) is None


@pytest.mark.parametrize("call, exc, text", [
    (lambda g: g.bfs_path(1.5, 0), TypeError, r"^argument 'source': "),
    (lambda g: g.bfs_path(0, None), TypeError, r"^argument 'target': "),
    (lambda g: g.dijkstra_path("a", 0), TypeError, r"^argument 'source': "),
    (lambda g: g.pagerank(max_iter="x"), TypeError, r"^argument 'max_iter': "),
    (lambda g: g.pagerank(None), TypeError, r"^argument 'damping': "),
    (lambda g: g.betweenness_centrality(1), TypeError, r"^argument 'normalized': "),
    (lambda g: g.closeness_centrality(None), TypeError, r"^argument 'normalized': "),
    (lambda g: g.degree_centrality(1), TypeError, None),
    (lambda g: g.bfs_path(0), TypeError, None),
    (lambda g: g.bfs_path(-1, 0), OverflowError, r"^(?!argument)"),
    (lambda g: g.pagerank(max_iter=-1), OverflowError, r"^(?!argument)"),
    (lambda g: g.bfs_path(2 ** 64, 0), OverflowError, r"^(?!argument)"),
])
def test_argument_errors(call, exc, text):
    g = graph_with([(0, 1)])
    with pytest.raises(exc, match=text):
        call(g)


def test_argument_conversions():
    g = graph_with([(0, 1)])
    assert g.bfs_path(False, True) == [0, 1]
    assert g.pagerank(1) == g.pagerank(1.0)
    assert g.betweenness_centrality(normalized=False) == {0: 0.0, 1: 0.0}


def test_signatures():
    assert str(__import__("inspect").signature(zub.Graph.pagerank)) == "(self, damping=0.85, max_iter=100)"
    assert zub.Graph.bfs_path.__text_signature__ == "($self, source, target)"


def test_long_chain_through_linear_methods():
    n = 100_000
    g = zub.Graph()
    g.execute("UNWIND range(0, $n - 1) AS i CREATE (:C {i: i})", {"n": n})
    g.execute("CREATE INDEX ON :C(i)")
    g.execute("UNWIND range(0, $n - 2) AS i MATCH (a:C {i: i}), (b:C {i: i + 1}) CREATE (a)-[:NEXT]->(b)",
              {"n": n})
    assert len(g.connected_components()) == 1
    assert len(g.strongly_connected_components()) == n
    assert g.is_dag()
    assert len(g.topological_sort()) == n
    assert len(g.pagerank(max_iter=5)) == n
    assert len(g.bfs_path(0, n - 1)) == n
    assert g.dijkstra_path(0, n - 1)[0] == float(n - 1)
    assert len(g.degree_centrality()) == n


WEIGHTED = [(0, 1, 2), (1, 2, 3.5), (0, 2, 7), (2, 3, 1), (3, 1, 4), (4, 3, 2)]


def nx_weighted(edges, n):
    d = nx.DiGraph()
    d.add_nodes_from(range(n))
    d.add_weighted_edges_from(edges)
    return d


def test_distances_against_networkx():
    g = graph_with(WEIGHTED)
    d = nx_weighted(WEIGHTED, 5)
    assert g.bellman_ford_distances(0) == {**{n: float("inf") for n in d}, **nx.single_source_bellman_ford_path_length(d, 0)}
    fw = nx.floyd_warshall(d)
    assert g.floyd_warshall_distances() == {(a, b): fw[a][b] for a in d for b in d}
    assert g.all_pairs_distances() == {a: dict(nx.single_source_dijkstra_path_length(d, a)) for a in d}
    assert g.astar_path(0, 3) == (nx.dijkstra_path_length(d, 0, 3), nx.dijkstra_path(d, 0, 3))
    assert g.bellman_ford_distances(99) is None


def test_astar_heuristic():
    g = graph_with(WEIGHTED)
    asked = []
    assert g.astar_path(0, 3, lambda n: asked.append(n) or 0) == g.dijkstra_path(0, 3)
    assert asked and all(isinstance(n, int) for n in asked)
    assert g.astar_path(0, 99, lambda n: 1 / 0) is None

    def boom(n):
        raise ValueError("no estimate")
    with pytest.raises(ValueError, match="no estimate"):
        g.astar_path(0, 3, boom)
    with pytest.raises(TypeError, match="^argument 'heuristic': "):
        g.astar_path(0, 3, 5)
    assert g.astar_path(0, 3, None) == g.astar_path(0, 3)


def test_negative_cycle_gives_none():
    g = graph_with([(0, 1, -2), (1, 0, 1)])
    assert g.bellman_ford_distances(0) is None


def test_spanning_trees_against_networkx():
    g = graph_with(WEIGHTED)
    u = nx.Graph()
    u.add_weighted_edges_from(WEIGHTED)
    for ours, theirs in ((g.minimum_spanning_tree(), nx.minimum_spanning_tree(u)),
                         (g.maximum_spanning_tree(), nx.maximum_spanning_tree(u))):
        assert sum(w for *_, w in ours) == pytest.approx(theirs.size(weight="weight"))
        assert len(ours) == theirs.number_of_edges()


def test_dag_structure():
    g = graph_with([(0, 1, 1), (1, 2, 5), (0, 2, 1), (2, 3, 1)])
    assert g.dag_longest_path() == (3, [0, 1, 2, 3])
    assert g.dag_longest_path_weighted() == (7.0, [0, 1, 2, 3])
    d = nx_weighted([(0, 1, 1), (1, 2, 5), (0, 2, 1), (2, 3, 1)], 4)
    assert g.transitive_closure() == sorted((a, b) for a in d for b in nx.descendants(d, a))
    assert g.find_cycles() == []
    cyc = graph_with([(0, 1), (1, 0), (1, 2), (2, 1), (2, 2)])
    assert cyc.dag_longest_path() is None
    assert cyc.dag_longest_path_weighted() is None
    assert sorted(sorted(c[:-1]) for c in cyc.find_cycles()) == sorted(sorted(c) for c in nx.simple_cycles(nx_graph([(0, 1), (1, 0), (1, 2), (2, 1), (2, 2)], 3)))
    assert (0, 0) not in cyc.transitive_closure()
    lone = graph_with([], nodes=2)
    assert lone.dag_longest_path()[0] == 0 and len(lone.dag_longest_path()[1]) == 1


def test_flow_against_networkx():
    g = graph_with(WEIGHTED)
    d = nx_weighted(WEIGHTED, 5)
    value, flows = g.max_flow(0, 3)
    assert value == pytest.approx(nx.maximum_flow_value(d, 0, 3, capacity="weight"))
    assert all(f > 0 for f in flows.values())
    assert g.min_cut_capacity(0, 3) == pytest.approx(nx.minimum_cut_value(d, 0, 3, capacity="weight"))
    assert g.max_flow(0, 99) is None and g.min_cut_capacity(99, 0) is None


def test_colorings_and_matchings():
    edges = [(0, 1, 1), (1, 2, 5), (2, 0, 1), (2, 3, 2)]
    g = graph_with(edges)
    colors = g.node_coloring()
    assert set(colors) == {0, 1, 2, 3}
    assert all(colors[a] != colors[b] for a, b, _ in edges)
    ecolors = g.edge_coloring()
    assert set(ecolors) == {(a, b) for a, b, _ in edges}
    assert g.chromatic_number() == 3
    assert zub.Graph().chromatic_number() == 0
    u = nx.Graph()
    u.add_weighted_edges_from(edges)
    ours = g.max_weight_matching()
    assert sum(u[a][b]["weight"] for a, b in ours) == pytest.approx(
        sum(u[a][b]["weight"] for a, b in nx.max_weight_matching(u)))
    assert len(g.max_cardinality_matching()) == len(nx.max_weight_matching(u, maxcardinality=True)) == 2


def test_community_dicts():
    # two triangles joined by one relationship
    edges = [(0, 1), (1, 2), (2, 0), (3, 4), (4, 5), (5, 3), (2, 3)]
    g = graph_with(edges)
    for result in (g.louvain_communities(), g.louvain_communities(None), g.louvain_communities(1),
                   g.label_propagation_communities(), g.girvan_newman_communities(2)):
        assert list(result) == ["node_to_community", "communities", "modularity", "num_communities"]
        assert result["num_communities"] == len(result["communities"])
        assert sorted(n for c in result["communities"] for n in c) == list(range(6))
        assert isinstance(result["modularity"], float)
    assert g.louvain_communities()["communities"] == [[0, 1, 2], [3, 4, 5]]
    assert g.girvan_newman_communities(2)["communities"] == [[0, 1, 2], [3, 4, 5]]
    assert g.louvain_communities(None) == g.louvain_communities()
    with pytest.raises(TypeError, match="^argument 'k': "):
        g.girvan_newman_communities(None)
    with pytest.raises(TypeError, match="^argument 'resolution': "):
        g.louvain_communities("x")
