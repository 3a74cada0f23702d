// shortestPath and allShortestPaths: the relationship pattern's types, direction, bounds and
// properties restrict the search; ties follow the store's newest-first order.
#include <random>

#include "matcher_test_support.h"

namespace zub::matcher_test {
namespace {

using Rows = std::vector<std::string>;

// s->a (r1), s->b (r2), a->t (r3), b->t (r4): two shortest paths from s to t.
class Diamond : public MatcherFixture {
 protected:
  Diamond() {
    s = named("s"), a = named("a"), b = named("b"), t = named("t");
    rel(s, a, "T", "r1");
    rel(s, b, "T", "r2");
    rel(a, t, "T", "r3");
    rel(b, t, "T", "r4");
  }
  NodeId s, a, b, t;
};

TEST_F(Diamond, ShortestAndAllShortest) {
  EXPECT_EQ(match("p = shortestPath((x {name: 's'})-[r*]->(y {name: 't'}))"),
            Rows{"p=s-r2-b-r4-t x=s r=[r2,r4] y=t"});
  EXPECT_EQ(match("p = allShortestPaths((x {name: 's'})-[*]->(y {name: 't'}))"),
            (Rows{"p=s-r2-b-r4-t x=s y=t", "p=s-r1-a-r3-t x=s y=t"}));
  // Without a path variable every path still gives a row.
  EXPECT_EQ(match("allShortestPaths((x {name: 's'})-[*]->(y {name: 't'}))"),
            (Rows{"x=s y=t", "x=s y=t"}));
}

TEST_F(Diamond, TypesDirectionAndBounds) {
  rel(s, t, "DIRECT", "r5");
  EXPECT_EQ(match("p = shortestPath((x {name: 's'})-[*]->(y {name: 't'}))", {}, false, {"p"}),
            Rows{"p=s-r5-t"});
  EXPECT_EQ(match("p = shortestPath((x {name: 's'})-[:T*]->(y {name: 't'}))", {}, false, {"p"}),
            Rows{"p=s-r2-b-r4-t"});
  EXPECT_EQ(match("p = shortestPath((x {name: 's'})-[:T*..1]->(y {name: 't'}))", {}, false, {"p"}),
            Rows{});
  // Below the lower bound the shortest walks of an admitted length are taken.
  EXPECT_EQ(match("p = shortestPath((x {name: 's'})-[*2..]->(y {name: 't'}))", {}, false, {"p"}),
            Rows{"p=s-r2-b-r4-t"});
  // Against the relationships: none; incoming from t: the walk back, nodes in pattern order.
  EXPECT_EQ(match("p = shortestPath((y {name: 't'})-[*]->(x {name: 's'}))", {}, false, {"p"}),
            Rows{});
  EXPECT_EQ(match("p = shortestPath((y {name: 't'})<-[*]-(x {name: 's'}))", {}, false, {"p"}),
            Rows{"p=t-r5-s"});
  EXPECT_EQ(match("p = shortestPath((y {name: 't'})<-[:T*]-(x {name: 's'}))", {}, false, {"p"}),
            Rows{"p=t-r4-b-r2-s"});
  EXPECT_EQ(match("p = shortestPath((y {name: 'a'})-[:T*]-(x {name: 'b'}))", {}, false, {"p"}),
            Rows{"p=a-r3-t-r4-b"});
  EXPECT_EQ(match("p = shortestPath((x {name: 's'})-[*3..5]->(y {name: 't'}))", {}, false, {"p"}),
            Rows{});
}

TEST_F(Diamond, RelationshipProperties) {
  rel(s, t, "T", "r5", props({{"w", PropertyValue::integer(2)}}));
  EXPECT_EQ(match("p = shortestPath((x {name: 's'})-[* {w: 2}]->(y {name: 't'}))", {}, false,
                  {"p"}),
            Rows{"p=s-r5-t"});
  EXPECT_EQ(match("p = shortestPath((x {name: 's'})-[* {w: 3}]->(y {name: 't'}))", {}, false,
                  {"p"}),
            Rows{});
}

// The same variable at both ends: only closed walks from a node to itself.
TEST_F(MatcherFixture, SameVariableAtBothEnds) {
  NodeId t1 = named("t1"), t2 = named("t2"), t3 = named("t3");
  named("alone");
  rel(t1, t2, "T", "e1");
  rel(t2, t3, "T", "e2");
  rel(t3, t1, "T", "e3");
  EXPECT_EQ(match("p = shortestPath((x)-[*]->(x))", {}, false, {"p"}),
            (Rows{"p=t1-e1-t2-e2-t3-e3-t1", "p=t2-e2-t3-e3-t1-e1-t2", "p=t3-e3-t1-e1-t2-e2-t3"}));
  EXPECT_EQ(match("p = allShortestPaths((x {name: 't1'})-[*]-(x))", {}, false, {"p"}),
            Rows{"p=t1-e1-t2-e2-t3-e3-t1"});
  EXPECT_EQ(match("p = shortestPath((x {name: 't1'})-[*0..]->(x))", {}, false, {"p"}),
            Rows{"p=t1"});
  // Distinct variables: a pair of one node has a path only through a closed walk.
  EXPECT_EQ(match("p = shortestPath((x {name: 'alone'})-[*]-(y {name: 'alone'}))", {}, false,
                  {"p"}),
            Rows{});
}

TEST_F(MatcherFixture, ShortestPathErrors) {
  named("n");
  EXPECT_EQ(match_error("p = shortestPath((a))"),
            "Path error: shortestPath requires at least one relationship");
  EXPECT_EQ(match_error("p = allShortestPaths((a))"),
            "Path error: shortestPath requires at least one relationship");
  EXPECT_EQ(match_error("p = shortestPath((a)-->(b)-->(c))"),
            "Path error: shortestPath requires exactly one relationship");
}

}  // namespace
}  // namespace zub::matcher_test

