"""Lists and strings built step by step by reduce: the steps that grow their accumulator in place
give the same results as a fresh copy would, steps that read the accumulator elsewhere still see
it whole, and 200,000 steps (a list that long, or nested that deep) still give the right size."""
import pytest

import zub

# query -> expected value of column r
RESULTS = {
    # Grown in place.
    "reduce(a = [], i IN range(1, 4) | a + [i])": [1, 2, 3, 4],
    "reduce(a = [0], i IN range(1, 3) | a + i)": [0, 1, 2, 3],
    "reduce(a = [], i IN range(1, 3) | a + [i, [i]])": [1, [1], 2, [2], 3, [3]],
    "reduce(a = [], i IN [[1], [2, 3]] | a + i)": [1, 2, 3],
    "reduce(s = '', i IN range(1, 3) | s + toString(i))": "123",
    "reduce(a = [], i IN range(1, 3) | [a])": [[[[]]]],
    "reduce(a = [], i IN range(1, 3) | [i, a, -i])": [3, [2, [1, [], -1], -2], -3],
    "reduce(a = [], i IN range(1, 4) | [i] + a)": [4, 3, 2, 1],
    "reduce(a = [0], i IN range(1, 3) | i + a)": [3, 2, 1, 0],
    "reduce(a = [9], i IN range(1, 3) | [i, [i], -i] + a)": [3, [3], -3, 2, [2], -2, 1, [1], -1, 9],
    "reduce(a = [], i IN [[1, 2], [], [3]] | i + a)": [3, 1, 2],
    "reduce(a = [], i IN range(1, 2) | [[i, [i]]] + a)": [[2, [2]], [1, [1]]],
    # Null and other kinds keep the rules of +.
    "reduce(a = [], i IN [1, null, 2] | a + i)": None,
    "reduce(a = [], i IN [1, null, 2] | a + [i])": [1, None, 2],
    "reduce(a = [], i IN [1, null, 2] | i + a)": None,
    "reduce(a = [], i IN [1, null, 2] | [i] + a)": [2, None, 1],
    "reduce(a = 5, i IN [1, 2] | [i] + a)": [2, 1, 5],
    "reduce(a = 5, i IN [1, 2] | i + a)": 8,
    "reduce(a = 'x', i IN ['a', 'b'] | i + a)": "bax",
    "reduce(a = null, i IN [1, 2] | [i] + a)": None,
    "reduce(a = null, i IN [1, 2] | a + [i])": None,
    "reduce(a = [1], i IN [1] | a + null)": None,
    "reduce(a = 1, i IN [1, 2] | a + [i])": [1, 1, 2],
    "reduce(a = 's', i IN ['x', 1] | a + i)": None,
    "reduce(a = 0, i IN [1, 2] | a + i)": 3,
    "reduce(a = [], i IN [] | a + [i])": [],
    "reduce(a = [], i IN null | a + [i])": None,
    # Steps that read the accumulator more than once see all of it each time.
    "reduce(a = [1], i IN range(1, 2) | a + a)": [1, 1, 1, 1],
    "reduce(a = [], i IN range(1, 3) | a + [size(a)])": [0, 1, 2],
    "reduce(a = [], i IN range(1, 3) | [size(a)] + a)": [2, 1, 0],
    "reduce(a = [1], i IN range(1, 2) | [a[0] + i] + a)": [4, 2, 1],
    "reduce(a = [], i IN range(1, 2) | [a, a])": [[[], []], [[], []]],
    "reduce(a = [1], i IN [1] | a + [x IN a | x * 10])": [1, 10],
    "reduce(a = [1], i IN [1, 2] | a + [any(x IN a WHERE x = 1)])": [1, True, True],
    "reduce(a = [1], i IN [1] | a + [reduce(b = 0, x IN a | b + x)])": [1, 1],
    "reduce(a = [], i IN [1, 2] | a + [CASE WHEN size(a) > 0 THEN a[0] ELSE i END])": [1, 1],
    "reduce(a = [], i IN [1, 2] | a + [reduce(a = 5, x IN [1] | a + x)])": [6, 6],
    "reduce(a = [], i IN [1, 2] | a + [[(n)-->() | size(a)]])": [[], []],
}


@pytest.mark.parametrize("expression", sorted(RESULTS))
def test_reduce_results(expression):
    assert zub.execute(f"RETURN {expression} AS r") == [{"r": RESULTS[expression]}]


def test_prepended_list_starting_from_a_variable_is_left_as_it_was():
    rows = zub.execute("WITH [1, 2] AS c RETURN reduce(a = c, i IN [3, 4] | [i] + a) AS r, c")
    assert rows == [{"r": [4, 3, 1, 2], "c": [1, 2]}]


def test_accumulator_start_from_a_variable_is_left_as_it_was():
    rows = zub.execute("WITH [1, 2] AS c RETURN reduce(a = c, i IN [3, 4] | a + [i]) AS r, c, "
                       "reduce(a = c, i IN [3] | [a]) AS w, c AS again")
    assert rows == [{"r": [1, 2, 3, 4], "c": [1, 2], "w": [[1, 2]], "again": [1, 2]}]


def test_accumulator_over_graph_rows_starts_afresh_per_row():
    g = zub.Graph()
    g.execute("UNWIND range(1, 3) AS k CREATE (:N {k: k})")
    rows = g.execute("MATCH (n:N) RETURN n.k AS k, reduce(a = [n.k], i IN range(1, n.k) | a + [i]) "
                     "AS r ORDER BY k")
    assert rows == [{"k": 1, "r": [1, 1]}, {"k": 2, "r": [2, 1, 2]}, {"k": 3, "r": [3, 1, 2, 3]}]


# Each of these steps builds on its accumulator in place; copying it at each step would cost
# time and memory in n^2. That cost is checked without a clock by the allocation tests
# (reduce_allocations_test.cpp: the bytes asked for by n steps and by 2n); here 200,000 steps
# (a list that long, or nested that deep) give the size they should.
@pytest.mark.parametrize("step, size", [("a + [i]", 200_000), ("a + i", 200_000), ("[a]", 1),
                                        ("[i, a]", 2), ("[i] + a", 200_000), ("i + a", 200_000)])
def test_two_hundred_thousand_steps_give_the_right_size(step, size):
    rows = zub.execute(f"RETURN size(reduce(a = [], i IN range(1, $n) | {step})) AS r", {"n": 200_000})
    assert rows == [{"r": size}]
