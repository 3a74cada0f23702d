// Start nodes found through a property index are exactly those (in the same order) that a label
// walk finds, whatever the store went through: deletions that free slots, property changes,
// label changes, numbers stored as integers or floats.
#include <random>

#include "matcher_test_support.h"

namespace zub::matcher_test {
namespace {

using Rows = std::vector<std::string>;

TEST_F(MatcherFixture, IndexFindsFloatForInteger) {
  graph.create_index("P", "id");
  node({"P"}, props({{"id", PropertyValue::floating(30.0)}, {"name", str("float")}}));
  node({"P"}, props({{"id", PropertyValue::integer(30)}, {"name", str("int")}}));
  node({"P"}, props({{"id", PropertyValue::string("30")}, {"name", str("text")}}));
  EXPECT_EQ(match("(n:P {id: 30})"), (Rows{"n=float", "n=int"}));
  EXPECT_EQ(match("(n:P {id: 30.0})"), (Rows{"n=float", "n=int"}));
  EXPECT_EQ(match("(n:P {id: null})"), Rows{});
  parameters["x"] = Value::integer(30);
  EXPECT_EQ(match("(n:P {id: $x})"), (Rows{"n=float", "n=int"}));
}

// Two stores receive the same random changes; only one has an index on :P(id). Every pattern
// gives the same rows in the same order on both.
TEST(MatcherIndex, RandomisedAgreementWithLabelWalk) {
  struct Side : MatcherFixture {
    void TestBody() override {}
    using MatcherFixture::graph;
    using MatcherFixture::match;
    using MatcherFixture::parameters;
  };
  Side plain, indexed;
  indexed.graph.create_index("P", "id");
  std::mt19937_64 rng(12345);
  std::vector<NodeId> ids;
  auto random_value = [&]() -> PropertyValue {
    switch (rng() % 4) {
      case 0: return PropertyValue::integer(static_cast<int64_t>(rng() % 6));
      case 1: return PropertyValue::floating(static_cast<double>(rng() % 6));
      case 2: return PropertyValue::floating(static_cast<double>(rng() % 6) + 0.5);
      default: return PropertyValue::string(std::to_string(rng() % 6));
    }
  };
  for (int step = 0; step < 600; ++step) {
    const int op = static_cast<int>(rng() % 11);
    if (op == 10 && !ids.empty()) {
      const NodeId from = ids[rng() % ids.size()], to = ids[rng() % ids.size()];
      const RelationshipId a = plain.graph.create_relationship(from, to, "R", {});
      ASSERT_EQ(a, indexed.graph.create_relationship(from, to, "R", {}));
    } else if (op < 4 || ids.empty()) {
      std::vector<std::string> labels;
      if (rng() % 4 != 0) labels.push_back("P");
      if (rng() % 3 == 0) labels.push_back("Q");
      PropertyMap m;
      m.insert_or_assign("name", PropertyValue::string("n" + std::to_string(step)));
      if (rng() % 5 != 0) m.insert_or_assign("id", random_value());
      NodeId a = plain.graph.create_node(labels, m);
      NodeId b = indexed.graph.create_node(labels, m);
      ASSERT_EQ(a, b);
      ids.push_back(a);
    } else {
      const size_t pick = rng() % ids.size();
      const NodeId id = ids[pick];
      for (PropertyGraph* g : {&plain.graph, &indexed.graph}) {
        std::mt19937_64 same(step);  // both sides draw the same change
        switch (op) {
          case 4:
          case 5: {
            PropertyValue v = PropertyValue::integer(static_cast<int64_t>(same() % 6));
            g->set_node_property(id, "id", v);
            break;
          }
          case 6: g->remove_node_property(id, "id"); break;
          case 7: g->add_label(id, "P"); break;
          case 8: g->remove_label(id, "P"); break;
          default: g->detach_delete_node(id); break;
        }
      }
      if (op == 9) ids.erase(ids.begin() + static_cast<long>(pick));
    }
  }
  std::vector<std::string> patterns;
  for (const char* v : {"0", "1", "2.0", "2.5", "'3'", "null", "5"}) {
    patterns.push_back(std::string("(n:P {id: ") + v + "})");
    patterns.push_back(std::string("(n:P:Q {id: ") + v + "})");
    patterns.push_back(std::string("(n:Q:P {id: ") + v + "})");
  }
  size_t rows = 0;  // the graph must give the comparison something to compare
  for (int i = 0; i < 6; ++i) {
    plain.parameters["x"] = indexed.parameters["x"] = Value::integer(i);
    plain.parameters["m"] = indexed.parameters["m"] =
        Value::map(ValueMap{{"id", Value::floating(static_cast<double>(i))}});
    for (const char* p : {"(n:P {id: $x})", "(n:P $m)", "(n:P {id: $x})-[r]->(m)"}) {
      const Rows expected = plain.match(p);
      rows += expected.size();
      EXPECT_EQ(expected, indexed.match(p)) << p << " with " << i;
    }
  }
  for (const std::string& p : patterns) {
    const Rows expected = plain.match(p);
    rows += expected.size();
    EXPECT_EQ(expected, indexed.match(p)) << p;
  }
  // A computed value is not looked up: the label walk checks every node, and agrees.
  for (const char* v : {"0", "1", "2.0", "'3'"}) {
    const std::string looked_up = std::string("(n:P:Q {id: ") + v + "})";
    const std::string walked = std::string("(n:P:Q {id: [") + v + "][0]})";
    EXPECT_EQ(indexed.match(looked_up), indexed.match(walked)) << v;
  }
  EXPECT_GT(rows, 100u);
}

}  // namespace
}  // namespace zub::matcher_test
