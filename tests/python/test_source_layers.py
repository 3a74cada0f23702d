"""The folders of src/executor depend only downward.

Each folder may include itself, the folders listed before it in EXECUTOR_LAYERS, and the
top-level folders below the query engine. The README's architecture notes explain the order.
"""

import pathlib
import re

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXECUTOR = ROOT / "src" / "executor"

# Lowest first.
EXECUTOR_LAYERS = [
    "functions",
    "context",
    "binder",
    "evaluator",
    "pattern_matcher",
    "projection",
    "clauses",
    "runner",
]
# Top-level folders of src that the query engine builds on; everything else (lib, python,
# persistence) sits above it.
BELOW_EXECUTOR = {"ast", "grammar", "graph", "result", "procedures", "test_procedures"}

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
        return f"src/{parts[0]} sits above the query engine"
    if len(parts) < 3:
        return "includes name their folder from src/"
    target = parts[1]
    if target not in EXECUTOR_LAYERS:
        return f"folder executor/{target} has no place in the layer order"
    if EXECUTOR_LAYERS.index(target) > EXECUTOR_LAYERS.index(folder):
        return f"executor/{target} sits above executor/{folder}"
    return None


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
    ("planner", "executor/runner/statement_runner.h", False),
])
def test_layering_rule(folder, include, allowed):
    assert (layering_fault(folder, include) is None) == allowed
