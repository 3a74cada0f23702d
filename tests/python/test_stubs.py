"""The type stubs (python/zub/_zub.pyi) against the built module.

stubtest compares every name, argument and default with the module; the result annotations,
which stubtest cannot see, are checked here by calling each method and testing what it returns.
"""

import ast
import os
import subprocess
import sys
import typing
from pathlib import Path
from typing import Any, Callable, Sequence, SupportsFloat, SupportsIndex, TypedDict, Union

import pytest

import zub

PYTHON_DIR = Path(zub.__file__).resolve().parent.parent
STUB = PYTHON_DIR / "zub" / "_zub.pyi"
CLASSES = [zub.Graph, zub.NetworKitGraph, zub.RustworkxGraph, zub.GraphrsGraph]


def test_stubtest_finds_no_difference_from_the_module(tmp_path):
    env = dict(os.environ, PYTHONPATH=str(PYTHON_DIR), MYPYPATH=str(PYTHON_DIR))
    # Run in a scratch folder so mypy's cache stays out of the checkout.
    run = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "zub._zub"],
        cwd=tmp_path, env=env, capture_output=True, text=True,
    )
    assert run.returncode == 0, run.stdout + run.stderr


# ---- result annotations ----


class _Communities(TypedDict):
    node_to_community: dict[int, int]
    communities: list[list[int]]
    modularity: float
    num_communities: int


def stub_annotations():
    """{class name: {method: (parameter names, return annotation)}} read from the stub."""
    namespace = {
        "Any": Any, "Callable": Callable, "Sequence": Sequence, "SupportsFloat": SupportsFloat,
        "SupportsIndex": SupportsIndex, "_Communities": _Communities, "_Row": dict[str, Any],
        "_Params": dict[str, Any], "_Properties": dict[str, Any], "_NodeId": SupportsIndex,
    }
    tree = ast.parse(STUB.read_text())
    out = {}
    for cls in tree.body:
        if not isinstance(cls, ast.ClassDef) or cls.name == "_Communities":
            continue
        if not cls.name.startswith("_"):
            namespace[cls.name] = getattr(zub, cls.name)
        methods = {}
        for base in cls.bases:  # a stub-only base holding what the classes share
            methods.update(out[ast.unparse(base)])
        for fn in cls.body:
            if isinstance(fn, ast.FunctionDef):
                params = [a.arg for a in fn.args.args if a.arg not in ("self", "cls")]
                methods[fn.name] = (params, ast.unparse(fn.returns))
        out[cls.name] = methods
    for methods in out.values():
        for name, (params, ret) in methods.items():
            methods[name] = (params, eval(ret, namespace))  # noqa: S307 - our own stub file
    return out


ANNOTATIONS = stub_annotations()


def conforms(value, annotation) -> bool:
    if annotation is Any:
        return True
    if annotation is None or annotation is type(None):
        return value is None
    origin = typing.get_origin(annotation)
    args = typing.get_args(annotation)
    if origin is Union or (origin is not None and str(origin) == "<class 'types.UnionType'>"):
        return any(conforms(value, a) for a in args)
    if typing.is_typeddict(annotation):
        hints = typing.get_type_hints(annotation)
        return (isinstance(value, dict) and list(value) == list(hints)
                and all(conforms(value[k], t) for k, t in hints.items()))
    if origin is dict:
        return isinstance(value, dict) and all(
            conforms(k, args[0]) and conforms(v, args[1]) for k, v in value.items())
    if origin is list:
        return isinstance(value, list) and all(conforms(v, args[0]) for v in value)
    if origin is tuple:
        return (isinstance(value, tuple) and len(value) == len(args)
                and all(conforms(v, a) for v, a in zip(value, args)))
    if annotation is float:
        return type(value) is float
    if annotation is int:
        return type(value) is int
    return isinstance(value, annotation)


def weighted_graph(cls):
    """A small graph where every algorithm has something to report: a weighted cycle 1-2-3 and a
    tail 3 -> 4, so paths, flows, cycles and communities are all non-empty."""
    g = cls()
    g.execute(
        "CREATE (a:N)-[:R {weight: 2}]->(b:N)-[:R {weight: 1.5}]->(c:N)-[:R {weight: 3}]->(a),"
        " (c)-[:R]->(:N)"
    )
    return g


def acyclic_graph(cls):
    g = cls()
    g.execute("CREATE (a:N)-[:R {weight: 2}]->(b:N)-[:R]->(c:N), (a)-[:R]->(c)")
    return g


# Arguments for the methods that need them (node ids 1 and 3 exist in both graphs).
ARGUMENTS = {
    "bfs_path": (1, 3), "dijkstra_path": (1, 3), "astar_path": (1, 3),
    "bellman_ford_distances": (1,), "max_flow": (1, 3), "min_cut_capacity": (1, 3),
    "girvan_newman_communities": (2,), "execute": ("MATCH (n)-[r]->() RETURN n, r",),
}
# Methods that change the graph, or need files, have tests of their own.
NOT_CALLED_HERE = {"__new__", "open", "load", "save", "checkpoint", "on_execute", "create_node",
                   "create_relationship", "bulk_create_nodes", "bulk_create_relationships"}


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_every_stub_method_exists_on_the_class(cls):
    assert set(ANNOTATIONS[cls.__name__]) - {"__new__"} == {
        n for n in vars(cls) if not n.startswith("_")}


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("make", [weighted_graph, acyclic_graph])
def test_results_have_the_annotated_shape(cls, make):
    g = make(cls)
    for name, (params, ret) in ANNOTATIONS[cls.__name__].items():
        if name in NOT_CALLED_HERE:
            continue
        if name == "topological_sort" and not g.is_dag():
            with pytest.raises(RuntimeError, match="Graph has cycles involving nodes"):
                g.topological_sort()
            continue
        result = getattr(g, name)(*ARGUMENTS.get(name, ()))
        assert conforms(result, ret), f"{cls.__name__}.{name}() returned {result!r}, stub says {ret}"


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_none_results_are_annotated_optional(cls):
    g = cls()
    g.create_node(["N"])
    for name, args in ARGUMENTS.items():
        if name in ("girvan_newman_communities", "execute"):
            continue
        unknown = (1,) + (99,) * (len(args) - 1) if len(args) > 1 else (99,)
        assert getattr(g, name)(*unknown) is None
        assert conforms(None, ANNOTATIONS[cls.__name__][name][1]), name


def test_creation_and_persistence_results_have_the_annotated_shape(tmp_path):
    methods = ANNOTATIONS["Graph"]
    g = zub.Graph.open(str(tmp_path / "dir"))
    assert conforms(g, methods["open"][1])
    ids = g.bulk_create_nodes([(["A"], {}), (["B"], {"x": 1})])
    assert conforms(ids, methods["bulk_create_nodes"][1])
    rels = g.bulk_create_relationships([(ids[0], ids[1], "R", {})])
    assert conforms(rels, methods["bulk_create_relationships"][1])
    assert conforms(g.create_node(["C"]), methods["create_node"][1])
    assert conforms(g.create_relationship(ids[0], ids[1], "R"), methods["create_relationship"][1])
    assert conforms(g.on_execute(None), methods["on_execute"][1])
    assert conforms(g.checkpoint(), methods["checkpoint"][1])
    path = str(tmp_path / "dump.json")
    for cls in CLASSES:
        h = cls()
        assert conforms(h.save(path), ANNOTATIONS[cls.__name__]["save"][1])
        assert conforms(cls.load(path), ANNOTATIONS[cls.__name__]["load"][1])
