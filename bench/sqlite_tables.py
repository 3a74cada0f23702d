"""The sqlite3 side of the benchmarks that compare with it: a database file made afresh for each
run, with the tables and indexes a benchmark names, filled by executemany and committed once."""
import os
import sqlite3


def fresh_database(path, schema):
    """A connection to a new database at `path` (a file left there before is removed first) holding
    the tables and indexes of `schema`, a list of SQL statements."""
    if os.path.exists(path):
        os.remove(path)
    con = sqlite3.connect(path)
    for statement in schema:
        con.execute(statement)
    return con


def insert_rows(con, *inserts):
    """Runs executemany for each (statement, rows) pair in turn, then commits once."""
    for statement, rows in inserts:
        con.executemany(statement, rows)
    con.commit()
