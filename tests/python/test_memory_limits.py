"""Running out of memory never ends the process: in a child under an address-space limit, each call
below fails with MemoryError (or a query's own out-of-memory error) and the child goes on to use
the graph afterwards."""
import os
import subprocess
import sys
import textwrap

import pytest

# Shared by every case: `limit(extra_mb)` caps the address space at what the child uses now plus
# `extra_mb`; `nested()` is a list nested 24 times by sharing (16 million leaves once converted).
PRELUDE = textwrap.dedent("""
    import resource, threading
    import zub

    def limit(extra_mb):
        for line in open("/proc/self/status"):
            if line.startswith("VmSize"):
                now = int(line.split()[1]) * 1024
        resource.setrlimit(resource.RLIMIT_AS, (now + (extra_mb << 20), resource.RLIM_INFINITY))

    def nested():
        x = [1]
        for _ in range(24):
            x = [x, x]
        return x

    g = zub.Graph()
    g.execute("CREATE (:Seed {k: 1})")
""")

# name -> (what the child runs; the exception it must end with)
CASES = {
    "query_parameter": ("x = nested(); limit(128); zub.execute('RETURN 1', {'p': x})", "MemoryError"),
    "method_parameter": ("x = nested(); limit(128); g.execute('RETURN $p', {'p': x})", "MemoryError"),
    "create_node_property": ("x = nested(); limit(128); g.create_node(['A'], {'p': x})",
                             "MemoryError"),
    "huge_property_value": ("s = 'x' * (300 << 20); limit(256); g.create_node(['A'], {'p': s})",
                            "MemoryError"),
    "bulk_creation": ("items = [(['A'], {'l': list(range(20))})] * 300000; limit(64); "
                      "g.bulk_create_nodes(items)", "MemoryError"),
    # The first throw of a thread other than the one that loaded the module.
    "first_call_of_a_thread": (
        "x = nested()\n"
        "out = []\n"
        "def run():\n"
        "    try:\n"
        "        g.execute('RETURN 1', {'p': x})\n"
        "    except MemoryError as e:\n"
        "        out.append(e)\n"
        "limit(128)\n"
        "t = threading.Thread(target=run); t.start(); t.join()\n"
        "if out: raise out[0]", "MemoryError"),
    "query_result_rows": ("g.execute('UNWIND range(1, 300000) AS i CREATE (:N {s: \"abcdefgh\" + i})'); "
                          "limit(24); g.execute('MATCH (n:N) RETURN n.s AS s, n AS n')",
                          "MemoryError|RuntimeError: Query execution error: Internal error: out of memory"),
}

CHILD = PRELUDE + textwrap.dedent("""
    import sys
    try:
        exec(sys.argv[1])
        print("no failure")
    except MemoryError:
        print("MemoryError")
    except Exception as e:
        print(f"{type(e).__name__}: {e}")
    resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    # The graph still answers, and the seed is there.
    print(g.execute("MATCH (s:Seed) RETURN s.k AS k"))
""")


@pytest.mark.parametrize("name", sorted(CASES))
def test_out_of_memory_raises_and_process_survives(name):
    code, expected = CASES[name]
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}
    run = subprocess.run([sys.executable, "-c", CHILD, code], capture_output=True, text=True,
                         timeout=120, env=env)
    assert run.returncode == 0, run.stderr[-2000:]
    lines = run.stdout.splitlines()
    assert lines[0] in expected.split("|"), run.stdout + run.stderr[-2000:]
    assert lines[1] == "[{'k': 1}]"
