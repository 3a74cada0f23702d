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

// A node the property lookup gives is not tested again for what the lookup settled (the first
// label, the first property entry), and only where the lookup's equality is the pattern's: the
// rows are those of a pattern whose value is computed (never looked up, so every node is tested
// in full), with and without an index, at the edges of exact number comparison.
class LookupSettles : public MatcherFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(LookupSettles, AsMuchAsTheFullTest) {
  if (GetParam()) graph.create_index("P", "id");
  constexpr int64_t kTwo53 = int64_t(1) << 53;
  const std::vector<std::pair<std::string, PropertyValue>> held = {
      {"i53", PropertyValue::integer(kTwo53)},
      {"i53+1", PropertyValue::integer(kTwo53 + 1)},
      {"i-53-1", PropertyValue::integer(-kTwo53 - 1)},
      {"f53", PropertyValue::floating(9007199254740992.0)},
      {"f53+2", PropertyValue::floating(9007199254740994.0)},
      {"f-53", PropertyValue::floating(-9007199254740992.0)},
      {"i30", PropertyValue::integer(30)},
      {"f30", PropertyValue::floating(30.0)},
      {"s30", PropertyValue::string("30")},
      {"f-0", PropertyValue::floating(-0.0)},
      {"i0", PropertyValue::integer(0)},
      {"half", PropertyValue::floating(0.5)},
      {"big", PropertyValue::floating(1e300)},
      {"true", PropertyValue::boolean(true)},
      {"list", PropertyValue::list({PropertyValue::integer(30)})},
  };
  for (const auto& [name, value] : held) {
    for (const std::vector<std::string>& labels :
         {std::vector<std::string>{"P"}, {"P", "Q"}, {"Q", "P"}, {"Q"}}) {
      std::string tag = name;
      for (const std::string& l : labels) tag += ":" + l;
      node(labels, props({{"id", value}, {"name", PropertyValue::string(tag)}, {"k", str("a")}}));
      node(labels,
           props({{"id", value}, {"name", PropertyValue::string(tag + "/b")}, {"k", str("b")}}));
    }
  }
  const std::vector<std::string> probes = {"9007199254740992",
                                           "9007199254740993",
                                           "-9007199254740993",
                                           "9007199254740992.0",
                                           "9007199254740994.0",
                                           "-9007199254740992.0",
                                           "30",
                                           "30.0",
                                           "'30'",
                                           "0",
                                           "-0.0",
                                           "0.0",
                                           "0.5",
                                           "1.0e300",
                                           "true",
                                           "[30]"};
  size_t rows = 0;
  for (const std::string& v : probes) {
    for (const char* shape : {"(n:P {id: V})", "(n:P:Q {id: V})", "(n:Q:P {id: V, k: 'b'})",
                              "(n:P {id: V, k: 'a'})-[*0..0]->(m)"}) {
      std::string looked_up = shape, walked = shape;
      looked_up.replace(looked_up.find('V'), 1, v);
      walked.replace(walked.find('V'), 1, "[" + v + "][0]");
      const Rows expected = match(walked);
      rows += expected.size();
      EXPECT_EQ(match(looked_up), expected) << looked_up;
    }
  }
  // The same through parameters, and a parameter map whose first entry is looked up.
  const std::vector<std::pair<Value, std::string>> values = {
      {Value::integer(kTwo53 + 1), "9007199254740993"},
      {Value::floating(9007199254740992.0), "9007199254740992.0"},
      {Value::integer(30), "30"},
      {Value::floating(-0.0), "-0.0"},
      {Value::string("30"), "'30'"},
      {Value::boolean(true), "true"}};
  for (const auto& [x, text] : values) {
    parameters["x"] = x;
    parameters["m"] = Value::map(ValueMap{{"id", x}, {"k", Value::string("b")}});
    const Rows expected = match("(n:P {id: [" + text + "][0], k: 'b'})");
    rows += expected.size();
    EXPECT_EQ(match("(n:P $m)"), expected) << text;
    EXPECT_EQ(match("(n:P {id: $x})"), match("(n:P {id: [" + text + "][0]})")) << text;
  }
  EXPECT_GT(rows, 50u);
}

INSTANTIATE_TEST_SUITE_P(IndexedOrNot, LookupSettles, ::testing::Bool());

// A pattern's search is kept between runs, and with it where its lookup found the store's index:
// runs over other stores, and over a store whose indexes were made or dropped since, give the
// rows of a pattern laid out afresh.
TEST(MatcherIndex, KeptSearchFollowsTheStoreAndItsIndexes) {
  const std::string text = "MATCH (n:P {id: 1}) RETURN 1";
  PatternBinding kept(text, {});
  PropertyGraph a, b;
  for (int i = 0; i < 40; ++i) {
    a.create_node({"P"}, props({{"id", PropertyValue::integer(i % 4)},
                                {"name", PropertyValue::string("a" + std::to_string(i))}}));
    b.create_node({"P"}, props({{"id", PropertyValue::floating(i % 3)},
                                {"name", PropertyValue::string("b" + std::to_string(i))}}));
  }
  auto run = [&](PropertyGraph& g, const ast::Pattern& pattern) {
    QueryContext context(g, FunctionRegistry::builtin(), ProcedureRegistry::builtin());
    Row row(1);
    Rows out;
    match_pattern(pattern, row, context, [&](Row& m) {
      out.push_back(m[0].as_node().properties.find("name")->as_string());
      return true;
    });
    return out;
  };
  auto check = [&](PropertyGraph& g, const char* step) {
    const Rows expected = run(g, PatternBinding(text, {}).pattern);
    EXPECT_FALSE(expected.empty()) << step;
    EXPECT_EQ(run(g, kept.pattern), expected) << step;
  };
  check(a, "a without index");
  a.create_index("P", "id");
  check(a, "a indexed");
  check(b, "b without index, after a indexed");
  b.create_index("P", "id");
  check(b, "b indexed");
  check(a, "a again");
  a.drop_index("P", "id");
  a.create_node({"P"}, props({{"id", PropertyValue::integer(1)}, {"name", str("a-late")}}));
  check(a, "a after its index was dropped");
  a.create_unique_constraint("Q", "id");
  a.create_index("P", "id");
  a.set_node_property(1, "id", PropertyValue::floating(1.0));
  check(a, "a indexed again");
  check(b, "b last");
}

}  // namespace
}  // namespace zub::matcher_test
