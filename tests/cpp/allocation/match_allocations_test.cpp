// Heap allocations of MATCH queries, counted by a replaced operator new: a start node with many
// more relationships to visit must not cost more allocations than one with few (beyond the
// occasional growth of a reused buffer). A search that allocated once per visited relationship
// would show hundreds more.
//
// The allocation tests are a binary of their own: the replacement counts every allocation of
// the process, so it stays out of the other tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "counted_allocations.h"
#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"
#include "result/spare_rows.h"

namespace zub {
namespace {

// :P nodes with ids 0..kNodes-1. Start `small` (id 0) has 100 :T relationships, `large` (id 1)
// 1,000, `noisy` (id 2) the 100 of `small` plus 900 of type :U. Every node from id 10 on has
// two :T relationships onward, so longer patterns find more behind a larger start too.
// `rising` (id 3) has 200 :V relationships whose far nodes have from 1 up to 100 and back down
// to 1 :V relationships onward: whichever way a search visits them, it meets a longer list
// than ever before again and again.
constexpr int kNodes = 1100;
constexpr int64_t kSmall = 0, kLarge = 1, kNoisy = 2, kRising = 3;

std::unique_ptr<PropertyGraph> fixture(bool indexed) {
  auto g = std::make_unique<PropertyGraph>();
  if (indexed) g->create_index("P", "id");
  for (int i = 0; i < kNodes; ++i) {
    PropertyMap props;
    props.insert_or_assign("id", PropertyValue::integer(i));
    g->create_node({"P"}, std::move(props));
  }
  auto node = [](int64_t id) { return NodeId(id + 1); };  // ids are given in creation order
  for (int k = 0; k < 1000; ++k) {
    const int64_t far = 10 + k;
    if (k < 100) {
      g->create_relationship(node(kSmall), node(far), "T", {});
      g->create_relationship(node(kNoisy), node(far), "T", {});
    } else {
      g->create_relationship(node(kNoisy), node(far), "U", {});
    }
    g->create_relationship(node(kLarge), node(far), "T", {});
  }
  for (int64_t k = 10; k < kNodes; ++k) {
    g->create_relationship(node(k), node(10 + (k + 1 - 10) % (kNodes - 10)), "T", {});
    g->create_relationship(node(k), node(10 + (k + 2 - 10) % (kNodes - 10)), "T", {});
  }
  for (int64_t k = 0; k < 200; ++k) {
    const int64_t far = 10 + k;
    g->create_relationship(node(kRising), node(far), "V", {});
    const int64_t onward = std::min(k, 199 - k) + 1;
    for (int64_t j = 0; j < onward; ++j) {
      g->create_relationship(node(far), node(300 + (k + j) % 700), "V", {});
    }
  }
  return g;
}

struct Call {
  uint64_t allocations;
  size_t rows;
  int64_t first;  // the first column of the first row, when an integer
};

Call call(PropertyGraph& g, const std::string& text, int64_t x) {
  ValueMap params;
  params.insert_or_assign("x", Value::integer(x));
  const uint64_t before = test_support::allocations_so_far();
  QueryOutcome out = execute_with_params(g, text, std::move(params));
  const uint64_t allocations = test_support::allocations_so_far() - before;
  if (!out.ok()) {
    ADD_FAILURE() << text << ": " << out.error()->message();
    return {};
  }
  const auto& rows = out.result().rows;
  const Value* first = rows.empty() ? nullptr : &rows[0].value_at(0);
  return {allocations, rows.size(), first && first->is_int() ? first->as_int() : -1};
}

// Allowed difference between the two starts: a few buffers that a larger search grows (each
// doubles), never anything per relationship (the starts differ by 900 and more).
constexpr uint64_t kGrowth = 8;

struct Case {
  const char* name;
  const char* query;
  int64_t larger;  // the start with more to visit than kSmall
};

class MatchAllocations : public ::testing::TestWithParam<std::tuple<Case, bool>> {};

TEST_P(MatchAllocations, DoNotGrowWithTheRelationshipsVisited) {
  const auto& [c, indexed] = GetParam();
  auto g = fixture(indexed);
  // Caches filled by a first call (the bound statement, result columns) stay out of the count.
  call(*g, c.query, kSmall);
  call(*g, c.query, c.larger);
  const Call small = call(*g, c.query, kSmall);
  const Call larger = call(*g, c.query, c.larger);
  // Both searches did their work: a count (or the rows) tells the starts apart.
  if (c.larger == kLarge) {
    EXPECT_GT(larger.first, small.first) << c.query;
  } else {
    EXPECT_EQ(larger.rows, small.rows) << c.query;
    EXPECT_GT(small.rows, 0u) << c.query;
  }
  EXPECT_LE(larger.allocations, small.allocations + kGrowth)
      << c.query << ": " << small.allocations << " allocations from the small start, "
      << larger.allocations << " from the larger";
}

INSTANTIATE_TEST_SUITE_P(
    Counts, MatchAllocations,
    ::testing::Combine(
        ::testing::Values(
            Case{"OneHopCount", "MATCH (a:P {id: $x})-[:T]->(b) RETURN count(b)", kLarge},
            Case{"OneHopCountRelationship", "MATCH (a:P {id: $x})-[r:T]->(b) RETURN count(r)",
                 kLarge},
            Case{"TwoHopCountEnd", "MATCH (a:P {id: $x})-[:T]->()-[:T]->(c) RETURN count(c)",
                 kLarge},
            Case{"TwoHopCountMiddle", "MATCH (a:P {id: $x})-[:T]->(b)-[:T]->() RETURN count(b)",
                 kLarge},
            Case{"AnyTypeUpToThreeHops", "MATCH (a:P {id: $x})-[*1..3]->(b) RETURN count(b)",
                 kLarge},
            Case{"UpToThreeHopsCountAll", "MATCH (a:P {id: $x})-[:T*1..3]->(b) RETURN count(*)",
                 kLarge},
            Case{"StartFromEarlierMatch",
                 "MATCH (a:P {id: $x}) MATCH (a)-[:T]->(b) RETURN count(b)", kLarge},
            // Relationships of another type are visited and passed over: rows are made for
            // the matches alone.
            Case{"OneHopCountPassingOver", "MATCH (a:P {id: $x})-[:T]->(b) RETURN count(b)",
                 kNoisy},
            Case{"OneHopRows", "MATCH (a:P {id: $x})-[:T]->(b) RETURN b.id AS id", kNoisy},
            // Lists of every length up to 100 stacked on the search's candidates.
            Case{"VariableLengthOverRisingLists",
                 "MATCH (a:P {id: $x})-[:V*1..2]->(b) RETURN count(b)", kRising},
            Case{"OneHopRowsOfValues", "MATCH (a:P {id: $x})-[r:T]->(b) RETURN r, b", kNoisy},
            Case{"GroupedByProperty",
                 "MATCH (a:P {id: $x})-[:T]->(b) WITH b.id AS k, count(*) AS n RETURN k, n",
                 kNoisy}),
        ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "_Indexed" : "_Scanned");
    });

}  // namespace
}  // namespace zub

