"""`pip install .` from the checkout, offline, into a fresh virtual environment, as the README
shows; then zub is imported and queried from a folder that is not the checkout.

The install reuses the checkout's CMake tree build/, so it compiles nothing when the module is
already built; without a build tree the test is skipped rather than compiling everything.
"""

import os
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]


def run(cmd, **kw):
    done = subprocess.run(cmd, capture_output=True, text=True, **kw)
    assert done.returncode == 0, f"{cmd}\n{done.stdout}\n{done.stderr}"
    return done.stdout


@pytest.mark.skipif(not (ROOT / "build" / "CMakeCache.txt").is_file(),
                    reason="no CMake build tree to reuse")
def test_pip_install_gives_an_importable_package_with_its_stubs(tmp_path):
    venv = tmp_path / "venv"
    # Debian's pip, seen through the system site packages, installs into the environment; making
    # the environment without a pip of its own saves most of the time.
    run([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip", str(venv)])
    python = str(venv / "bin" / "python")
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME")}
    run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--quiet",
         str(ROOT)], cwd=ROOT, env=env)

    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    probe = (
        "import os, zub\n"
        "g = zub.Graph()\n"
        "g.execute(\"CREATE (:P {name: 'Ada'})-[:KNOWS]->(:P {name: 'Bo'})\")\n"
        "print(g.execute('MATCH (a)-[:KNOWS]->(b) RETURN a.name AS a, b.name AS b'))\n"
        "folder = os.path.dirname(zub.__file__)\n"
        "print(folder)\n"
        "print(sorted(f for f in os.listdir(folder) if not f.startswith('_zub.cpython')))\n"
    )
    out = run([python, "-c", probe], cwd=elsewhere, env=env).splitlines()
    assert out[0] == "[{'a': 'Ada', 'b': 'Bo'}]"
    assert Path(out[1]).is_relative_to(venv), "zub was imported from outside the environment"
    assert {"__init__.py", "_zub.pyi", "py.typed"} <= set(eval(out[2]))
