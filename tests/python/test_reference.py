"""docs/reference.md against the module: every public name is documented with its signature,
every documented call exists, and every example in it runs and prints what the text shows."""

import doctest
import inspect
import re
from pathlib import Path

import pytest

import zub

ROOT = Path(__file__).resolve().parents[2]
REFERENCE = ROOT / "docs" / "reference.md"
TEXT = REFERENCE.read_text()
CLASSES = [zub.Graph, zub.NetworKitGraph, zub.RustworkxGraph, zub.GraphrsGraph]


def call_form(name, func):
    """`name(a, b=1)` as a user writes the call: without self and without the / marker."""
    params = [p for p in inspect.signature(func).parameters.values() if p.name != "self"]
    return f"{name}({', '.join(str(p) for p in params)})"


def public_calls():
    calls = {}
    for name in zub.__all__:
        obj = getattr(zub, name)
        if inspect.isclass(obj):
            calls[f"{name}()"] = name
            for attr in vars(obj):
                if not attr.startswith("_"):
                    calls[call_form(attr, getattr(obj, attr))] = f"{name}.{attr}"
        elif callable(obj):
            calls[call_form(name, obj)] = name
        else:
            calls[name] = name
    return calls


@pytest.mark.parametrize("form,owner", sorted(public_calls().items()))
def test_every_public_name_is_documented_with_its_signature(form, owner):
    assert f"`{form}" in TEXT or f".{form}`" in TEXT, f"{owner}: `{form}` is not in {REFERENCE}"


def test_every_documented_call_exists():
    headings = re.findall(r"^#+ .*$", TEXT, flags=re.M)
    documented = {m for h in headings for m in re.findall(r"`(?:\w+\.)?(\w+)\(", h)} - {"repr"}
    known = set(zub.__all__) | {a for c in CLASSES for a in vars(c)}
    assert documented - known == set()


def test_the_readme_points_to_the_reference():
    assert "docs/reference.md" in (ROOT / "README.md").read_text()


def test_the_examples_print_what_the_reference_shows(tmp_path):
    # Code fences are markdown, not output: blank them so doctest sees only the examples.
    text = re.sub(r"^```.*$", "", TEXT, flags=re.M)
    test = doctest.DocTestParser().get_doctest(text, {"tmp": tmp_path}, "reference", str(REFERENCE), 0)
    assert test.examples, "the reference has no examples"
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    failures = []
    runner.run(test, out=failures.append)
    assert runner.failures == 0, "".join(failures)


def test_the_readme_example_runs(tmp_path, monkeypatch):
    readme = (ROOT / "README.md").read_text()
    blocks = re.findall(r"^```python\n(.*?)^```", readme, flags=re.M | re.S)
    assert blocks, "the README shows no Python example"
    monkeypatch.chdir(tmp_path)  # it writes a graph directory and a dump file
    namespace = {}
    for block in blocks:
        exec(compile(block, "README.md", "exec"), namespace)  # noqa: S102 - our own README
    g = namespace["g"]
    assert g.dijkstra_path(1, 2) == (2.0, [1, 2])
    assert (tmp_path / "data" / "social" / "snapshot.json").is_file()
