"""The class objects and the small methods of every graph class: shape, binding texts, repr and counts."""

import inspect
import weakref

import pytest

import zub
from zub import Graph

from conftest import GRAPH_CLASS_NAMES, GRAPH_CLASSES

# name -> (text signature line, doc body) in the order of the class's attribute dict.
GRAPH_METHODS = {
    "execute": (
        "execute($self, query, params=None)",
        "Execute an openCypher query\n\nArgs:\n    query: openCypher query string\n"
        "    params: Optional dictionary of query parameters\n\nReturns:\n"
        "    List of result rows (dictionaries)\n\nExample:\n    >>> graph = Graph()\n"
        "    >>> graph.execute(\"CREATE (n:Person {name: 'Alice'})\")\n"
        "    >>> result = graph.execute(\"MATCH (n:Person) RETURN n.name AS name\")\n"
        "    >>> print(result[0]['name'])\n    Alice",
    ),
    "metrics": ("metrics($self)", None),
    "on_execute": ("on_execute($self, _callback)", None),
    "node_count": ("node_count($self)", "Get the number of nodes in the graph"),
    "edge_count": ("edge_count($self)", "Get the number of relationships in the graph"),
}


def present_methods():
    return {name: spec for name, spec in GRAPH_METHODS.items() if name in Graph.__dict__}


def test_class_shape(graph_class):
    assert graph_class.__module__ == "builtins"
    assert graph_class.__text_signature__ == "()"
    assert graph_class.__bases__ == (object,)
    assert graph_class.__doc__  # a body beyond the signature lines
    with pytest.raises(TypeError, match="not an acceptable base type"):
        type("Sub", (graph_class,), {})


def test_graph_doc_speaks_of_its_borrows():
    assert "exclusive borrow" in Graph.__doc__


def test_instances_have_no_dict_and_no_weak_references(new_graph):
    g = new_graph
    with pytest.raises(AttributeError):
        g.anything = 1
    with pytest.raises(TypeError):
        weakref.ref(g)


def test_method_order_signatures_and_docs():
    methods = present_methods()
    in_dict = [k for k in Graph.__dict__ if k in GRAPH_METHODS]
    assert in_dict == list(methods)
    for name, (signature, body) in methods.items():
        method = Graph.__dict__[name]
        assert method.__text_signature__ == signature[len(name):]
        assert method.__doc__ == body, name


def test_signatures_seen_by_inspect(graph_class):
    assert str(inspect.signature(graph_class.on_execute)) == "(self, /, _callback)"
    assert str(inspect.signature(graph_class)) == "()"


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda C: C(1), "Graph.__new__() takes 0 positional arguments but 1 was given"),
        (lambda C: C(1, 2), "Graph.__new__() takes 0 positional arguments but 2 were given"),
        (lambda C: C(x=1), "Graph.__new__() got an unexpected keyword argument 'x'"),
        (lambda C: C().on_execute(),
         "Graph.on_execute() missing 1 required positional argument: '_callback'"),
        (lambda C: C().on_execute(1, 2),
         "Graph.on_execute() takes 1 positional arguments but 2 were given"),
        (lambda C: C().on_execute(1, _callback=2),
         "Graph.on_execute() got multiple values for argument '_callback'"),
        (lambda C: C().on_execute(callback=2),
         "Graph.on_execute() got an unexpected keyword argument 'callback'"),
    ],
)
def test_binding_errors(call, message, graph_class):
    with pytest.raises(TypeError) as info:
        call(graph_class)
    assert str(info.value) == message.replace("Graph.", graph_class.__name__ + ".")


def test_methods_without_parameters_refuse_arguments(new_graph):
    with pytest.raises(TypeError):
        new_graph.node_count(1)
    with pytest.raises(TypeError):
        new_graph.metrics(x=1)


def test_receiver_of_another_class_is_refused(graph_class):
    with pytest.raises(TypeError):
        graph_class.node_count(3)
    with pytest.raises(TypeError):
        graph_class.on_execute("not a graph", None)
    for other in GRAPH_CLASSES:
        if other is not graph_class:
            with pytest.raises(TypeError):
                graph_class.node_count(other())


def test_new_graph_is_empty(graph_class):
    g = graph_class()
    assert (g.node_count(), g.edge_count()) == (0, 0)
    assert repr(g) == f"{graph_class.__name__}(nodes=0, relationships=0)"


def test_metrics_is_a_new_empty_dict_each_time(new_graph):
    g = new_graph
    first = g.metrics()
    assert first == {}
    first["x"] = 1
    assert g.metrics() == {}
    assert g.metrics() is not g.metrics()


@pytest.mark.parametrize("callback", [lambda rows: rows, None, 42])
def test_on_execute_accepts_anything_and_calls_nothing(callback, new_graph):
    g = new_graph
    assert g.on_execute(callback) is None
    assert g.on_execute(_callback=callback) is None


def test_on_execute_keeps_no_reference(graph_class):
    class Callback:
        pass

    cb = Callback()
    ref = weakref.ref(cb)
    graph_class().on_execute(cb)
    del cb
    assert ref() is None


def test_module_exports_the_classes_in_order():
    assert zub.Graph is zub._zub.Graph
    # The classes in their fixed order; each joins when its store does.
    order = ["Graph", "NetworKitGraph", "RustworkxGraph", "GraphrsGraph"]
    present = [name for name in order if hasattr(zub._zub, name)]
    assert set(GRAPH_CLASS_NAMES) <= set(present)
    assert zub.__all__ == ["__version__", *present, "execute"]
    assert zub._zub.execute.__text_signature__ == "(query, params=None)"
    assert zub.execute.__doc__.startswith("Execute an openCypher query on a new graph")
