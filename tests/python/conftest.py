"""Shared fixtures: the graph classes that answer queries alike.

Each store's class is listed once here; tests that hold for every class take the `graph_class`
fixture (or `new_graph`) and run once per class.
"""

import pytest

import zub

# Classes are added here as their stores land.
GRAPH_CLASS_NAMES = ["Graph", "NetworKitGraph", "RustworkxGraph", "GraphrsGraph"]
GRAPH_CLASSES = [getattr(zub, name) for name in GRAPH_CLASS_NAMES if hasattr(zub, name)]


@pytest.fixture(params=GRAPH_CLASSES, ids=lambda cls: cls.__name__)
def graph_class(request):
    return request.param


@pytest.fixture
def new_graph(graph_class):
    return graph_class()
