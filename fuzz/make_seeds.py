#!/usr/bin/env python3
"""Seed corpora for the fuzz targets, taken from the test suite: the query texts of the C++ and
Python tests, and the JSON documents and log lines of the persistence tests.

    make_seeds.py OUT_DIR     writes OUT_DIR/queries, OUT_DIR/json and OUT_DIR/logs
"""
import ast
import hashlib
import io
import pathlib
import re
import sys
import tokenize

ROOT = pathlib.Path(__file__).resolve().parent.parent
KEYWORD = re.compile(r"\b(MATCH|CREATE|RETURN|UNWIND|WITH|MERGE|CALL|DELETE|SET|REMOVE|FOREACH)\b", re.I)
CPP_PLAIN = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
CPP_RAW = re.compile(r'R"([^(\s]*)\((.*?)\)\1"', re.S)
CPP_ESCAPES = {"n": "\n", "t": "\t", "\\": "\\", '"': '"', "'": "'", "0": "\0", "r": "\r"}


def cpp_literals(text):
    for m in CPP_RAW.finditer(text):
        yield m.group(2)
    stripped = CPP_RAW.sub("", text)
    for m in CPP_PLAIN.finditer(stripped):
        yield re.sub(r"\\(.)", lambda e: CPP_ESCAPES.get(e.group(1), e.group(1)), m.group(1))


def python_literals(text):
    try:
        for tok in tokenize.generate_tokens(io.StringIO(text).readline):
            if tok.type == tokenize.STRING:
                try:
                    value = ast.literal_eval(tok.string)
                except (ValueError, SyntaxError):
                    continue
                if isinstance(value, str):
                    yield value
    except (tokenize.TokenError, SyntaxError):
        return


def literals():
    for path in sorted((ROOT / "tests" / "cpp").glob("*.cpp")):
        yield path.name, from_cpp(path)
    for path in sorted((ROOT / "tests" / "python").glob("*.py")):
        yield path.name, list(python_literals(path.read_text(encoding="utf-8")))


def from_cpp(path):
    return list(cpp_literals(path.read_text(encoding="utf-8")))


def write(directory, text):
    data = text.encode("utf-8", "surrogatepass")
    directory.mkdir(parents=True, exist_ok=True)
    (directory / hashlib.sha1(data).hexdigest()).write_bytes(data)


def main():
    out = pathlib.Path(sys.argv[1])
    log_lines = []
    for name, texts in literals():
        for text in texts:
            stripped = text.strip()
            if KEYWORD.search(text) and len(text) <= 2000:
                write(out / "queries", text)
            if stripped.startswith(("{", "[")) and "persistence" in name:
                write(out / "json", text)
                if '"lsn"' in text:
                    log_lines.extend(line for line in text.splitlines() if '"lsn"' in line)
    for i, line in enumerate(log_lines):
        write(out / "logs", line + "\n")
        write(out / "logs", "\n".join(log_lines[i:i + 4]) + "\n")
    for kind in ("queries", "json", "logs"):
        count = len(list((out / kind).glob("*"))) if (out / kind).exists() else 0
        print(f"{kind}: {count} seeds")


if __name__ == "__main__":
    main()
