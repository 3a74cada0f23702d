// The slot container and its helpers: the ordered slot set and the id-to-slot maps.
#include "graph/storage/stable_graph.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "graph/storage/id_index.h"
#include "graph/storage/id_map.h"
#include "graph/storage/slot_id_index.h"
#include "graph/storage/slot_set.h"

namespace zub::storage {
namespace {

std::vector<uint32_t> Walk(const SlotSet& s) {
  return std::vector<uint32_t>(s.begin(), s.end());
}

// ---- SlotSet -------------------------------------------------------------------------------

struct SlotSetCase {
  std::string name;
  std::vector<int64_t> ops;  // >= 0 inserts the slot, < 0 erases slot (-op - 1)
  std::vector<uint32_t> expected;
};

class SlotSetTest : public testing::TestWithParam<SlotSetCase> {};

TEST_P(SlotSetTest, WalksMembersInAscendingOrder) {
  SlotSet s;
  for (int64_t op : GetParam().ops) {
    if (op >= 0)
      s.insert(static_cast<uint32_t>(op));
    else
      s.erase(static_cast<uint32_t>(-op - 1));
  }
  EXPECT_EQ(Walk(s), GetParam().expected);
  EXPECT_EQ(s.size(), GetParam().expected.size());
  for (uint32_t v : GetParam().expected) EXPECT_TRUE(s.contains(v)) << v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlotSetTest,
    testing::Values(
        SlotSetCase{"Empty", {}, {}}, SlotSetCase{"OutOfOrderInserts", {7, 3, 5, 0}, {0, 3, 5, 7}},
        SlotSetCase{"PageEdges", {1024, 511, 512, 0, 1023}, {0, 511, 512, 1023, 1024}},
        SlotSetCase{"RepeatedInsertCountsOnce", {4, 4, 4}, {4}},
        SlotSetCase{"EraseAbsentIsNoop", {4, -6, -100001}, {4}},
        // Emptying a middle page must not disturb the pages around it.
        SlotSetCase{"EmptiedMiddlePage", {1, 600, 1300, -601}, {1, 1300}},
        SlotSetCase{"ReinsertAfterErase", {9, -10, 9}, {9}},
        SlotSetCase{"HighestSlots", {4294967293u, 0, 4294967292u}, {0, 4294967292u, 4294967293u}}),
    [](const auto& info) { return info.param.name; });

TEST(SlotSetRandom, AgreesWithOrderedSet) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<uint32_t> slot(0, 5000);
  SlotSet s;
  std::set<uint32_t> ref;
  for (int i = 0; i < 20000; ++i) {
    uint32_t v = slot(rng);
    if (rng() % 3 == 0) {
      EXPECT_EQ(s.erase(v), ref.erase(v) == 1);
    } else {
      EXPECT_EQ(s.insert(v), ref.insert(v).second);
    }
  }
  EXPECT_EQ(Walk(s), std::vector<uint32_t>(ref.begin(), ref.end()));
  SlotSet copy = s;
  s.insert(5001);
  EXPECT_EQ(Walk(copy), std::vector<uint32_t>(ref.begin(), ref.end()));
}

// ---- IdMap ---------------------------------------------------------------------------------

TEST(IdMapRandom, AgreesWithHashMapUnderHeavyErasure) {
  // Ids on a stride collide on the low bits; erasing from the middle of probe runs exercises the
  // backward shift, which must never lose a later member of the run.
  std::mt19937_64 rng(7);
  IdMap m;
  std::unordered_map<uint64_t, uint32_t> ref;
  for (int i = 0; i < 50000; ++i) {
    uint64_t id = (rng() % 3000) * 1024 + (i % 2 ? 0 : UINT64_MAX - 4000);
    switch (rng() % 3) {
      case 0:
        EXPECT_EQ(m.erase(id), ref.erase(id) == 1);
        break;
      default: {
        uint32_t slot = static_cast<uint32_t>(rng() % 1000000);
        m.insert(id, slot);
        ref[id] = slot;
      }
    }
  }
  EXPECT_EQ(m.size(), ref.size());
  for (const auto& [id, slot] : ref) ASSERT_EQ(m.find(id), slot) << id;
  for (uint64_t probe = 0; probe < 3000; ++probe) {
    uint64_t id = probe * 1024 + 1;  // never inserted
    EXPECT_EQ(m.find(id), IdMap::kAbsent);
  }
}

TEST(IdMap, IdZeroAndMaximumAreOrdinaryKeys) {
  IdMap m;
  m.insert(0, 5);
  m.insert(UINT64_MAX, 6);
  EXPECT_EQ(m.find(0), 5u);
  EXPECT_EQ(m.find(UINT64_MAX), 6u);
  EXPECT_TRUE(m.erase(0));
  EXPECT_FALSE(m.contains(0));
  EXPECT_EQ(m.find(UINT64_MAX), 6u);
}

// ---- IdIndex -------------------------------------------------------------------------------

// Counter-like ids with deletions, ids restored far away, and whole pages emptied and refilled;
// the counter starting at 1, far from 0 (an index that only sees recent ids) and very far.
class IdIndexRandomTest : public testing::TestWithParam<uint64_t> {};

TEST_P(IdIndexRandomTest, AgreesWithHashMap) {
  const uint64_t first = GetParam();
  std::mt19937_64 rng(11);
  IdIndex m;
  std::unordered_map<uint64_t, uint32_t> ref;
  uint64_t next = first;
  std::vector<uint64_t> ids;
  for (int i = 0; i < 60000; ++i) {
    const unsigned op = rng() % 10;
    if (op < 5 || ids.empty()) {
      uint64_t id = next++;
      if (op == 0 && rng() % 50 == 0) {
        switch (rng() % 3) {
          case 0: id = UINT64_MAX - rng() % 100; break;
          case 1: id = next + (1u << 24); break;
          default: id = next - std::min<uint64_t>(next - 1, 1 + rng() % 3000000); break;  // older
        }
      }
      if (ref.count(id)) continue;
      const uint32_t slot = static_cast<uint32_t>(rng() % 1000000);
      m.insert(id, slot);
      ref[id] = slot;
      ids.push_back(id);
    } else {
      const size_t k = rng() % ids.size();
      const uint64_t id = ids[k];
      ids[k] = ids.back();
      ids.pop_back();
      EXPECT_EQ(m.erase(id), ref.erase(id) == 1);
      EXPECT_FALSE(m.erase(id));
    }
  }
  EXPECT_EQ(m.size(), ref.size());
  for (const auto& [id, slot] : ref) ASSERT_EQ(m.find(id), slot) << id;
  for (uint64_t id = first - std::min<uint64_t>(first, 3005000); id < next + 5000; ++id) {
    if (!ref.count(id)) {
      ASSERT_EQ(m.find(id), IdIndex::kAbsent) << id;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FirstIds, IdIndexRandomTest,
                         testing::Values(uint64_t{1}, uint64_t{5000000}, uint64_t{1} << 40));

// ---- SlotIdIndex ---------------------------------------------------------------------------

// A store's slots, most recently vacated reused first, against a plain id -> slot map: records
// created, deleted, put back under their old ids in whatever slot is free, and restored under ids
// far ahead; every id of the range must find exactly its record's slot, or nothing.
TEST(SlotIdIndexRandom, AgreesWithPlainMap) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937_64 rng(seed);
    SlotIdIndex index;
    std::map<uint64_t, uint32_t> ref;  // live id -> slot
    std::vector<uint64_t> holder;      // slot -> id, 0 when vacant
    std::vector<uint32_t> vacant;      // most recently vacated last
    std::vector<uint64_t> gone;        // deleted ids, to be put back
    uint64_t next = 1;
    auto file = [&](uint64_t id) {
      uint32_t s;
      if (!vacant.empty()) {
        s = vacant.back();
        vacant.pop_back();
      } else {
        s = static_cast<uint32_t>(holder.size());
        holder.push_back(0);
      }
      holder[s] = id;
      ref[id] = s;
      index.insert(id, s);
    };
    const int steps = 50 + static_cast<int>(rng() % 400);
    for (int step = 0; step < steps; ++step) {
      const unsigned op = rng() % 10;
      if (op < 4 || ref.empty()) {
        file(next++);
      } else if (op < 7) {
        auto it = std::next(ref.begin(), static_cast<std::ptrdiff_t>(rng() % ref.size()));
        const auto [id, s] = *it;
        index.erase(id, s);
        holder[s] = 0;
        vacant.push_back(s);
        gone.push_back(id);
        ref.erase(it);
      } else if (op < 9 && !gone.empty()) {
        const size_t k = rng() % gone.size();
        file(gone[k]);
        gone.erase(gone.begin() + static_cast<std::ptrdiff_t>(k));
      } else if (op == 9) {
        const uint64_t far = next + 1 + rng() % 50;
        file(far);
        next = far + 1;
      }
      const uint32_t bound = static_cast<uint32_t>(holder.size());
      auto live = [&](uint32_t s) { return holder[s] != 0; };
      for (uint64_t id = 0; id <= next + 1; ++id) {
        auto it = ref.find(id);
        ASSERT_EQ(index.find(id, bound, live), it == ref.end() ? SlotIdIndex::kAbsent : it->second)
            << "id " << id << " step " << step;
      }
    }
    uint64_t elsewhere = 0;
    for (const auto& [id, s] : ref) elsewhere += s != id - 1;
    EXPECT_EQ(index.displaced(), elsewhere);
  }
}

// ---- StableGraph ---------------------------------------------------------------------------

using G = StableGraph<std::string, std::string>;

std::vector<std::string> Out(const G& g, uint32_t n) {
  std::vector<std::string> r;
  for (const ListEntry& x : g.out_list(n)) r.push_back(g.edge(x.edge));
  return r;
}
std::vector<std::string> In(const G& g, uint32_t n) {
  std::vector<std::string> r;
  for (const ListEntry& x : g.in_list(n)) r.push_back(g.edge(x.edge));
  return r;
}

TEST(StableGraph, VacatedSlotsAreReusedMostRecentFirst) {
  G g;
  for (const char* v : {"a", "b", "c", "d"}) g.add_node(v);
  EXPECT_EQ(g.remove_node(1), "b");
  EXPECT_EQ(g.remove_node(3), "d");
  EXPECT_FALSE(g.has_node(1));
  EXPECT_EQ(g.next_node_slot(), 3u);
  EXPECT_EQ(g.add_node("e"), 3u);
  EXPECT_EQ(g.add_node("f"), 1u);
  EXPECT_EQ(g.add_node("g"), 4u);  // no vacant slot left: a new one at the end
  EXPECT_EQ(g.node_count(), 5u);
  EXPECT_EQ(g.node(1), "f");

  uint32_t r1 = g.add_edge(0, 2, "r1");
  g.add_edge(0, 2, "r2");
  g.remove_edge(r1);
  EXPECT_FALSE(g.has_edge(r1));
  EXPECT_EQ(g.add_edge(2, 0, "r3"), r1);
}

TEST(StableGraph, ListsRunNewestFirstAndHoldSelfLoopsTwice) {
  G g;
  uint32_t a = g.add_node("a"), b = g.add_node("b");
  g.add_edge(a, b, "r1");
  g.add_edge(a, b, "r2");
  g.add_edge(a, a, "loop");
  EXPECT_EQ(Out(g, a), (std::vector<std::string>{"loop", "r2", "r1"}));
  EXPECT_EQ(In(g, a), (std::vector<std::string>{"loop"}));
  EXPECT_EQ(In(g, b), (std::vector<std::string>{"r2", "r1"}));
}

TEST(StableGraph, CollectingHelpersListBothListsAndSkipVacantSlots) {
  G g;
  uint32_t a = g.add_node("a"), b = g.add_node("b"), c = g.add_node("c");
  uint32_t in = g.add_edge(b, a, "in");
  uint32_t out = g.add_edge(a, b, "out");
  uint32_t loop = g.add_edge(a, a, "loop");
  EXPECT_EQ(collect_incident_edges(g, a), (std::vector<uint32_t>{loop, out, loop, in}));
  g.remove_node(c);
  EXPECT_TRUE(collect_incident_edges(g, c).empty());

  SlotSet labelled;
  for (uint32_t s : {a, c, 77u, b}) labelled.insert(s);
  std::vector<std::string> names;
  for (const std::string* n : collect_labelled_nodes(labelled, g)) names.push_back(*n);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

// Removing the relationship at each position of a list and inserting it again after its old
// predecessor restores both lists exactly.
class StableGraphReinsertTest : public testing::TestWithParam<int> {};

TEST_P(StableGraphReinsertTest, PutsRelationshipBackInPlace) {
  G g;
  uint32_t a = g.add_node("a"), b = g.add_node("b"), c = g.add_node("c");
  std::vector<uint32_t> slots;
  // Interleave targets so the outgoing and incoming successors differ.
  for (int i = 0; i < 5; ++i) slots.push_back(g.add_edge(a, i % 2 ? b : c, fmt::format("r{}", i)));
  g.add_edge(a, a, "loop");
  const auto out_before = Out(g, a), in_b = In(g, b), in_c = In(g, c), in_a = In(g, a);

  uint32_t victim = slots[static_cast<size_t>(GetParam())];
  uint32_t start = g.edge_start(victim), end = g.edge_end(victim);
  uint32_t out_prev = g.prev_out(victim), in_prev = g.prev_in(victim);
  std::string value = g.remove_edge(victim);
  EXPECT_EQ(g.insert_edge(start, end, std::move(value), out_prev, in_prev), victim);

  EXPECT_EQ(Out(g, a), out_before);
  EXPECT_EQ(In(g, b), in_b);
  EXPECT_EQ(In(g, c), in_c);
  EXPECT_EQ(In(g, a), in_a);
}

INSTANTIATE_TEST_SUITE_P(EveryPosition, StableGraphReinsertTest, testing::Range(0, 5));

TEST(StableGraph, StaleNeighbourFallsBackToHead) {
  G g;
  uint32_t a = g.add_node("a"), b = g.add_node("b");
  uint32_t r1 = g.add_edge(a, b, "r1");
  g.remove_edge(r1);
  // The hint names the very slot being reused: it must not link the relationship to itself.
  uint32_t s = g.insert_edge(a, b, "x", r1, r1);
  EXPECT_EQ(s, r1);
  EXPECT_EQ(Out(g, a), (std::vector<std::string>{"x"}));
  EXPECT_EQ(In(g, b), (std::vector<std::string>{"x"}));
}

TEST(StableGraph, RemovingFromTheMiddleOfALongListKeepsTheRest) {
  G g;
  uint32_t hub = g.add_node("hub");
  std::vector<uint32_t> slots;
  for (int i = 0; i < 1000; ++i) {
    uint32_t leaf = g.add_node("leaf");
    slots.push_back(g.add_edge(leaf, hub, std::to_string(i)));
  }
  // Oldest first: each one sits at the back of the hub's incoming list.
  for (int i = 0; i < 1000; i += 2) g.remove_edge(slots[static_cast<size_t>(i)]);
  std::vector<std::string> expect;
  for (int i = 999; i >= 1; i -= 2) expect.push_back(std::to_string(i));
  EXPECT_EQ(In(g, hub), expect);
  EXPECT_EQ(g.edge_count(), 500u);
}

// Walking the relationship slots block by block visits exactly the live relationships, by
// ascending slot, with their ends and records: across block boundaries, after removals, after
// vacated slots are taken again and with the last block only partly opened.
TEST(StableGraph, EdgeSlotWalkVisitsLiveRelationshipsInSlotOrder) {
  std::mt19937 rng(20261213);
  for (int round = 0; round < 20; ++round) {
    G g;
    std::vector<uint32_t> nodes;
    for (int i = 0; i < 9; ++i) nodes.push_back(g.add_node(std::to_string(i)));
    std::vector<uint32_t> live;
    const int steps = 50 + static_cast<int>(rng() % 700);  // up to several slot blocks
    for (int step = 0; step < steps; ++step) {
      if (!live.empty() && rng() % 3 == 0) {
        const size_t at = rng() % live.size();
        g.remove_edge(live[at]);
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
      } else {
        live.push_back(g.add_edge(nodes[rng() % 9], nodes[rng() % 9], fmt::format("r{}", step)));
      }
    }
    // The reference: every slot below the bound, asked one by one.
    std::vector<std::string> expected;
    for (uint32_t e = 0; e < g.edge_bound(); ++e) {
      if (g.has_edge(e))
        expected.push_back(
            fmt::format("{}:{}>{}={}", e, g.edge_start(e), g.edge_end(e), g.edge(e)));
    }
    std::vector<std::string> walked;
    g.for_each_edge_slot([&](uint32_t e, uint32_t start, uint32_t end, const std::string& value) {
      walked.push_back(fmt::format("{}:{}>{}={}", e, start, end, value));
    });
    ASSERT_EQ(walked, expected) << "round " << round;
    ASSERT_EQ(walked.size(), live.size());
  }
}

}  // namespace
}  // namespace zub::storage
