// A node's relationship lists against a plain model: after random creations, deletions of
// relationships and of whole nodes, and undos of the latest changes, every node's outgoing and
// incoming relationships come in the model's order (newest first, an undone deletion back where
// it stood), and the list storage itself stays consistent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <variant>
#include <vector>

#include "graph/storage/property_graph.h"
#include "graph/storage/relationship_list.h"

namespace zub {
namespace {

// The model: each node's lists as plain vectors of relationship ids, newest first.
struct Model {
  struct Rel {
    NodeId start, end;
  };
  std::map<NodeId, std::vector<RelationshipId>> out, in;
  std::map<RelationshipId, Rel> rels;

  void add_node(NodeId n) {
    out[n];
    in[n];
  }
  void add_rel(RelationshipId r, NodeId a, NodeId b) {
    out[a].insert(out[a].begin(), r);
    in[b].insert(in[b].begin(), r);
    rels[r] = {a, b};
  }
  void remove_rel(RelationshipId r) {
    const Rel rel = rels.at(r);
    std::erase(out[rel.start], r);
    std::erase(in[rel.end], r);
    rels.erase(r);
  }
  void remove_node(NodeId n) {
    std::vector<RelationshipId> touching = out[n];
    touching.insert(touching.end(), in[n].begin(), in[n].end());
    for (RelationshipId r : touching)
      if (rels.count(r)) remove_rel(r);
    out.erase(n);
    in.erase(n);
  }
};

std::vector<RelationshipId> Ids(const std::vector<RelationshipView>& views) {
  std::vector<RelationshipId> ids;
  for (const RelationshipView& v : views) ids.push_back(v->id);
  return ids;
}

void ExpectSame(const PropertyGraph& g, const Model& m, int step) {
  ASSERT_EQ(g.relationship_total(), m.rels.size()) << "step " << step;
  for (const auto& [n, out] : m.out) {
    const std::vector<RelationshipId>& in = m.in.at(n);
    ASSERT_EQ(Ids(g.outgoing_relationships(n)), out) << "node " << n << " step " << step;
    ASSERT_EQ(Ids(g.incoming_relationships(n)), in) << "node " << n << " step " << step;
    ASSERT_EQ(g.relationship_count(n), out.size() + in.size()) << "node " << n;
    for (const RelationshipView& v : g.node_relationships(n)) {
      const Model::Rel& rel = m.rels.at(v->id);
      ASSERT_EQ(v.start, rel.start) << "relationship " << v->id;
      ASSERT_EQ(v.end, rel.end) << "relationship " << v->id;
    }
  }
}

// Seeds cover stores with a few hubs (many relationships on few nodes, long lists to take from
// the middle of) and sparse ones.
class RelationshipListsRandom : public testing::TestWithParam<int> {};

TEST_P(RelationshipListsRandom, FollowThePlainModelThroughChangesAndUndos) {
  std::mt19937 rng(static_cast<unsigned>(GetParam()) * 7919u + 11u);
  const size_t node_pool = GetParam() % 2 == 0 ? 4 : 40;
  PropertyGraph g;
  Model m;
  struct Created {
    bool node;
    uint64_t id;
  };
  using Undo = std::variant<RemovedRelationship, RemovedNode, Created>;
  // Each change with its undo and the model as it stood before it.
  std::vector<std::pair<Undo, Model>> undo;
  auto pick = [&](const auto& map) {
    auto it = map.begin();
    std::advance(it, static_cast<long>(rng() % map.size()));
    return it->first;
  };
  for (int step = 0; step < 3000; ++step) {
    const unsigned roll = rng() % 100;
    Model before = m;
    if (m.out.size() < node_pool || roll < 3) {
      const NodeId n = g.create_node({}, {});
      m.add_node(n);
      undo.emplace_back(Created{true, n}, std::move(before));
    } else if (roll < 55) {
      const NodeId a = pick(m.out), b = rng() % 10 == 0 ? a : pick(m.out);
      const RelationshipId r = g.create_relationship(a, b, "R", {});
      m.add_rel(r, a, b);
      undo.emplace_back(Created{false, r}, std::move(before));
    } else if (roll < 75 && !m.rels.empty()) {
      const RelationshipId r = pick(m.rels);
      undo.emplace_back(g.delete_relationship(r), std::move(before));
      m.remove_rel(r);
    } else if (roll < 78) {
      const NodeId n = pick(m.out);
      undo.emplace_back(g.detach_delete_node(n), std::move(before));
      m.remove_node(n);
    } else if (!undo.empty()) {
      // Undo a run of the latest changes, newest first.
      for (unsigned k = 1 + rng() % 4; k > 0 && !undo.empty(); --k) {
        auto [change, earlier] = std::move(undo.back());
        undo.pop_back();
        if (auto* r = std::get_if<RemovedRelationship>(&change)) {
          g.restore_removed_relationship(std::move(*r));
        } else if (auto* n = std::get_if<RemovedNode>(&change)) {
          g.restore_removed_node(std::move(*n));
        } else if (const Created c = std::get<Created>(change); c.node) {
          g.delete_node(c.id);
        } else {
          g.delete_relationship(c.id);
        }
        m = std::move(earlier);
      }
    }
    if (undo.size() > 200) undo.erase(undo.begin());
    ASSERT_NO_FATAL_FAILURE(ExpectSame(g, m, step));
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RelationshipListsRandom, testing::Range(0, 6));

// A hub's list grows and shrinks by thousands of entries: taking entries from its front, its
// back and its middle, and putting some back, keeps the others in order.
TEST(RelationshipList, TakesAndPutsBackAnywhereInALongList) {
  storage::ListPool pool;
  storage::RelationshipList list;
  std::vector<uint32_t> model;  // newest first
  for (uint32_t e = 0; e < 5000; ++e) {
    list.push_front({e, e + 1}, pool);
    model.insert(model.begin(), e);
  }
  std::mt19937 rng(5);
  for (int step = 0; step < 4900; ++step) {
    const auto at = static_cast<uint32_t>(rng() % model.size());
    ASSERT_EQ(list.find(model[at]), at);
    list.erase_at(at, pool);
    model.erase(model.begin() + at);
    if (step % 3 == 0) {
      const auto back = static_cast<uint32_t>(rng() % (model.size() + 1));
      list.insert_at(back, {90000u + static_cast<uint32_t>(step), 0}, pool);
      model.insert(model.begin() + back, 90000u + static_cast<uint32_t>(step));
    }
    ASSERT_EQ(list.size(), model.size());
  }
  std::vector<uint32_t> walked;
  for (const storage::ListEntry& x : list) walked.push_back(x.edge);
  EXPECT_EQ(walked, model);
  // The room shrank with the list.
  EXPECT_LE(list.capacity_bytes(), 4 * model.size() * sizeof(storage::ListEntry) + 64);
  EXPECT_EQ(list.find(4999999), list.size());
}

// Many lists growing an entry at a time in turn, so that their blocks interleave over several of
// the pool's chunks: each list keeps exactly its own entries, newest first, whatever road each
// growth took (a short list copied in line into a block at hand, a block cut from a new chunk, a
// longer list's copy, a heap block past the pool). Lengths differ from list to list, so lists stop
// in every class, odd and even.
TEST(RelationshipList, InterleavedGrowthKeepsEachListsEntries) {
  struct Case {
    uint32_t lists, longest;
  };
  for (const Case c : {Case{6000, 13}, Case{200, 80}, Case{5, 2000}}) {
    storage::ListPool pool;
    std::vector<storage::RelationshipList> lists(c.lists);
    auto length = [&](uint32_t l) { return c.longest - l % 7; };
    for (uint32_t e = 0; e < c.longest; ++e)
      for (uint32_t l = 0; l < c.lists; ++l)
        if (e < length(l)) lists[l].push_front({e * c.lists + l, l}, pool);
    for (uint32_t l = 0; l < c.lists; ++l) {
      ASSERT_EQ(lists[l].size(), length(l)) << "list " << l << " of " << c.lists;
      for (uint32_t i = 0; i < length(l); ++i) {
        ASSERT_EQ(lists[l][i].edge, (length(l) - 1 - i) * c.lists + l)
            << "list " << l << " of " << c.lists << ", entry " << i;
        ASSERT_EQ(lists[l][i].node, l);
      }
    }
  }
}

// Lists that grow through every pooled class and empty again, round after round: the blocks
// handed back serve the next round, so the pool holds no more after five rounds than after one.
TEST(RelationshipList, PoolReusesBlocksHandedBack) {
  storage::ListPool pool;
  std::vector<storage::RelationshipList> lists(300);
  size_t after_first = 0;
  for (int round = 0; round < 5; ++round) {
    for (uint32_t e = 0; e < 400; ++e)
      for (size_t l = 0; l < lists.size(); ++l)
        if (e < 100 + l) lists[l].push_front({e, 0}, pool);
    for (storage::RelationshipList& list : lists)
      while (!list.empty()) list.erase_at(0, pool);
    if (round == 0) after_first = pool.chunk_bytes();
  }
  EXPECT_GT(after_first, 0u);
  EXPECT_EQ(pool.chunk_bytes(), after_first);
}

// Bulk runs each reserve room for what they add before adding it. A hub that 1,000 runs of 1,000
// relationships reach in turn moves to a larger block a logarithmic number of times (each move
// copies the whole list), while a list's first fill takes only the room it asked for.
TEST(RelationshipList, RepeatedReservesIntoOneHubMoveItRarely) {
  storage::ListPool pool;
  storage::RelationshipList hub;
  constexpr uint32_t kRuns = 1000, kPerRun = 1000;
  size_t moves = 0;
  uint64_t copied = 0;
  for (uint32_t run = 0; run < kRuns; ++run) {
    const size_t before = hub.capacity_bytes();
    hub.reserve(uint64_t{hub.size()} + kPerRun, pool);
    if (hub.capacity_bytes() != before) {
      ++moves;
      copied += hub.size();
    }
    if (run == 0) {
      // Room for the first run alone, give or take the allocator's rounding.
      EXPECT_GE(hub.capacity_bytes(), kPerRun * sizeof(storage::ListEntry));
      EXPECT_LT(hub.capacity_bytes(), kPerRun * sizeof(storage::ListEntry) * 11 / 10);
    }
    for (uint32_t i = 0; i < kPerRun; ++i) {
      const size_t room = hub.capacity_bytes();
      hub.push_front({run * kPerRun + i, run}, pool);
      ASSERT_EQ(hub.capacity_bytes(), room) << "an entry of a reserved run grew the list";
    }
  }
  ASSERT_EQ(hub.size(), kRuns * kPerRun);
  // Growth by half from 1,000 entries to 1,000,000 takes about log1.5(1000) = 17 moves.
  EXPECT_LE(moves, 2 * std::ceil(std::log(double{kRuns}) / std::log(1.5)));
  // All moves together copy no more than a few times the final list.
  EXPECT_LE(copied, 3 * uint64_t{hub.size()});
  EXPECT_EQ(hub[0].edge, kRuns * kPerRun - 1);
  EXPECT_EQ(hub[hub.size() - 1].edge, 0u);
}

}  // namespace
}  // namespace zub
