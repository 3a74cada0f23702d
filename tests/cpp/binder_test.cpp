// The binder: slots of variables across clauses and scopes, pattern flags, projections, calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/builder/builder.h"
#include "executor/binder/binder.h"
#include "grammar/parser.h"

namespace zub {
namespace {

using ast::kNoSlot;

// Owns the built statements so the slots written during binding stay readable. query() assumes the
// first statement holds a Query, and std::get throws std::bad_variant_access if it does not;
// part() and clause() index without bounds checks, so a test may only ask for parts and clauses
// its text contains.
struct Bound {
  std::vector<ast::Statement> statements;
  ast::Query& query() { return std::get<ast::Query>(statements.front().node); }
  ast::SingleQuery& part(size_t i = 0) { return query().parts[i]; }
  ast::Clause& clause(size_t i) { return part().clauses[i]; }
};

// Parses the text, builds the syntax tree, then binds each statement in place against the builtin
// function registry. Slots, flags and resolved functions are written into the tree itself, which
// is why the whole Bound is returned.
Bound bind_text(const std::string& text) {
  Bound b{ast::build_script(grammar::parse(text))};
  for (auto& s : b.statements) bind_statement(s, FunctionRegistry::builtin());
  return b;
}

// Only WITH and RETURN carry a projection; any other clause kind makes std::get throw.
const ast::Projection& projection_of(ast::Clause& c) {
  if (auto* w = std::get_if<ast::WithClause>(&c.node)) return w->projection;
  return std::get<ast::ReturnClause>(c.node).projection;
}

// Descends through property targets and left operands until it meets a variable. For "a.x = 1" it
// goes from the BinaryOp to its left side "a.x", then to that access's target "a". A loop is used
// here rather than recursion.
const ast::Variable& variable_in(const ast::Expression& e) {
  const ast::Expression* cur = &e;
  for (;;) {
    if (auto* v = cur->get_if<ast::Variable>()) return *v;
    if (auto* p = cur->get_if<ast::PropertyAccess>()) {
      cur = p->target.get();
    } else if (auto* b = cur->get_if<ast::BinaryOp>()) {
      cur = b->left.get();
    } else {
      ADD_FAILURE() << "no variable";
      // Static so the reference returned on failure stays valid after the call.
      static ast::Variable none;
      return none;
    }
  }
}

// The pattern binds three new names, so each needs its own slot. The WHERE and the RETURN then
// reuse those same slots.
TEST(Binder, MatchVariablesGetDistinctSlotsAndLaterUsesShareThem) {
  Bound b = bind_text("MATCH (a)-[r]->(b) WHERE a.x = 1 RETURN a, r, b");
  auto& match = std::get<ast::MatchClause>(b.clause(0).node);
  const auto& chain = match.pattern.parts[0].element.chain();
  ast::Slot a = chain.start.slot, r = chain.chain[0].first.slot, bb = chain.chain[0].second.slot;
  EXPECT_NE(a, r);
  EXPECT_NE(a, bb);
  EXPECT_NE(r, bb);
  // Nothing is in scope before the MATCH, so the first node is not marked as bound.
  EXPECT_FALSE(chain.start.bound);
  EXPECT_EQ(variable_in(*match.where_clause).slot, a);
  const auto& items = projection_of(b.clause(1)).items.items;
  // Projecting a variable under its own name keeps its slot.
  EXPECT_EQ(items[0].slot, a);
  EXPECT_EQ(items[1].slot, r);
  EXPECT_EQ(items[2].slot, bb);
  // The frame must hold at least the three pattern slots.
  EXPECT_GE(b.part().frame_width, 3u);
}

// In the first MATCH, the second "a" reuses the first a's slot and is marked bound. The second
// MATCH's "b" refers to the b the first MATCH bound, while "c" is new.
TEST(Binder, RepeatedPatternVariableIsBoundAtItsSecondUse) {
  Bound b = bind_text("MATCH (a)-->(b)-->(a) MATCH (b)-->(c) RETURN c");
  const auto& first = std::get<ast::MatchClause>(b.clause(0).node).pattern.parts[0].element.chain();
  EXPECT_FALSE(first.start.bound);
  EXPECT_FALSE(first.chain[0].second.bound);
  EXPECT_TRUE(first.chain[1].second.bound);
  EXPECT_EQ(first.chain[1].second.slot, first.start.slot);
  const auto& second = std::get<ast::MatchClause>(b.clause(1).node).pattern.parts[0].element.chain();
  EXPECT_TRUE(second.start.bound);
  EXPECT_EQ(second.start.slot, first.chain[0].second.slot);
  EXPECT_FALSE(second.chain[0].second.bound);
}

// After WITH only x remains in scope. The stale "n" is left with kNoSlot rather than failing at
// bind time.
TEST(Binder, AfterWithOnlyProjectedNamesAreVisible) {
  Bound b = bind_text("MATCH (n) WITH n.x AS x WHERE x > 1 RETURN x, n");
  auto& with = std::get<ast::WithClause>(b.clause(1).node);
  ast::Slot x = with.projection.items.items[0].slot;
  EXPECT_EQ(variable_in(*with.where_clause).slot, x);
  const auto& items = projection_of(b.clause(2)).items.items;
  EXPECT_EQ(variable_in(items[0].expression).slot, x);
  EXPECT_EQ(variable_in(items[1].expression).slot, kNoSlot);  // "Variable not found: n"
}

// A WITH that does not aggregate lets its WHERE read the incoming n. Once count(*) groups the
// rows, n is gone and the WHERE gets kNoSlot.
TEST(Binder, WithWhereWithoutGroupingAlsoSeesTheInputNames) {
  Bound b = bind_text("MATCH (n) WITH n.name AS name WHERE n.age > 30 RETURN name");
  auto& match = std::get<ast::MatchClause>(b.clause(0).node);
  auto& with = std::get<ast::WithClause>(b.clause(1).node);
  EXPECT_EQ(variable_in(*with.where_clause).slot, match.pattern.parts[0].element.chain().start.slot);
  Bound g = bind_text("MATCH (n) WITH count(*) AS c WHERE n.age > 30 RETURN c");
  EXPECT_EQ(variable_in(*std::get<ast::WithClause>(g.clause(1).node).where_clause).slot, kNoSlot);
}

// Names shaped like internal ones, with double underscores, resolve like any other user name.
TEST(Binder, UserNamesWithUnderscoresAreOrdinary) {
  Bound b = bind_text("WITH 1 AS __sort_0__ MATCH (__last_node__) RETURN __sort_0__, __last_node__");
  auto& with = std::get<ast::WithClause>(b.clause(0).node);
  auto& match = std::get<ast::MatchClause>(b.clause(1).node);
  const auto& items = projection_of(b.clause(2)).items.items;
  EXPECT_EQ(items[0].slot, with.projection.items.items[0].slot);
  EXPECT_EQ(items[1].slot, match.pattern.parts[0].element.chain().start.slot);
}

// Each swapped alias gets a slot distinct from both input slots, so neither item writes where the
// other still reads.
TEST(Binder, AliasSwapGetsFreshSlots) {
  Bound b = bind_text("WITH 1 AS x, 2 AS y WITH x AS y, y AS x RETURN x, y");
  const auto& first = projection_of(b.clause(0)).items.items;
  const auto& swap = projection_of(b.clause(1)).items.items;
  EXPECT_NE(swap[0].slot, first[0].slot);
  EXPECT_NE(swap[0].slot, first[1].slot);
  EXPECT_NE(swap[1].slot, first[0].slot);
  EXPECT_NE(swap[1].slot, first[1].slot);
  const auto& ret = projection_of(b.clause(2)).items.items;
  EXPECT_EQ(ret[0].slot, swap[1].slot);  // x is the second item of the swap
  EXPECT_EQ(ret[1].slot, swap[0].slot);
}

// The star is replaced by explicit items in binding order: b was bound first, so it comes before
// a, and then the aliased s follows. The star flag is cleared.
TEST(Binder, StarExpandsToTheNamesInScopeInBindingOrder) {
  Bound b = bind_text("UNWIND [1] AS b UNWIND [2] AS a RETURN *, a + b AS s");
  const auto& p = projection_of(b.clause(2));
  EXPECT_FALSE(p.star);
  ASSERT_EQ(p.items.items.size(), 3u);
  EXPECT_EQ(*p.items.items[0].original_text, "b");
  EXPECT_EQ(*p.items.items[1].original_text, "a");
  EXPECT_EQ(*p.items.items[2].alias, "s");
}

// The comprehension's x gets its own slot, and its projection reads that slot. The x returned
// after the comprehension still resolves to the outer slot.
TEST(Binder, ComprehensionVariablesAreLocal) {
  Bound b = bind_text("WITH 5 AS x RETURN [x IN [1,2] | x * 2] AS l, x");
  ast::Slot outer = projection_of(b.clause(0)).items.items[0].slot;
  const auto& items = projection_of(b.clause(1)).items.items;
  const auto& lc = *items[0].expression.get_if<ast::ListComprehension>();
  EXPECT_NE(lc.slot, outer);
  EXPECT_EQ(variable_in(**lc.projection).slot, lc.slot);
  EXPECT_EQ(items[1].slot, outer);
}

// The init value and the list are read in the outer scope, so both "acc" there resolve to the
// outer slot. Only the body's acc resolves to the accumulator slot.
TEST(Binder, ReduceReadsInitAndListOutsideItsNames) {
  Bound b = bind_text("WITH 10 AS acc RETURN reduce(acc = acc, x IN [acc] | acc + x) AS r");
  ast::Slot outer = projection_of(b.clause(0)).items.items[0].slot;
  const auto& r = *projection_of(b.clause(1)).items.items[0].expression.get_if<ast::ReduceExpression>();
  EXPECT_EQ(r.init->get_if<ast::Variable>()->slot, outer);
  EXPECT_EQ(r.list->get_if<ast::ListExpression>()->items[0].get_if<ast::Variable>()->slot, outer);
  EXPECT_EQ(variable_in(*r.expression).slot, r.accumulator_slot);
}

// toUpper resolves to a function pointer at bind time. The unknown nosuchfn keeps a null pointer
// without a bind error, and it is not counted as an aggregate. "Sum" in mixed case is still marked
// as an aggregate.
TEST(Binder, FunctionsAreResolvedOnceAndUnknownOnesLeftForEvaluation) {
  Bound b = bind_text("RETURN toUpper('a') AS u, CASE WHEN false THEN nosuchfn() END AS c, count(*) AS n, Sum(1) AS s");
  const auto& items = projection_of(b.clause(0)).items.items;
  EXPECT_NE(items[0].expression.get_if<ast::FunctionCall>()->function, nullptr);
  const auto& c = *items[1].expression.get_if<ast::CaseExpression>();
  const auto* unknown = c.alternatives[0].second.get_if<ast::FunctionCall>();
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->function, nullptr);
  EXPECT_FALSE(unknown->aggregate);
  EXPECT_TRUE(items[3].expression.get_if<ast::FunctionCall>()->aggregate);
}

// "WITH n, n.name" creates a binding literally named "n.name", which a later n.name reads as a
// variable. "n.age" has no such binding, so it stays a property access.
TEST(Binder, DottedBindingAnswersAPropertyReadFirst) {
  Bound b = bind_text("MATCH (n) WITH n, n.name RETURN n.name, n.age");
  const auto& with = projection_of(b.clause(1)).items.items;
  const auto& ret = projection_of(b.clause(2)).items.items;
  const auto* dotted = ret[0].expression.get_if<ast::Variable>();
  ASSERT_NE(dotted, nullptr);
  EXPECT_EQ(dotted->name, "n.name");
  EXPECT_EQ(dotted->slot, with[1].slot);
  EXPECT_NE(ret[1].expression.get_if<ast::PropertyAccess>(), nullptr);  // no binding "n.age"
}

// The path variable p is bound through the pattern part, sharing the comprehension's slot and
// name.
TEST(Binder, PatternComprehensionPathIsBoundThroughItsPart) {
  Bound b = bind_text("MATCH (a) RETURN [p = (a)-->() | length(p)] AS l");
  const auto& pc = *projection_of(b.clause(1)).items.items[0].expression.get_if<ast::PatternComprehension>();
  EXPECT_EQ(pc.pattern.parts[0].slot, pc.slot);
  EXPECT_EQ(pc.pattern.parts[0].variable, pc.variable);
}

// Parameters are listed once each, in order of first appearance. The sequence id, x, id gives {id,
// x}.
TEST(Binder, ParametersShareOneTable) {
  Bound b = bind_text("MATCH (n {id: $id}) WHERE n.x = $x OR n.y = $id RETURN n");
  EXPECT_EQ(b.query().parameter_names, (std::vector<std::string>{"id", "x"}));
}

// A constant pattern is compiled during binding. An invalid pattern such as '(' leaves the regex
// null instead of failing the bind.
TEST(Binder, ConstantRegexIsCompiledOnce) {
  Bound b = bind_text("RETURN 'a' =~ 'a.*' AS ok, 'a' =~ '(' AS bad");
  const auto& items = projection_of(b.clause(0)).items.items;
  EXPECT_NE(items[0].expression.get_if<ast::BinaryOp>()->regex, nullptr);
  EXPECT_EQ(items[1].expression.get_if<ast::BinaryOp>()->regex, nullptr);  // reported when run
}

// The inner "a" is bound to the outer a's slot. The inner "b" gets a slot inside the outer part's
// frame_width, so the subquery writes into the same frame.
TEST(Binder, ExistsSubquerySeesOuterNamesAndSharesTheFrame) {
  Bound b = bind_text("MATCH (a) WHERE EXISTS { MATCH (a)-[:KNOWS]->(b) RETURN b } RETURN a");
  auto& match = std::get<ast::MatchClause>(b.clause(0).node);
  ast::Slot a = match.pattern.parts[0].element.chain().start.slot;
  const auto& exists = *match.where_clause->get_if<ast::ExistsSubquery>();
  const auto& inner =
      std::get<ast::MatchClause>(exists.query->parts[0].clauses[0].node).pattern.parts[0].element.chain();
  EXPECT_TRUE(inner.start.bound);
  EXPECT_EQ(inner.start.slot, a);
  EXPECT_LT(inner.chain[0].second.slot, b.part().frame_width);
}

// A CALL without YIELD is marked standalone, and the binder fills in the procedure's single output
// column, "label".
TEST(Binder, CallWithoutYieldBindsTheProcedureColumns) {
  Bound b = bind_text("CALL db.labels()");
  const auto& call = std::get<ast::CallClause>(b.clause(0).node);
  EXPECT_TRUE(call.standalone);
  ASSERT_TRUE(call.yield_items);
  ASSERT_EQ(call.yield_items->items.items.size(), 1u);
  EXPECT_EQ(call.yield_items->items.items[0].name, "label");
}

// 100,000 additions give a BinaryOp chain nested that deep on its left side. Binding must finish
// and yield the single projected item without exhausting the stack.
TEST(Binder, LongOperatorChainBindsWithoutDeepRecursion) {
  std::string text = "RETURN 1";
  for (int i = 0; i < 100000; ++i) text += "+1";
  text += " AS x";
  Bound b = bind_text(text);
  EXPECT_EQ(projection_of(b.clause(0)).items.items.size(), 1u);
}

}  // namespace
}  // namespace zub
