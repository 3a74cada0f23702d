"""The folders of src/ depend only downward.

A top-level folder of src/ may include itself and the folders listed before it in src/layers.txt,
the order the build links its libraries in, except folders that stand apart (persistence/ on one
side, the procedures, the query engine and its entry on the other). Inside src/executor each folder may include itself,
the folders listed before it in src/executor/layers.txt (the build's order for the stages' libraries
too), and the top-level folders below the query engine. The README's architecture notes explain
both orders.
"""

import pathlib
import re

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SRC = ROOT / "src"
EXECUTOR = SRC / "executor"


def read_layers(folder):
    """The folders of `folder`, lowest first, as its layers.txt lists them."""
    lines = (folder / "layers.txt").read_text(encoding="utf-8").splitlines()
    return [line.strip() for line in lines if line.strip() and not line.startswith("#")]


# Lowest first.
LAYERS = read_layers(SRC)
EXECUTOR_LAYERS = read_layers(EXECUTOR)
# Folders that stand apart although the build's order puts one below the other: the dump files,
# the log and graph directories need nothing of the procedures, the query engine and its entry,
# and these nothing of them; the Python layer joins the two.
APART = {"persistence": {"test_procedures", "procedures", "executor", "lib"}}


def apart(a, b):
    return b in APART.get(a, ()) or a in APART.get(b, ())


# Top-level folders of src that the query engine builds on; everything else (lib, python) sits
# above it.
BELOW_EXECUTOR = {folder for folder in LAYERS[:LAYERS.index("executor")] if not apart("executor", folder)}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def layering_fault(folder, include):
    """Why a file of src/executor/<folder> may not include `include`, or None when it may."""
    if folder not in EXECUTOR_LAYERS:
        return f"folder executor/{folder} has no place in the layer order"
    parts = include.split("/")
    if len(parts) < 2:
        return "includes name their folder from src/"
    if parts[0] != "executor":
        if parts[0] in BELOW_EXECUTOR:
            return None
        if apart("executor", parts[0]):
            return f"src/{parts[0]} and the query engine stand apart"
        return f"src/{parts[0]} sits above the query engine"
    if len(parts) < 3:
        return "includes name their folder from src/"
    target = parts[1]
    if target not in EXECUTOR_LAYERS:
        return f"folder executor/{target} has no place in the layer order"
    if EXECUTOR_LAYERS.index(target) > EXECUTOR_LAYERS.index(folder):
        return f"executor/{target} sits above executor/{folder}"
    return None


# Pairs of folders where the upper one reaches the lower only through a folder between: Python
# reaches the query engine through the query entry in lib/.
NOT_REACHED = {("python", "executor")}


def folder_fault(folder, include):
    """Why a file of src/<folder> may not include `include`, or None when it may."""
    if folder not in LAYERS:
        return f"folder src/{folder} has no place in src/layers.txt"
    parts = include.split("/")
    if len(parts) < 2:
        return "includes name their folder from src/"
    if parts[0] not in LAYERS:
        return f"folder src/{parts[0]} has no place in src/layers.txt"
    if LAYERS.index(parts[0]) > LAYERS.index(folder):
        return f"src/{parts[0]} sits above src/{folder}"
    if (folder, parts[0]) in NOT_REACHED:
        return f"src/{folder} reaches src/{parts[0]} only through the folder between"
    if apart(folder, parts[0]):
        return f"src/{folder} and src/{parts[0]} stand apart"
    return None


def source_includes():
    for path in sorted(SRC.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        folder = path.relative_to(SRC).parts[0]
        for include in INCLUDE.findall(path.read_text(encoding="utf-8")):
            yield path.relative_to(ROOT), folder, include


def executor_includes():
    for path in sorted(EXECUTOR.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        folder = path.relative_to(EXECUTOR).parts[0]
        for include in INCLUDE.findall(path.read_text(encoding="utf-8")):
            yield path.relative_to(ROOT), folder, include


def test_every_executor_include_points_down():
    faults = [f"{path}: {include}: {fault}"
              for path, folder, include in executor_includes()
              if (fault := layering_fault(folder, include)) is not None]
    assert faults == []


def test_every_executor_folder_has_a_layer():
    folders = {p.name for p in EXECUTOR.iterdir() if p.is_dir()}
    assert folders == set(EXECUTOR_LAYERS)


@pytest.mark.parametrize("folder, include, allowed", [
    ("runner", "executor/clauses/clauses.h", True),
    ("evaluator", "executor/context/query_context.h", True),
    ("evaluator", "executor/evaluator/evaluator_internal.h", True),
    ("pattern_matcher", "executor/evaluator/evaluator.h", True),
    ("clauses", "graph/changes/mutation_effects.h", True),
    ("evaluator", "executor/pattern_matcher/matcher.h", False),
    ("context", "executor/runner/statement_runner.h", False),
    ("functions", "executor/context/query_context.h", False),
    ("projection", "executor/clauses/clauses.h", False),
    ("runner", "lib/query_entry.h", False),
    ("runner", "persistence/graph_directory.h", False),
    ("runner", "clause_loop.h", False),
    ("runner", "executor/planner/plan.h", False),
    ("runner", "executor/plan/plan.h", True),
    ("plan", "executor/runner/statement_runner.h", False),
    ("planner", "executor/runner/statement_runner.h", False),
])
def test_layering_rule(folder, include, allowed):
    assert (layering_fault(folder, include) is None) == allowed


def test_every_include_points_down():
    faults = [f"{path}: {include}: {fault}"
              for path, folder, include in source_includes()
              if (fault := folder_fault(folder, include)) is not None]
    assert faults == []


def test_every_folder_has_a_layer():
    folders = {p.name for p in SRC.iterdir() if p.is_dir()}
    assert folders == set(LAYERS)


@pytest.mark.parametrize("folder, include, allowed", [
    ("result", "base/interned.h", True),
    ("graph", "graph/storage/graph_backend.h", True),
    ("persistence", "base/events.h", True),
    ("persistence", "base/utf8_text.h", True),
    ("persistence", "executor/functions/unicode_text.h", False),
    ("persistence", "lib/query_entry.h", False),
    ("persistence", "procedures/procedure_registry.h", False),
    ("procedures", "persistence/graph_dump.h", False),
    ("python", "persistence/graph_directory.h", True),
    ("persistence", "graph/changes/mutation_effects.h", True),
    ("python", "lib/query_entry.h", True),
    ("result", "graph/storage/graph_records.h", False),
    ("base", "result/value.h", False),
    ("graph", "executor/context/journaled_store.h", False),
    ("python", "executor/context/journaled_store.h", False),
    ("python", "graph/storage/graph_backend.h", True),
    ("lib", "persistence/wal.h", False),
    ("executor", "lib/query_entry.h", False),
    ("graph", "interned.h", False),
    ("graph", "nowhere/thing.h", False),
])
def test_folder_rule(folder, include, allowed):
    assert (folder_fault(folder, include) is None) == allowed
