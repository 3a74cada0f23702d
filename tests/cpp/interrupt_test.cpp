// Polls end work once the installed check asks for it, never while it is held off, and a query
// ended that way leaves its store as it found it.
#include "result/interrupt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "graph/backends/algorithm_bridge/algorithm_bridge.h"
#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"
#include "persistence/json_writer.h"
#include "persistence/value_forms.h"
#include "result/interruptible_fill.h"
#include "result/interruptible_sort.h"
#include "result/polled_copy.h"
#include "result/property_value.h"
#include "result/storable_nesting.h"

namespace zub {
namespace {

int checks = 0;
int end_after = 0;  // the check asks to end from this call on; 0: never

bool counting_check() {
  ++checks;
  return end_after != 0 && checks >= end_after;
}

class Interrupts : public testing::Test {
 protected:
  void SetUp() override {
    checks = 0;
    end_after = 0;
    install_interrupt_check(&counting_check);
  }
  void TearDown() override { install_interrupt_check(nullptr); }

  static int polls_until_interrupted(int most) {
    for (int i = 0; i < most; ++i) {
      try {
        poll_interrupt();
      } catch (const Interrupted&) {
        return i;
      }
    }
    return -1;
  }
};

TEST_F(Interrupts, PollsAskTheCheckNowAndThenAndEndWhenItSaysSo) {
  EXPECT_EQ(polls_until_interrupted(100000), -1);  // a check that finds nothing lets work go on
  EXPECT_GT(checks, 10);
  EXPECT_LT(checks, 1000);
  end_after = checks + 1;
  EXPECT_GE(polls_until_interrupted(100000), 0);
}

TEST_F(Interrupts, HeldOffTheyNeverEnd) {
  end_after = 1;
  {
    const InterruptsHeld held;
    EXPECT_EQ(polls_until_interrupted(100000), -1);
  }
  EXPECT_GE(polls_until_interrupted(100000), 0);
}

std::string state(PropertyGraph& g) {
  QueryOutcome out = execute_with_params(
      g,
      "MATCH (n) RETURN count(n) AS c, collect(properties(n)) AS p, sum(size(labels(n))) AS l, "
      "sum(size([(n)-->() | 1])) AS r",
      {});
  EXPECT_TRUE(out.ok());
  std::string text;
  for (size_t i = 0; i < 4; ++i) text += out.result().rows.at(0).value_at(i).debug_text() + ";";
  return text;
}

TEST_F(Interrupts, AnEndedQueryIsUndoneAndTheInterruptPassesOn) {
  const char* const queries[] = {
      "UNWIND range(1, 100000) AS i CREATE (:New {i: i})",
      "MATCH (n:Old) SET n.k = 0, n:Changed WITH count(*) AS c UNWIND range(1, 100000) AS i "
      "CREATE (:New)",
      "MATCH (n:Old) DETACH DELETE n WITH count(*) AS c UNWIND range(1, 100000) AS i RETURN i",
      "MATCH (a:Old), (b:Old) CREATE (a)-[:R]->(b) WITH count(*) AS c "
      "RETURN reduce(s = [], i IN range(1, 100000) | s + [i]) AS r",
  };
  for (const char* query : queries) {
    PropertyGraph g;
    ASSERT_TRUE(execute_with_params(g, "UNWIND range(1, 50) AS k CREATE (:Old {k: k})", {}).ok());
    const std::string before = state(g);
    checks = 0;
    end_after = 20;
    EXPECT_THROW(execute_with_params(g, query, {}), Interrupted) << query;
    end_after = 0;
    EXPECT_EQ(state(g), before) << query;
  }
}

// The sort in pieces orders exactly as std::stable_sort: sizes around its run length (one run, a
// run and a bit, passes ending in the buffer or in place), keys with many ties.
// Copying a large store for an algorithm call polls as it goes: a check that asks to end
// ends the copy.
TEST_F(Interrupts, AnAlgorithmCopyCanBeEnded) {
  PropertyGraph g;
  std::vector<NodeId> ids;
  for (int i = 0; i < 1000; ++i) ids.push_back(g.create_node({}, {}));
  for (int i = 0; i < 600000; ++i)
    g.create_relationship(ids[i % 1000], ids[i / 1000 % 1000], "R", {});
  end_after = checks + 1;
  EXPECT_THROW(
      bridge::AlgorithmBridge(g.container(), bridge::EdgeWeights::Skip, bridge::InLists::Build, 1),
      Interrupted);
}

// The stored form of a list of millions (a parameter given to SET) is made in seconds; an
// interrupt ends the making.
TEST_F(Interrupts, StoringALongListCanBeEnded) {
  const Value list = Value::list(ValueList(size_t{1} << 20, Value::integer(7)));
  end_after = checks + 1;
  EXPECT_THROW(value_to_property(list), Interrupted);
}

// A polled copy is the plain copy: nesting, order and map keys kept, at any depth.
TEST_F(Interrupts, PolledCopiesAreWholeCopies) {
  ValueMap map;
  map.insert_or_assign("b", Value::list({Value::integer(1), Value::list({})}));
  map.insert_or_assign("a", Value::string("text"));
  Value deep = Value::integer(0);
  for (int i = 0; i < 10000; ++i) {
    ValueList level;
    level.push_back(std::move(deep));
    level.push_back(Value::integer(i));
    deep = Value::list(std::move(level));
  }
  const Value values[] = {
      Value::integer(3),
      Value::list({}),
      Value::list({Value::integer(1), Value::string("x"), Value::floating(2.5)}),
      Value::list({Value::map(map), Value::list({Value::list({Value::null()})}), Value::map({})}),
      Value::map(map),
      deep,
  };
  for (const Value& v : values) {
    EXPECT_EQ(polled_copy(v).debug_text(), v.debug_text());
    ValueList appended{Value::boolean(true)};
    StridedPoll poll;
    append_polled_copies(appended, std::span<const Value>(&v, 1), poll);
    EXPECT_EQ(Value::list(std::move(appended)).debug_text(),
              Value::list({Value::boolean(true), v}).debug_text());
  }
}

// Copies and walks of a value the caller sized poll per item: an interrupt ends each, whether the
// items are flat, empty lists or nested under one entry.
TEST_F(Interrupts, CopiesOfLongValuesCanBeEnded) {
  constexpr size_t kItems = size_t{1} << 20;
  const Value flat = Value::list(ValueList(kItems, Value::integer(7)));
  const Value empties = Value::list(ValueList(kItems, Value::list({})));
  const Value nested = Value::list({Value::list({flat})});
  const PropertyValue stored = value_to_property(flat);
  const std::string text(size_t{8} << 20, 'a');
  const std::function<void()> calls[] = {
      [&] { polled_copy(flat); },
      [&] { polled_copy(empties); },
      [&] { polled_copy(nested); },
      [&] { value_from_property(stored); },
      [&] { check_storable_nesting(stored); },
      [&] {
        persistence::JsonWriter w(persistence::JsonLayout::Compact);
        persistence::write_property_value(w, stored);
      },
      [&] {
        std::string out;
        persistence::append_json_string(out, text);
      },
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    end_after = checks + 1;
    EXPECT_THROW(calls[i](), Interrupted) << i;
  }
}

// A text past a megabyte that must grow is copied to its new place in pieces with polls between
// them: an interrupt ends the call that grows it, though the call writes a few bytes and polls
// nothing else. Each kind of call makes its room before it writes.
TEST_F(Interrupts, GrowingALargeJsonTextCanBeEnded) {
  using persistence::JsonLayout;
  using persistence::JsonWriter;
  using persistence::kJsonRoom;
  struct Case {
    const char* name;
    JsonLayout layout;
    bool in_object;
    size_t left_free;  // bytes left free in the full buffer
    std::function<void(JsonWriter&)> call;
  };
  const std::string controls(1000, '\x01');
  const Case cases[] = {
      {"int", JsonLayout::Compact, false, 0, [](JsonWriter& w) { w.write_int(1); }},
      {"string", JsonLayout::Compact, false, 0, [](JsonWriter& w) { w.write_string("x"); }},
      {"object", JsonLayout::Compact, false, 0, [](JsonWriter& w) { w.begin_object(); }},
      {"close", JsonLayout::Compact, false, 0, [](JsonWriter& w) { w.end_array(); }},
      {"key", JsonLayout::Compact, true, 0, [](JsonWriter& w) { w.key("k"); }},
      // Escapes that outgrow the room made for the string's bytes.
      {"escapes", JsonLayout::Compact, false, controls.size() + 2 + kJsonRoom,
       [&](JsonWriter& w) { persistence::append_json_string(w.buffer(), controls); }},
      // An indentation longer than the room every call makes.
      {"indentation", JsonLayout::Pretty, false, kJsonRoom,
       [](JsonWriter& w) {
         w.set_base_level(100);
         w.write_int(1);
       }},
  };
  for (const Case& c : cases) {
    JsonWriter w(c.layout);
    if (c.in_object) {
      w.begin_object();
    } else {
      w.begin_array();
    }
    std::string& text = w.buffer();
    text.reserve(size_t{16} << 20);
    text.resize(text.capacity() - c.left_free, ' ');
    end_after = checks + 1;
    EXPECT_THROW(c.call(w), Interrupted) << c.name;
    end_after = 0;
  }
}

// A query's own copies of a long parameter (into a row, an operand of `+`, the stored property
// and the node read back after it) poll: an interrupt after the parameter is given ends the query
// and undoes it, though its rows and clauses poll too seldom to notice.
TEST_F(Interrupts, QueriesCopyingALongParameterCanBeEnded) {
  const char* const queries[] = {
      "CREATE (:New) WITH $p AS l RETURN 1 AS one",
      "CREATE (:New) RETURN size($p + $p) AS s",
      "CREATE (:New) RETURN size([$p]) AS s",
      "MATCH (n:Old {k: 1}) SET n.p = $p",
  };
  ValueMap params;
  params.insert_or_assign("p", Value::list(ValueList(size_t{1} << 20, Value::integer(7))));
  for (const char* query : queries) {
    PropertyGraph g;
    ASSERT_TRUE(execute_with_params(g, "UNWIND range(1, 5) AS k CREATE (:Old {k: k})", {}).ok());
    const std::string before = state(g);
    poll_interrupt(std::numeric_limits<int32_t>::max());  // a full count of steps before a check
    end_after = checks + 1;
    EXPECT_THROW(execute_with_params(g, query, params), Interrupted) << query;
    end_after = 0;
    EXPECT_EQ(state(g), before) << query;
  }
}

TEST_F(Interrupts, SortInPiecesMatchesStableSort) {
  constexpr size_t kRun = size_t{1} << 17;
  std::mt19937 random(7);
  for (size_t n : {size_t{0}, size_t{1}, size_t{1000}, kRun - 1, kRun, kRun + 1, 2 * kRun + 3,
                   3 * kRun + 17}) {
    std::vector<std::pair<int, size_t>> items(n);
    for (size_t i = 0; i < n; ++i) items[i] = {int(random() % 500), i};
    auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
    auto expected = items;
    std::stable_sort(expected.begin(), expected.end(), by_key);
    interruptible_stable_sort(items.begin(), items.end(), by_key);
    EXPECT_EQ(items, expected) << n;
  }
}

// A merge of two runs in pieces of any size gives the one merge: every split falls where the
// merge would pass, ties taken from the first run (keys with many ties, runs of unequal length).
TEST_F(Interrupts, MergeInPiecesMatchesMerge) {
  std::mt19937 random(11);
  auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
  for (size_t n : {size_t{1}, size_t{2}, size_t{37}, size_t{1000}}) {
    for (std::ptrdiff_t width : {std::ptrdiff_t{1}, std::ptrdiff_t{5}, std::ptrdiff_t{64}}) {
      std::vector<std::pair<int, size_t>> items(n);
      for (size_t i = 0; i < n; ++i) items[i] = {int(random() % 7), i};
      for (size_t at = 0; at < n; at += static_cast<size_t>(width)) {
        std::stable_sort(items.begin() + at, items.begin() + std::min(n, at + width), by_key);
      }
      std::vector<std::pair<int, size_t>> expected(n);
      for (size_t at = 0; at < n; at += 2 * static_cast<size_t>(width)) {
        const size_t middle = std::min(n, at + width), end = std::min(n, at + 2 * width);
        std::merge(items.begin() + at, items.begin() + middle, items.begin() + middle,
                   items.begin() + end, expected.begin() + at, by_key);
      }
      for (std::ptrdiff_t piece : {1, 3, 64, 5000}) {
        std::vector<std::pair<int, size_t>> merged(n);
        interruptible_sort_detail::merge_pass(items.begin(), static_cast<std::ptrdiff_t>(n), width,
                                              merged.begin(), by_key, piece);
        EXPECT_EQ(merged, expected) << n << " " << width << " " << piece;
      }
    }
  }
}

// Arrays made in blocks hold what one resize makes, and an interrupt ends the making.
TEST_F(Interrupts, ArraysMadeInBlocks) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{300001}}) {
    EXPECT_EQ(interruptible_vector<uint32_t>(n, 7u), std::vector<uint32_t>(n, 7u)) << n;
  }
  std::vector<double> v{1.0, 2.0};
  interruptible_resize(v, 100000, 3.0);
  std::vector<double> expected(100000, 3.0);
  expected[0] = 1.0;
  expected[1] = 2.0;
  EXPECT_EQ(v, expected);
  interruptible_resize(v, 1);
  EXPECT_EQ(v, std::vector<double>{1.0});
  end_after = 1;
  EXPECT_THROW(interruptible_vector<uint64_t>(size_t{1} << 24, 0), Interrupted);
}

