#!/usr/bin/env python3
"""Runs every fuzz target of a fuzz build for FUZZ_SECONDS each (default 60) and fails on any
finding (crash, sanitizer report, leak, timeout, out-of-memory). Corpora grow under
BUILD/corpus/<target>, seeded from the test suite; findings are written to BUILD/findings/.

    run.py BUILD_DIR [TARGET ...]
"""
import os
import pathlib
import re
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
# What each target reads: its seeds, its dictionary and the longest input worth trying.
TARGETS = {
    "fuzz_parse": ("queries", "query.dict", 1024),
    "fuzz_query": ("queries", "query.dict", 300),
    "fuzz_dump": ("json", "json.dict", 8192),
    "fuzz_directory": ("logs", "json.dict", 8192),
}


def main():
    build = pathlib.Path(sys.argv[1]).resolve()
    chosen = sys.argv[2:] or list(TARGETS)
    seconds = int(os.environ.get("FUZZ_SECONDS", "60"))
    seeds = build / "seeds"
    subprocess.run([sys.executable, str(HERE / "make_seeds.py"), str(seeds)], check=True,
                   stdout=subprocess.DEVNULL)
    findings = build / "findings"
    findings.mkdir(exist_ok=True)
    failed = []
    for name in chosen:
        kind, dictionary, max_len = TARGETS[name]
        corpus = build / "corpus" / name
        corpus.mkdir(parents=True, exist_ok=True)
        command = [str(build / name), str(corpus), str(seeds / kind),
                   f"-dict={HERE / dictionary}", f"-max_len={max_len}",
                   f"-max_total_time={seconds}", "-timeout=30", "-rss_limit_mb=2560",
                   f"-artifact_prefix={findings}/{name}-", "-print_final_stats=1"]
        print("==", " ".join(command), flush=True)
        run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             errors="replace",
                             env=dict(os.environ, ASAN_OPTIONS="detect_leaks=1",
                                      UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"))
        log = build / f"{name}.log"
        log.write_text(run.stdout)
        executions = re.findall(r"stat::number_of_executed_units: (\d+)", run.stdout)
        rate = re.findall(r"exec/s: (\d+)", run.stdout)
        cov = re.findall(r"cov: (\d+) ft: (\d+)", run.stdout)
        print(f"   {name}: exit {run.returncode}, executions {executions[-1] if executions else '?'}, "
              f"exec/s {rate[-1] if rate else '?'}, cov {cov[-1][0] if cov else '?'} "
              f"ft {cov[-1][1] if cov else '?'} (log {log})", flush=True)
        if run.returncode != 0:
            failed.append(name)
            print("\n".join(run.stdout.splitlines()[-60:]))
    if failed:
        print("FINDINGS in:", ", ".join(failed), "- see", findings)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
