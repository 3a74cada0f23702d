// The sinks a store's walk writes into: the appender leaves exactly the pushed relationships after
// what the vector held, however the walk's announced lengths compare with what it pushes, and the
// batcher hands them over in order and stops when asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "graph/storage/graph_reader.h"

namespace zub {
namespace {

// A walk as a store writes it: for each list, expect(announced) then push its relationships.
struct List {
  size_t announced;
  uint64_t pushed;
};

template <class Sink>
bool walk_lists(Sink& sink, const std::vector<List>& lists, uint64_t& next_id) {
  for (const List& list : lists) {
    sink.expect(list.announced);
    for (uint64_t k = 0; k < list.pushed; ++k) {
      const NodeId id = next_id++;
      if (!sink.push(RelationshipView{nullptr, id, id + 1000})) return false;
    }
  }
  return true;
}

struct AppendCase {
  const char* name;
  size_t held;      // views in the vector before the walk
  size_t reserved;  // its capacity before the walk (at least `held`)
  std::vector<List> lists;
};

TEST(RelationshipAppender, LeavesWhatWasHeldThenEveryPushInOrder) {
  const std::vector<AppendCase> cases = {
      {"empty vector, nothing walked", 0, 0, {}},
      {"empty vector, one list as announced", 0, 0, {{5, 5}}},
      {"held views, no spare room", 3, 3, {{4, 4}}},
      {"held views, spare room past the list", 2, 64, {{3, 3}}},
      {"two lists one after the other", 1, 1, {{2, 2}, {6, 6}}},
      {"a list pushing more than announced", 2, 2, {{1, 7}}},
      {"nothing announced", 0, 0, {{0, 9}}},
      {"a list pushing fewer than announced", 4, 4, {{10, 3}}},
      {"an announced list that pushes nothing", 3, 8, {{6, 0}}},
      {"short, long and empty lists", 1, 2, {{2, 2}, {100, 100}, {4, 0}, {0, 3}}},
  };
  for (const AppendCase& c : cases) {
    std::vector<RelationshipView> out;
    out.reserve(c.reserved);
    for (size_t i = 0; i < c.held; ++i) out.push_back(RelationshipView{nullptr, 0, 500 + i});
    uint64_t next_id = 1;
    {
      RelationshipAppender sink(out);
      EXPECT_TRUE(walk_lists(sink, c.lists, next_id)) << c.name;
    }
    const uint64_t pushed = next_id - 1;
    ASSERT_EQ(out.size(), c.held + pushed) << c.name;
    for (size_t i = 0; i < c.held; ++i) EXPECT_EQ(out[i].end, 500 + i) << c.name;
    for (uint64_t k = 0; k < pushed; ++k) {
      EXPECT_EQ(out[c.held + k].start, k + 1) << c.name;
      EXPECT_EQ(out[c.held + k].end, k + 1001) << c.name;
    }
  }
}

TEST(RelationshipAppender, AVisitorOfAVectorAppendsThroughIt) {
  std::vector<RelationshipView> out(2);
  const RelationshipBatchVisitor visit(out);
  uint64_t next_id = 1;
  EXPECT_TRUE(visit.run([&](auto& sink) { return walk_lists(sink, {{3, 3}, {0, 2}}, next_id); }));
  ASSERT_EQ(out.size(), 7u);
  for (uint64_t k = 0; k < 5; ++k) EXPECT_EQ(out[2 + k].start, k + 1);
}

TEST(RelationshipBatcher, HandsOverInOrderAndStopsWhenAsked) {
  struct Case {
    uint64_t pushed;
    uint64_t stop_after;  // the visitor asks to stop once it has seen this many (0: never)
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{64, 0}, Case{65, 0}, Case{200, 0},
                       Case{200, 64}, Case{200, 100}, Case{10, 5}}) {
    std::vector<NodeId> seen;
    auto take = [&](std::span<const RelationshipView> batch) {
      for (const RelationshipView& r : batch) seen.push_back(r.start);
      return c.stop_after == 0 || seen.size() < c.stop_after;
    };
    const RelationshipBatchVisitor visit(take);  // refers to `take`, which outlives it
    uint64_t next_id = 1;
    const bool finished = visit.run([&](auto& sink) {
      return walk_lists(sink, {{c.pushed, c.pushed}}, next_id);
    });
    const bool stops = c.stop_after != 0 && c.stop_after <= c.pushed;
    EXPECT_EQ(finished, !stops) << c.pushed << " " << c.stop_after;
    // A stop takes effect at the end of the batch in which it was asked for.
    const uint64_t expected =
        stops ? std::min<uint64_t>(c.pushed, (c.stop_after + 63) / 64 * 64) : c.pushed;
    ASSERT_EQ(seen.size(), expected) << c.pushed << " " << c.stop_after;
    for (uint64_t k = 0; k < expected; ++k) EXPECT_EQ(seen[k], k + 1);
  }
}

}  // namespace
}  // namespace zub