// Refilling in blocks sets every item, a blocked loop visits every index once and in order, across
// block ends and from any start; both can be ended.
TEST_F(Interrupts, FillsAndLoopsInBlocks) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{32767}, size_t{32768}, size_t{100001}}) {
    std::vector<uint64_t> v(n, 5);
    interruptible_fill<uint64_t>(v, 9);
    EXPECT_EQ(v, std::vector<uint64_t>(n, 9)) << n;
  }
  for (auto [begin, end] : {std::pair<uint64_t, uint64_t>{0, 0},
                            {3, 4},
                            {0, 255},
                            {0, 256},
                            {1, 258},
                            {100, 1000},
                            {7, 7}}) {
    std::vector<uint64_t> visited;
    StridedPoll poll;
    polled_for(
        begin, end, poll, [&](uint64_t i) { visited.push_back(i); }, 3);
    std::vector<uint64_t> expected;
    for (uint64_t i = begin; i < end; ++i) expected.push_back(i);
    EXPECT_EQ(visited, expected) << begin << " " << end;
  }
  end_after = 1;
  std::vector<uint64_t> big(size_t{1} << 24, 0);
  EXPECT_THROW(interruptible_fill<uint64_t>(big, 1), Interrupted);
  StridedPoll poll;
  EXPECT_THROW(polled_for(0, size_t{1} << 30, poll, [](uint64_t) {}), Interrupted);
}