namespace zub::matcher_test {
namespace {

// One end candidate is searched by the store's search from both ends, many by one search from
// the start; on random graphs both give the same paths in the same order.
TEST(MatcherShortest, PairSearchAgreesWithOneSidedSearch) {
  struct Side : MatcherFixture {
    void TestBody() override {}
    using MatcherFixture::match;
    using MatcherFixture::named;
    using MatcherFixture::rel;
  };
  std::mt19937_64 rng(99);
  size_t rows = 0;  // the graphs must give the comparison something to compare
  for (int round = 0; round < 20; ++round) {
    Side g;
    const int n = 12;
    for (int i = 0; i < n; ++i) g.named(("v" + std::to_string(i)).c_str());
    for (int i = 0; i < 30; ++i) {
      const NodeId a = rng() % n + 1, b = rng() % n + 1;
      g.rel(a, b, rng() % 3 == 0 ? "U" : "T", ("e" + std::to_string(i)).c_str(),
            props({{"w", PropertyValue::integer(static_cast<int64_t>(rng() % 2))}}));
    }
    for (const char* shape : {"shortestPath((x {name: 'v0'})-[*]->(y%s))",
                              "allShortestPaths((x {name: 'v0'})-[*]-(y%s))",
                              "allShortestPaths((x {name: 'v0'})<-[:T*..3]-(y%s))",
                              "shortestPath((x {name: 'v0'})-[* {w: 1}]-(y%s))"}) {
      auto with_end = [&](const std::string& end) {
        std::string text = std::string("p = ") + shape;
        return text.replace(text.find("%s"), 2, end);
      };
      const std::string many = with_end("");
      const Rows all = g.match(many, {}, false, {"p", "y"});
      for (int target = 1; target < n; ++target) {
        const std::string name = "v" + std::to_string(target);
        const std::string one = with_end(" {name: '" + name + "'}");
        Rows expected;
        for (const std::string& row : all)
          if (row.size() > name.size() + 3 && row.substr(row.size() - name.size() - 3) == " y=" + name)
            expected.push_back(row);
        rows += expected.size();
        EXPECT_EQ(g.match(one, {}, false, {"p", "y"}), expected) << one << " round " << round;
      }
    }
  }
  EXPECT_GT(rows, 200u);
}

}  // namespace
}  // namespace zub::matcher_test
