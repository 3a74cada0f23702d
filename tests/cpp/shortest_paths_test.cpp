// Filtered shortest-path searches: the two-sided search must pick exactly the path of the plain
// one-sided breadth-first search, on random graphs in every direction and with every filter.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "graph/storage/property_graph.h"
#include "result/error.h"

namespace zub {
namespace {

// Renders a path as its ids, with each relationship between the nodes it joins: nodes {1, 2, 4}
// and relationships {1, 2} give "1 -1- 2 -2- 4". nodes.at(0) throws std::out_of_range on a path
// with no nodes.
std::string Text(const IdPath& p) {
  std::string out = std::to_string(p.nodes.at(0));
  for (size_t i = 0; i < p.relationships.size(); ++i)
    out += " -" + std::to_string(p.relationships[i]) + "- " + std::to_string(p.nodes.at(i + 1));
  return out;
}

// Keeps the order the search returned, so comparing these lists also checks the order of the
// paths.
std::vector<std::string> Texts(const std::vector<IdPath>& paths) {
  std::vector<std::string> out;
  for (const IdPath& p : paths) out.push_back(Text(p));
  return out;
}

// Reduces a record path to its ids so that both kinds of path compare as the same text.
std::string Text(const GraphPath& p) {
  IdPath ids;
  for (const GraphNode& n : p.nodes) ids.nodes.push_back(n.id);
  for (const GraphEdge& e : p.relationships) ids.relationships.push_back(e.id);
  return Text(ids);
}

// The plain search: breadth-first from the start, a node's relationships in the order the list
// reads give them (outgoing, then incoming), the first discovery fixing the predecessor.
std::string PlainSearch(const PropertyGraph& g, NodeId s, NodeId t, const PathFilter& f) {
  // A missing end gives "", the same text the tests use for an empty result.
  if (!g.get_node(s) || !g.get_node(t)) return "";
  // A zero-length path is the start alone. With min_length 1 the search goes on, and a path from s
  // to s must be a cycle back to s.
  if (s == t && f.min_length == 0) return std::to_string(s);
  // pred keeps the first step into each node. dist doubles as the visited set, and t is never put
  // in it.
  std::map<NodeId, std::pair<NodeId, RelationshipId>> pred;
  std::map<NodeId, uint64_t> dist{{s, 0}};
  std::deque<NodeId> queue{s};
  // The final step into t is kept apart from pred because t is never marked visited. This is what
  // lets s == t close a cycle back to the start.
  std::optional<std::pair<NodeId, RelationshipId>> last;
  while (!queue.empty() && !last) {
    const NodeId c = queue.front();
    queue.pop_front();
    // A node at distance d can only give paths of d + 1 relationships. The queue holds distances
    // in rising order, so the first node at the bound ends the whole search. With max_length 1,
    // only the start's own relationships are tried.
    if (f.max_length && dist[c] >= *f.max_length) break;
    // Outgoing relationships come first, then incoming. With both directions a self-loop appears
    // twice, once in each list.
    std::vector<std::pair<RelationshipView, NodeId>> steps;
    if (f.direction != PathDirection::Incoming)
      for (const RelationshipView& r : g.outgoing_relationships(c)) steps.emplace_back(r, r.end);
    if (f.direction != PathDirection::Outgoing)
      for (const RelationshipView& r : g.incoming_relationships(c)) steps.emplace_back(r, r.start);
    for (const auto& [r, n] : steps) {
      // A rejected relationship is skipped before the test for t, so it can never end a path.
      if (!f.accepts(*r)) continue;
      // t is checked before the visited test, so the first accepted relationship into t ends the
      // search even if t is the start.
      if (n == t) {
        last = std::make_pair(c, r->id);
        break;
      }
      // The first discovery wins, so a later relationship never replaces a node's predecessor.
      if (dist.count(n)) continue;
      dist[n] = dist[c] + 1;
      pred[n] = {c, r->id};
      queue.push_back(n);
    }
  }
  if (!last) return "";
  // The walk back starts at the last step and follows pred until a step leaves s. This ends
  // because every node in pred was reached from a node already in dist.
  std::vector<std::pair<NodeId, RelationshipId>> steps{*last};
  while (steps.back().first != s) steps.push_back(pred[steps.back().first]);
  std::string out = std::to_string(s);
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    // A step's target is the source of the step after it, and the final step leads to t. For steps
    // (s, r1) then (x, r2), this reads "s -r1- x -r2- t".
    const NodeId to = std::next(it) == steps.rend() ? t : std::next(it)->first;
    out += " -" + std::to_string(it->second) + "- " + std::to_string(to);
  }
  return out;
}

// A random multigraph with self-loops, two types and an optional weight, with some
// relationships deleted and created again so that slots are reused and chains are not in id order.
void RandomGraph(PropertyGraph& g, std::mt19937& rng, int nodes, int rels) {
  // Node ids are taken as 1 .. nodes below, so the graph must start empty.
  for (int i = 0; i < nodes; ++i) g.create_node({}, {});
  std::vector<RelationshipId> ids;
  auto add = [&] {
    PropertyMap props;
    // About two thirds of relationships get w, which is 0 or 1, so a property filter on w = 1 both
    // matches and rejects.
    if (rng() % 3) props.insert_or_assign("w", PropertyValue::integer(rng() % 2));
    // Both ends are drawn independently, which gives self-loops and parallel relationships.
    ids.push_back(g.create_relationship(rng() % nodes + 1, rng() % nodes + 1, rng() % 3 ? "R" : "S",
                                        std::move(props)));
  };
  for (int i = 0; i < rels; ++i) add();
  // An id drawn here may already have been deleted, hence the check. A replacement is added either
  // way, so the count can grow.
  for (int i = 0; i < rels / 4; ++i) {
    const size_t k = rng() % ids.size();
    if (g.get_relationship(ids[k])) g.delete_relationship(ids[k]);
    add();
  }
}

PathFilter RandomFilter(std::mt19937& rng) {
  PathFilter f;
  f.direction = static_cast<PathDirection>(rng() % 3);
  if (rng() % 3 == 0) f.types = {"R"};
  if (rng() % 4 == 0) f.properties.insert_or_assign("w", Value::integer(1));
  // max_length lies between 0 and 3, and min_length is 0 or 1.
  if (rng() % 4 == 0) f.max_length = rng() % 4;
  f.min_length = rng() % 2;
  return f;
}

TEST(ShortestPathsDifferential, TwoSidedSearchPicksThePlainSearchPath) {
  constexpr int kGraphs = 3000;
  std::mt19937 rng(424242);
  int found = 0;
  for (int graph = 0; graph < kGraphs; ++graph) {
    PropertyGraph g;
    // Each graph has 2 to 41 nodes and up to three times as many relationships before the
    // delete-and-recreate rounds.
    const int nodes = 2 + static_cast<int>(rng() % 40);
    RandomGraph(g, rng, nodes, static_cast<int>(rng() % (3 * nodes)));
    for (int pair = 0; pair < 8; ++pair) {
      // Pair 0 always asks from a node to itself, which tests the zero-length path or the cycle
      // case depending on min_length.
      const NodeId s = rng() % nodes + 1, t = pair == 0 ? s : rng() % nodes + 1;
      // The first two pairs use the default filter and the rest use random ones.
      const PathFilter f = pair < 2 ? PathFilter{} : RandomFilter(rng);
      const std::string plain = PlainSearch(g, s, t, f);
      std::vector<IdPath> one = g.shortest_paths(s, t, f, false);
      ASSERT_EQ(one.empty() ? "" : Text(one.at(0)), plain) << "graph " << graph << " pair " << pair;
      // With false, at most one path may come back.
      ASSERT_LE(one.size(), 1u);
      // The generic search every store inherits agrees too.
      std::vector<IdPath> generic = g.GraphBackend::shortest_paths(s, t, f, false);
      ASSERT_EQ(Texts(generic), Texts(one)) << "graph " << graph;
      // Every shortest path: the same length, each relationship allowed, the single one first.
      std::vector<IdPath> every = g.shortest_paths(s, t, f, true);
      ASSERT_EQ(every.empty(), one.empty());
      for (const IdPath& p : every) {
        // Every path in the full set must have the same number of relationships as the single
        // shortest one.
        ASSERT_EQ(p.relationships.size(), one.at(0).relationships.size());
        for (RelationshipId r : p.relationships)
          ASSERT_TRUE(f.accepts(*g.get_relationship(r)->edge));
      }
      if (!every.empty()) {
        EXPECT_EQ(Text(every[0]), Text(one[0]));
      }
      found += !one.empty();
    }
  }
  // Of 24,000 pairs, more than 3,000 must be reachable: more than one in eight.
  EXPECT_GT(found, kGraphs);  // the pairs are not mostly unreachable
}

// Unfiltered and directed, the searches are the store's own shortest_path and all_shortest_paths.
TEST(ShortestPathsDifferential, UnfilteredSearchesMatchThePlainOperations) {
  std::mt19937 rng(99);
  PathFilter plain;
  // The default filter asks for at least one relationship, whereas shortest_path from a node to
  // itself gives the node alone, so 0 is needed for the two to agree.
  plain.min_length = 0;
  for (int graph = 0; graph < 1000; ++graph) {
    PropertyGraph g;
    const int nodes = 2 + static_cast<int>(rng() % 25);
    RandomGraph(g, rng, nodes, static_cast<int>(rng() % (3 * nodes)));
    for (int pair = 0; pair < 4; ++pair) {
      const NodeId s = rng() % nodes + 1, t = rng() % nodes + 1;
      std::optional<GraphPath> one = g.shortest_path(s, t);
      std::vector<IdPath> two = g.shortest_paths(s, t, plain, false);
      ASSERT_EQ(one ? Text(*one) : "", two.empty() ? "" : Text(two[0]));
      std::vector<std::string> all;
      for (const GraphPath& p : g.all_shortest_paths(s, t)) all.push_back(Text(p));
      // Both the set of paths and their order must match.
      ASSERT_EQ(Texts(g.shortest_paths(s, t, plain, true)), all);
    }
  }
}

struct FilterCase {
  const char* name;
  PathFilter filter;
  // Each case's name becomes the test name through the generator given to the instantiation.
  std::vector<std::string> all;  // every shortest path from 1 to 4
};

// 1 -R{w:1}-> 2 -R-> 4, 1 -S-> 3 -S-> 4, 4 -R-> 1, and a self-loop on 1.
class ShortestPathsFilterTest : public testing::TestWithParam<FilterCase> {};

TEST_P(ShortestPathsFilterTest, HonoursTheFilter) {
  PropertyGraph g;
  for (int i = 0; i < 4; ++i) g.create_node({}, {});
  g.create_relationship(1, 2, "R", PropertyMap{{"w", PropertyValue::integer(1)}});
  // This w is the float 1.0, yet the filter on integer 1 still accepts it (see
  // PropertyEqualityTakesFloats).
  g.create_relationship(2, 4, "R", PropertyMap{{"w", PropertyValue::floating(1.0)}});
  g.create_relationship(1, 3, "S", {});
  g.create_relationship(3, 4, "S", {});
  g.create_relationship(4, 1, "R", {});
  // A type-L self-loop on 1 that is never part of a shortest path from 1 to 4.
  g.create_relationship(1, 1, "L", {});
  const PathFilter& f = GetParam().filter;
  EXPECT_EQ(Texts(g.shortest_paths(1, 4, f, true)), GetParam().all);
  std::vector<IdPath> one = g.shortest_paths(1, 4, f, false);
  EXPECT_EQ(Texts(one), GetParam().all.empty() ? std::vector<std::string>{}
                                               : std::vector<std::string>{GetParam().all[0]});
}

// min_length keeps its default, so every case asks for at least one relationship.
PathFilter Filter(std::vector<std::string> types, PathDirection dir,
                  std::optional<uint64_t> max = std::nullopt, ValueMap props = {}) {
  PathFilter f;
  f.types = std::move(types);
  f.direction = dir;
  f.max_length = max;
  f.properties = std::move(props);
  return f;
}

// Outgoing from 1, the S route (relationships 3, 4) comes before the R route (1, 2). Incoming or
// Both can walk relationship 5 (4 -> 1) backwards in one step. A max of 1 leaves no outgoing path
// at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortestPathsFilterTest,
    testing::Values(
        FilterCase{"AnyTypeOutgoing",
                   Filter({}, PathDirection::Outgoing),
                   {"1 -3- 3 -4- 4", "1 -1- 2 -2- 4"}},
        FilterCase{"OneType", Filter({"R"}, PathDirection::Outgoing), {"1 -1- 2 -2- 4"}},
        FilterCase{
            "PropertyEqualityTakesFloats",
            Filter({}, PathDirection::Outgoing, std::nullopt, ValueMap{{"w", Value::integer(1)}}),
            {"1 -1- 2 -2- 4"}},
        FilterCase{
            "NullPropertyMatchesNothing",
            Filter({}, PathDirection::Outgoing, std::nullopt, ValueMap{{"w", Value::null()}}),
            {}},
        FilterCase{"IncomingFollowsRelationshipsBackwards",
                   Filter({}, PathDirection::Incoming),
                   {"1 -5- 4"}},
        FilterCase{"BothTakesTheShortcut", Filter({}, PathDirection::Both), {"1 -5- 4"}},
        FilterCase{"TooShortABound", Filter({}, PathDirection::Outgoing, 1), {}},
        FilterCase{"ExactBound",
                   Filter({}, PathDirection::Outgoing, 2),
                   {"1 -3- 3 -4- 4", "1 -1- 2 -2- 4"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShortestPathsEdges, FromANodeToItself) {
  PropertyGraph g;
  for (int i = 0; i < 3; ++i) g.create_node({}, {});
  g.create_relationship(1, 2, "R", {});
  g.create_relationship(2, 3, "R", {});
  g.create_relationship(3, 1, "R", {});
  g.create_relationship(2, 2, "L", {});
  PathFilter zero;
  zero.min_length = 0;
  EXPECT_EQ(Texts(g.shortest_paths(1, 1, zero, true)), std::vector<std::string>{"1"});
  PathFilter cycle;  // at least one relationship: the way back round
  // The default filter needs one relationship, so 1 to itself is the three-step cycle.
  EXPECT_EQ(Texts(g.shortest_paths(1, 1, cycle, true)),
            std::vector<std::string>{"1 -1- 2 -2- 3 -3- 1"});
  // The self-loop 2 -> 2 is a cycle of one relationship and beats 2 -> 3 -> 1 -> 2.
  EXPECT_EQ(Texts(g.shortest_paths(2, 2, cycle, false)), std::vector<std::string>{"2 -4- 2"});
  EXPECT_TRUE(g.shortest_paths(1, 9, cycle, true).empty());
  PathFilter two;
  two.min_length = 2;
  // A min_length above 1 is refused with Error rather than answered.
  EXPECT_THROW(g.shortest_paths(1, 3, two, false), Error);
}

// A chain of 200,000 nodes: both searches run without recursion and find the one path.
TEST(ShortestPathsEdges, LongChain) {
  constexpr int kNodes = 200000;
  PropertyGraph g;
  for (int i = 0; i < kNodes; ++i) g.create_node({}, {});
  for (int i = 1; i < kNodes; ++i) g.create_relationship(NodeId(i), NodeId(i + 1), "N", {});
  for (bool all : {false, true}) {
    std::vector<IdPath> paths = g.shortest_paths(1, kNodes, PathFilter{}, all);
    ASSERT_EQ(paths.size(), 1u);
    // 200,000 nodes are joined by 199,999 relationships.
    EXPECT_EQ(paths[0].relationships.size(), size_t(kNodes - 1));
    EXPECT_EQ(paths[0].nodes.back(), NodeId(kNodes));
  }
}

}  // namespace
}  // namespace zub