// Dropping repeats in pieces keeps what std::unique keeps: runs of equal items across piece ends,
// a test of equality other than ==, items that own memory (so a move onto itself would show).
TEST_F(Interrupts, UniqueInPiecesMatchesUnique) {
  constexpr size_t kPiece = size_t{1} << 16;
  std::mt19937 random(5);
  auto same_key = [](const auto& a, const auto& b) { return a.first == b.first; };
  for (size_t n :
       {size_t{0}, size_t{1}, size_t{2}, kPiece, kPiece + 1, kPiece + 2, 3 * kPiece + 5}) {
    for (int spread : {1, 3, 1000000}) {
      std::vector<std::pair<int, std::string>> items(n);
      int key = 0;
      for (size_t i = 0; i < n; ++i) {
        if (random() % spread == 0) ++key;
        items[i] = {key, std::to_string(random())};
      }
      auto expected = items;
      expected.erase(std::unique(expected.begin(), expected.end(), same_key), expected.end());
      auto kept = items;
      kept.erase(interruptible_unique(kept.begin(), kept.end(), same_key), kept.end());
      EXPECT_EQ(kept, expected) << n << " " << spread;
      auto whole = items;
      whole.erase(interruptible_unique(whole.begin(), whole.end()), whole.end());
      EXPECT_EQ(whole, items) << n << " " << spread;  // the texts differ: nothing equal
    }
  }
  std::vector<int> many(size_t{1} << 22, 1);
  end_after = 1;
  EXPECT_THROW(interruptible_unique(many.begin(), many.end()), Interrupted);
}

// A sort polls as it goes, so an interrupt ends it.
TEST_F(Interrupts, SortInPiecesCanBeEnded) {
  std::vector<int> items(size_t{1} << 20);
  std::mt19937 random(3);
  for (int& x : items) x = int(random());
  end_after = 1;
  EXPECT_THROW(interruptible_stable_sort(items.begin(), items.end(), std::less<>()), Interrupted);
}

// The strided poll counts units: light steps poll rarely, a heavy one at once.
TEST_F(Interrupts, StridedPollWeighsItsSteps) {
  end_after = 1;
  StridedPoll light;
  EXPECT_NO_THROW(for (int i = 0; i < 200; ++i) light());
  StridedPoll heavy;
  EXPECT_THROW(
      {
        for (int i = 0; i < 2000; ++i) heavy(1u << 20);
      },
      Interrupted);
}

}  // namespace
}  // namespace zub