namespace zub {
namespace {

// A MATCH of lone nodes feeding a CREATE keeps each value the CREATE reads once, however many
// matches name it: a node matched by id is not read from the store for each match (a read cost
// several allocations a match). Creating the relationships costs the store and the change
// record allocations of their own, fewer than one per relationship.
TEST(MatchCreateAllocations, DoNotReadTheNodesOfEveryMatch) {
  const char* query = "MATCH (b:P), (a:P) WHERE b.id < $x AND a.id < 3 CREATE (a)-[:W]->(a)";
  constexpr int64_t kFew = 100, kMany = 1000;  // 300 and 3,000 matches
  for (const bool indexed : {false, true}) {
    auto g = fixture(indexed);
    call(*g, query, kFew);  // caches filled by a first call stay out of the count
    const Call few = call(*g, query, kFew);
    const Call many = call(*g, query, kMany);
    EXPECT_LE(many.allocations, few.allocations + 3 * (kMany - kFew))
        << (indexed ? "indexed" : "scanned") << ": " << few.allocations
        << " allocations for 300 matches, " << many.allocations << " for 3,000";
  }
}

}  // namespace
}  // namespace zub

namespace zub {
namespace {

// A query run again in a loop whose caller gives its result rows back (as the Python entry does)
// makes its rows, row lists and records from those buffers: its calls allocate nothing once the
// first ones have filled the caches (a start found through the index, a row or a count back).
TEST(RepeatedCallAllocations, NoneOnceTheRowsAreGivenBack) {
  const char* queries[] = {
      "MATCH (n:P {id: $x})-[:T]->(m) RETURN count(m) AS v",
      "MATCH (n:P {id: $x}) RETURN n.id AS v",
  };
  auto g = fixture(/*indexed=*/true);
  for (const char* query : queries) {
    ValueMap params;
    uint64_t allocations = 0;
    for (int i = 0; i < 12; ++i) {
      // Starts with relationships and without, and no start at all, in turn.
      params.insert_or_assign("x", Value::integer(i % 3 == 0 ? kSmall : i % 3 == 1 ? 20 : -1));
      const uint64_t before = test_support::allocations_so_far();
      QueryOutcome out = execute_with_params(*g, query, params);
      ASSERT_TRUE(out.ok()) << query << ": " << out.error()->message();
      SpareRows::of_this_thread().give(std::move(out.result().rows));
      if (i >= 3) allocations += test_support::allocations_so_far() - before;
    }
    EXPECT_EQ(allocations, 0u) << query;
  }
}

}  // namespace
}  // namespace zub
