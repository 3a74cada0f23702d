// Pattern matching on small graphs: start nodes, single hops, variable-length steps, paths,
// several path patterns, OPTIONAL and the errors of bad bindings.
#include "matcher_test_support.h"

namespace zub::matcher_test {
namespace {

using Rows = std::vector<std::string>;

// A(:Person {age: 30}), B(:Person:Admin {age: 30.0}), C(:City);
// r1 A-KNOWS->B, r2 B-KNOWS->C, r3 A-LIKES->C, r4 C-KNOWS->C (created in that order; the store
// lists a node's relationships newest first).
class SmallGraph : public MatcherFixture {
 protected:
  SmallGraph() {
    a = node({"Person"}, props({{"name", str("A")}, {"age", PropertyValue::integer(30)}}));
    b = node({"Person", "Admin"}, props({{"name", str("B")}, {"age", PropertyValue::floating(30.0)}}));
    c = node({"City"}, props({{"name", str("C")}}));
    r1 = rel(a, b, "KNOWS", "r1", props({{"since", PropertyValue::integer(2000)}}));
    r2 = rel(b, c, "KNOWS", "r2");
    r3 = rel(a, c, "LIKES", "r3");
    r4 = rel(c, c, "KNOWS", "r4");
  }
  NodeId a, b, c;
  RelationshipId r1, r2, r3, r4;
};

struct Case {
  const char* pattern;
  Rows expected;
};

class SmallGraphCases : public SmallGraph, public ::testing::WithParamInterface<Case> {};

// Patterns whose free variables come from the store alone.
TEST_P(SmallGraphCases, RowsInOrder) {
  EXPECT_EQ(match(GetParam().pattern), GetParam().expected) << GetParam().pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Matcher, SmallGraphCases,
    ::testing::Values(
        // Start candidates in store order; several labels must all be carried.
        Case{"(n)", {"n=A", "n=B", "n=C"}},
        Case{"(n:Person)", {"n=A", "n=B"}},
        Case{"(n:Person:Admin)", {"n=B"}},
        Case{"(n:Admin:Person)", {"n=B"}},
        Case{"(n:person)", {}},
        Case{"(n:Missing)", {}},
        // Property maps: 30 finds 30.0; null finds nothing; an empty map admits all.
        Case{"(n {age: 30})", {"n=A", "n=B"}},
        Case{"(n:Person {age: 30.0})", {"n=A", "n=B"}},
        Case{"(n {nick: null})", {}},
        Case{"(n {})", {"n=A", "n=B", "n=C"}},
        Case{"(n {age: 30, name: 'B'})", {"n=B"}},
        // Single hops follow each node's list; undirected lists a self-loop once.
        Case{"(x:City)-[r]-(y)", {"x=C r=r4 y=C", "x=C r=r3 y=A", "x=C r=r2 y=B"}},
        Case{"(x)-[r:KNOWS|LIKES]->(y)",
             {"x=A r=r3 y=C", "x=A r=r1 y=B", "x=B r=r2 y=C", "x=C r=r4 y=C"}},
        Case{"(x)-[r:knows]->(y)", {}},
        Case{"(x)<-[r:LIKES]-(y)", {"x=C r=r3 y=A"}},
        Case{"(x)-[r {since: 2000}]->(y)", {"x=A r=r1 y=B"}},
        Case{"(x)-[r {since: null}]->(y)", {}},
        // Uniqueness within a chain; a repeated name demands the same element.
        Case{"(x)-[r]->(y)-[r]->(z)", {}},
        Case{"(x)-[s]->(y)-[t]->(x)", {}},
        Case{"(x)-->(y)<--(x)", {}},
        Case{"(x:Person)-->(y)-->(z)", {"x=A y=C z=C", "x=A y=B z=C", "x=B y=C z=C"}},
        // Variable length: depth first, each list from its last entry, a path before its
        // extensions; r is always a list.
        Case{"(x {name: 'A'})-[r*1..2]->(y)",
             {"x=A r=[r1] y=B", "x=A r=[r1,r2] y=C", "x=A r=[r3] y=C", "x=A r=[r3,r4] y=C"}},
        Case{"(x {name: 'A'})-[r*1]->(y)", {"x=A r=[r1] y=B", "x=A r=[r3] y=C"}},
        Case{"(x {name: 'A'})-[r*0..1]->(y)",
             {"x=A r=[] y=A", "x=A r=[r1] y=B", "x=A r=[r3] y=C"}},
        Case{"(x {name: 'A'})-[r*0]->(y)", {"x=A r=[] y=A"}},
        Case{"(x {name: 'A'})-[r*3..1]->(y)", {}},
        Case{"(x {name: 'A'})-[r*]->(y:City)",
             {"x=A r=[r1,r2] y=C", "x=A r=[r1,r2,r4] y=C", "x=A r=[r3] y=C",
              "x=A r=[r3,r4] y=C"}},
        Case{"(x {name: 'A'})-[r:LIKES*]->(y)", {"x=A r=[r3] y=C"}},
        Case{"(x {name: 'A'})-[r* {since: 2000}]->(y)", {"x=A r=[r1] y=B"}},
        // An earlier hop's relationship is not walked again; the path keeps every hop.
        Case{"p = (x {name: 'B'})-[s]->(y)-[*1..2]-(z)",
             {"p=B-r2-C-r3-A x=B s=r2 y=C z=A", "p=B-r2-C-r3-A-r1-B x=B s=r2 y=C z=B",
              "p=B-r2-C-r4-C x=B s=r2 y=C z=C", "p=B-r2-C-r4-C-r3-A x=B s=r2 y=C z=A"}},
        // Paths: nodes in pattern order, whatever the directions.
        Case{"p = (x {name: 'B'})<-[:KNOWS]-(y)", {"p=B-r1-A x=B y=A"}},
        Case{"p = (x:Admin)", {"p=B x=B"}},
        Case{"p = (:Admin)-->()-->(z)", {"p=B-r2-C-r4-C z=C"}},
        Case{"p = (x {name: 'A'})-[*0..1]-(y)",
             {"p=A x=A y=A", "p=A-r1-B x=A y=B", "p=A-r3-C x=A y=C"}},
        // Several path patterns: in join order, rows of the second for each of the first.
        Case{"(x:Person), (y:City)", {"x=A y=C", "x=B y=C"}},
        Case{"(x:Person), (x:Admin)", {"x=B"}},
        Case{"(x:Person), (y:Missing), (z)", {}},
        Case{"(x)-[s]->(y), (y)-[t]->(z:City)",
             {"x=A s=r3 y=C t=r4 z=C", "x=A s=r1 y=B t=r2 z=C", "x=B s=r2 y=C t=r4 z=C",
              "x=C s=r4 y=C t=r4 z=C"}},
        Case{"(x)-[s:LIKES]->(), ()-[t:LIKES]->(y)", {"x=A s=r3 t=r3 y=C"}},
        // Names with two underscores are ordinary variables.
        Case{"(x)-[s:LIKES]->(__y), (__y)-[t]->(z)", {"x=A s=r3 __y=C t=r4 z=C"}},
        Case{"(__last_node__:Person), (__last_node__:Admin)", {"__last_node__=B"}}));

// Undirected closed walks are found once, not once per direction.
TEST_F(MatcherFixture, UndirectedCyclesCountOnce) {
  NodeId t1 = named("t1"), t2 = named("t2"), t3 = named("t3");
  rel(t1, t2, "T", "e1");
  rel(t2, t3, "T", "e2");
  rel(t3, t1, "T", "e3");
  EXPECT_EQ(match("(x)-[r*3]-(x)", {{"x", node_value(t1)}}), Rows{"r=[e3,e2,e1]"});
  EXPECT_EQ(match("(x)-[r*3]->(x)", {{"x", node_value(t1)}}), Rows{"r=[e1,e2,e3]"});
  EXPECT_EQ(match("(x)-[r*3]->(x)", {{"x", node_value(t2)}}), Rows{"r=[e2,e3,e1]"});
  // Two parallel relationships between two nodes: one closed walk of length 2.
  NodeId u = named("u"), v = named("v");
  rel(u, v, "P", "p1");
  rel(u, v, "P", "p2");
  EXPECT_EQ(match("(x)-[r*2]-(z)", {{"x", node_value(u)}}), Rows{"r=[p1,p2] z=u"});
}

// Unbounded steps end: a relationship is used once per path.
TEST_F(MatcherFixture, UnboundedStepOnDirectedCycle) {
  NodeId x = named("x"), y = named("y"), z = named("z");
  rel(x, y, "T", "e1");
  rel(y, z, "T", "e2");
  rel(z, x, "T", "e3");
  EXPECT_EQ(match("(s)-[r*]->(t)", {{"s", node_value(x)}}),
            (Rows{"r=[e1] t=y", "r=[e1,e2] t=z", "r=[e1,e2,e3] t=x"}));
}

// Bindings from the input row restrict the match; null matches nothing; a wrong kind is an error.
TEST_F(SmallGraph, InputBindings) {
  EXPECT_EQ(match("(x)-[r]->(y)", {{"x", node_value(a)}}), (Rows{"r=r3 y=C", "r=r1 y=B"}));
  EXPECT_EQ(match("(x)-[r]->(y)", {{"r", rel_value(r2)}}), (Rows{"x=B y=C"}));
  EXPECT_EQ(match("(x)-[r]->(y)", {{"y", node_value(c)}}),
            (Rows{"x=A r=r3", "x=B r=r2", "x=C r=r4"}));
  EXPECT_EQ(match("(x:City)", {{"x", node_value(a)}}), Rows{});
  EXPECT_EQ(match("(x)-[r]->(y)", {{"x", Value::null()}}), Rows{});
  EXPECT_EQ(match("(x)-[r]->(y)", {{"r", Value::null()}}), Rows{});
  EXPECT_EQ(match("(x)-[r]->(y)", {{"y", Value::null()}}), Rows{});
  EXPECT_EQ(match("(x)-[r*]->(y)", {{"r", Value::null()}}), Rows{});
  EXPECT_EQ(match_error("(x)-->(y)", {{"x", Value::integer(1)}}),
            "Type error: Pattern variable x must be bound to a node, got INTEGER");
  EXPECT_EQ(match_error("(x)-[r]->(y)", {{"r", Value::list({})}}),
            "Type error: Pattern variable r must be bound to a relationship, got LIST");
  EXPECT_EQ(match_error("(x)-[r*]->(y)", {{"r", Value::string("s")}}),
            "Type error: Pattern variable r must be bound to a list of relationships, got STRING");
}

// A relationship list bound to a variable-length step is walked, under the step's checks.
TEST_F(SmallGraph, BoundRelationshipListIsWalked) {
  const Value path = Value::list({rel_value(r1), rel_value(r2)});
  EXPECT_EQ(match("(x)-[r*]->(y)", {{"r", path}}), Rows{"x=A y=C"});
  EXPECT_EQ(match("(x)-[r*]-(y)", {{"r", path}}), Rows{"x=A y=C"});
  EXPECT_EQ(match("(x)<-[r*]-(y)", {{"r", path}}), Rows{});
  EXPECT_EQ(match("(x)-[r*..1]->(y)", {{"r", path}}), Rows{});
  EXPECT_EQ(match("(x)-[r:KNOWS*]->(y:City)", {{"r", path}}), Rows{"x=A y=C"});
  EXPECT_EQ(match("(x)-[r:LIKES*]->(y)", {{"r", path}}), Rows{});
  EXPECT_EQ(match("(x)-[r*]->(y:Person)", {{"r", path}}), Rows{});
  EXPECT_EQ(match("(x)-[r*0..]->(y)", {{"r", Value::list({})}}), (Rows{"x=A y=A", "x=B y=B", "x=C y=C"}));
  EXPECT_EQ(match("(x)-[r*]->(y)", {{"r", Value::list({rel_value(r1), rel_value(r1)})}}), Rows{});
}

// A variable-length step leaves the relationships of later named steps to them.
TEST_F(SmallGraph, LaterBoundRelationshipIsReserved) {
  EXPECT_EQ(match("(x {name: 'A'})-[*1..2]->(y)-[s]->(z)", {{"s", rel_value(r4)}}),
            (Rows{"x=A y=C z=C", "x=A y=C z=C"}));
}

// OPTIONAL: a path pattern that finds nothing by itself is left out; its new variables are null
// for the parts after it.
TEST_F(SmallGraph, OptionalLeavesOutEmptyParts) {
  EXPECT_EQ(match("(x:Person), (y:Missing)", {}, true), (Rows{"x=A y=null", "x=B y=null"}));
  EXPECT_EQ(match("(x:Person), (y:Missing)", {}, false), Rows{});
  EXPECT_EQ(match("(y:Missing)", {}, true), Rows{});
  EXPECT_EQ(match("(y:Missing), (z:Missing)", {}, true), Rows{});
  // Left out, the first part leaves x null: the second, naming x, finds nothing either.
  EXPECT_EQ(match("(x:Missing), (x)-[r:LIKES]->(y)", {}, true), Rows{});
  EXPECT_EQ(match("(x:Missing), (z)-[r:LIKES]->(y)", {}, true), (Rows{"x=null z=A r=r3 y=C"}));
  // Parts with rows that do not join give nothing (the caller then yields its null row).
  EXPECT_EQ(match("(x:City), (x)-[r:LIKES]->(y)", {}, true), Rows{});
}

// One matcher over the rows of a clause gives, row by row, what a fresh match of each row gives,
// also when the rows differ in what they bind, a row stopped its match early or raised an error.
TEST_F(SmallGraph, MatcherReusedAcrossRows) {
  struct Shape {
    const char* text;
    std::vector<const char*> inputs;
    bool optional;
  };
  const Value list = Value::list({rel_value(r1), rel_value(r2)});
  const std::vector<std::vector<Value>> rows = {
      {node_value(a), Value::null()}, {node_value(c), rel_value(r4)}, {Value::null(), Value::null()},
      {node_value(b), rel_value(r2)}, {node_value(a), rel_value(r4)}, {Value::integer(1), list}};
  for (const Shape& shape : {
           Shape{"(x)-[*1..2]->(y)-[s]->(z)", {"x", "s"}, false},
           Shape{"p = (x)-[r]-(y), (y)-[s]->(z)", {"x", "s"}, false},
           Shape{"(x)-[s*]->(y), (y:Missing), (x)-->(w)", {"x", "s"}, true},
           Shape{"p = shortestPath((x)-[*]->(y:City))", {"x", "s"}, false}}) {
    std::vector<std::string> inputs(shape.inputs.begin(), shape.inputs.end());
    PatternBinding binding(std::string(shape.optional ? "OPTIONAL MATCH " : "MATCH ") +
                               shape.text + " RETURN 1",
                           inputs);
    auto run = [&](auto&& match_row) {
      std::vector<std::string> out;
      for (const std::vector<Value>& values : rows) {
        Row row(binding.names.size());
        for (size_t i = 0; i < inputs.size(); ++i) row[binding.slots.at(inputs[i])] = values[i];
        size_t yielded = 0;
        try {
          match_row(row, [&](Row& matched) {
            std::string text;
            for (const Value& v : matched) text += show(v) + " ";
            out.push_back(text);
            return ++yielded < 3;  // some rows stop early
          });
        } catch (const Error& e) {
          out.push_back(e.what());
        }
        out.push_back("|");
      }
      return out;
    };
    PatternMatcher matcher(binding.pattern, context, shape.optional);
    const auto reused = run([&](const Row& row, const MatchCallback& f) { matcher.match(row, f); });
    const auto fresh = run([&](const Row& row, const MatchCallback& f) {
      match_pattern(binding.pattern, row, context, f, shape.optional);
    });
    EXPECT_EQ(reused, fresh) << shape.text;
    EXPECT_GT(fresh.size(), rows.size() + 2) << shape.text;  // some rows match
  }
}

TEST_F(SmallGraph, ParameterMaps) {
  parameters["props"] = Value::map(ValueMap{{"name", Value::string("B")}});
  parameters["empty"] = Value::map(ValueMap{});
  parameters["five"] = Value::integer(5);
  parameters["since"] = Value::map(ValueMap{{"since", Value::integer(2000)}});
  EXPECT_EQ(match("(n $props)"), Rows{"n=B"});
  EXPECT_EQ(match("(n:Person $props)"), Rows{"n=B"});
  EXPECT_EQ(match("(n $empty)"), (Rows{"n=A", "n=B", "n=C"}));
  EXPECT_EQ(match("(x)-[r $since]->(y)"), Rows{"x=A r=r1 y=B"});
  EXPECT_EQ(match("(x {name: 'A'})-[r* $since]->(y)"), Rows{"x=A r=[r1] y=B"});
  EXPECT_EQ(match_error("(n $missing)"), "Variable not found: parameter $missing");
  EXPECT_EQ(match_error("(n $five)"), "Type error: Property map $five must be a map, got INTEGER");
}

}  // namespace
}  // namespace zub::matcher_test
