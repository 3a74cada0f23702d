// Building statements, clauses, projections and patterns from parsed query text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ast/builder/builder.h"
#include "ast/text_form.h"
#include "grammar/parser.h"
#include "result/error.h"

namespace zub::ast {
namespace {

// Parses the whole text with grammar::parse and hands the parse result to build_script, so each
// helper below runs both the grammar and the builder.
std::vector<Statement> build(const std::string& text) {
  return build_script(grammar::parse(text));
}

// EXPECT_EQ is non-fatal, so with a wrong statement count the test goes on; at(0) throws
// std::out_of_range on an empty script and std::get throws std::bad_variant_access if the first
// statement is not a Query.
Query query_of(const std::string& text) {
  std::vector<Statement> statements = build(text);
  EXPECT_EQ(statements.size(), 1u);
  return std::get<Query>(statements.at(0).node);
}

// Only the first UNION part is returned; a query with several parts fails the expectation but
// still yields part 0's clauses.
std::vector<Clause> clauses_of(const std::string& text) {
  Query q = query_of(text);
  EXPECT_EQ(q.parts.size(), 1u);
  return q.parts.at(0).clauses;
}

// Gives the structural text of one clause; index counts clauses in written order, so in "MATCH (n)
// SET ..." the SET clause is index 1.
std::string clause_text(const std::string& text, size_t index) {
  return text_form(clauses_of(text).at(index));
}

// Both WITH and RETURN carry a Projection; any other clause at index makes std::get throw
// std::bad_variant_access, which gtest reports as a failure.
Projection projection_of(const std::string& text, size_t index = 0) {
  Clause c = clauses_of(text).at(index);
  if (auto* w = std::get_if<WithClause>(&c.node)) return w->projection;
  return std::get<ReturnClause>(c.node).projection;
}

// Expected text form of the bare node pattern (n), spliced into the longer expected strings below.
const char* kNodeN = R"(NodePattern { variable: Some("n"), labels: [], properties: None })";

// ---- statements and UNION parts --------------------------------------------------------------

TEST(StatementBuild, IndexCommands) {
  // The semicolon splits the text into two statements, each kept as its own CreateIndex or
  // DropIndex record rather than a Query.
  std::vector<Statement> s = build("CREATE INDEX ON :Person(name); DROP INDEX ON :Person(name)");
  ASSERT_EQ(s.size(), 2u);
  const auto& create = std::get<CreateIndex>(s[0].node);
  const auto& drop = std::get<DropIndex>(s[1].node);
  EXPECT_EQ(create.label, "Person");
  EXPECT_EQ(create.property, "name");
  EXPECT_EQ(drop.label, "Person");
  EXPECT_EQ(drop.property, "name");
}

TEST(StatementBuild, IndexNamesInBackticksAreUnescaped) {
  // Backticks are removed and a doubled backtick inside them becomes one, so `my``prop` gives
  // my`prop.
  std::vector<Statement> s = build("CREATE INDEX ON :`Two Words`(`my``prop`)");
  const auto& create = std::get<CreateIndex>(s.at(0).node);
  EXPECT_EQ(create.label, "Two Words");
  EXPECT_EQ(create.property, "my`prop");
}

TEST(StatementBuild, CreateIndexAloneHasEmptyNames) {
  // With no label and property written, the builder still yields a CreateIndex whose names are
  // empty strings.
  std::vector<Statement> s = build("CREATE INDEX");
  const auto& create = std::get<CreateIndex>(s.at(0).node);
  EXPECT_EQ(create.label, "");
  EXPECT_EQ(create.property, "");
}

TEST(StatementBuild, StatementsInOrderTrailingSemicolonAddsNone) {
  // Three semicolon-separated pieces would be possible here, but the empty text after the last
  // semicolon adds no statement, so the count is 2.
  std::vector<Statement> s = build("MATCH (n) RETURN n; MATCH (m) RETURN 1;");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].kind(), Statement::Kind::Query);
  EXPECT_EQ(s[1].kind(), Statement::Kind::Query);
  const Query& second = std::get<Query>(s[1].node);
  const auto& match = std::get<MatchClause>(second.parts.at(0).clauses.at(0).node);
  // The second statement binds only m, which shows the statements keep their written order.
  EXPECT_EQ(match.pattern.variables(), std::vector<std::string>{"m"});
}

// One UNION case: the query text, the expected number of single-query parts and the expected
// union_all flag.
struct UnionCase {
  std::string text;
  size_t parts;
  bool union_all;
};

class UnionBuildTest : public testing::TestWithParam<UnionCase> {};

// The flag follows the last UNION keyword alone: "UNION ALL ... UNION" gives false and "UNION ...
// UNION ALL" gives true.
TEST_P(UnionBuildTest, PartsAndFlagOfLastUnion) {
  Query q = query_of(GetParam().text);
  EXPECT_EQ(q.parts.size(), GetParam().parts);
  EXPECT_EQ(q.union_all, GetParam().union_all);
}

INSTANTIATE_TEST_SUITE_P(
    Unions, UnionBuildTest,
    testing::Values(UnionCase{"RETURN 1 AS x", 1, false},
                    UnionCase{"RETURN 1 AS x UNION ALL RETURN 2 AS x", 2, true},
                    UnionCase{"RETURN 1 AS x UNION RETURN 2 AS x", 2, false},
                    UnionCase{"RETURN 1 AS x UNION RETURN 2 AS x UNION ALL RETURN 3 AS x", 3, true},
                    UnionCase{"RETURN 1 AS x UNION ALL RETURN 2 AS x UNION RETURN 3 AS x", 3,
                              false}));

// ---- clause texts ----------------------------------------------------------------------------

struct ClauseCase {
  // Used as the test-name suffix through the lambda at the end of the instantiation, so it must be
  // a valid gtest name.
  std::string name;
  std::string text;
  size_t index;  // which clause of the single query
  // Expected text_form of the chosen clause, compared as a whole string.
  std::string tree;
};

// gtest uses this overload when printing a parameter in failure messages; only the query text is
// shown, not the long expected tree.
void PrintTo(const ClauseCase& c, std::ostream* os) {
  *os << c.text;
}

class ClauseBuildTest : public testing::TestWithParam<ClauseCase> {};

TEST_P(ClauseBuildTest, BuildsClause) {
  EXPECT_EQ(clause_text(GetParam().text, GetParam().index), GetParam().tree);
}

// Shared prefix of a MATCH clause over (n) up to its where_clause field; cases append
// where_clause, hints and the closing braces, and OPTIONAL MATCH prepends "Optional".
const std::string kMatchN = std::string(
                                "Match(MatchClause { pattern: Pattern { parts: [PatternPart { "
                                "variable: None, element: Chain(PatternChain { start: ") +
                            kNodeN + ", chain: [] }) }] }, ";

// Points to note in the cases: a RETURN before a MATCH still builds; lowercase "using index" and
// backticked hint names work; CALL with or without parentheses gives the same record; every dotted
// name but the last goes to namespace; a comment between SET operands does not change the
// operator; repeated ON CREATE actions merge into one SetClause in order; and DELETE accepts any
// expressions.
INSTANTIATE_TEST_SUITE_P(
    Clauses, ClauseBuildTest,
    testing::Values(
        ClauseCase{
            "OptionalMatchWhere", "OPTIONAL MATCH (n) WHERE n.x = 1 RETURN n", 0,
            "Optional" + kMatchN +
                R"(where_clause: Some(BinaryOp(PropertyAccess(Variable("n"), "x"), Equal, Literal(Integer(1)))), hints: [] }))"},
        ClauseCase{"ClauseOrderNotChecked", "RETURN 1 AS one MATCH (n)", 1,
                   kMatchN + "where_clause: None, hints: [] })"},
        ClauseCase{
            "Hints",
            "MATCH (n) using index n:Person(name) USING SCAN m:Movie USING JOIN ON n, `m` "
            "RETURN n",
            0,
            kMatchN +
                R"(where_clause: None, hints: [UseIndex("n", "Person", "name"), UseScan("m", "Movie"), UseJoin(["n", "m"])] }))"},
        ClauseCase{
            "Unwind", "UNWIND [1, 2] AS `x` RETURN x", 0,
            R"(Unwind(UnwindClause { expression: List([Literal(Integer(1)), Literal(Integer(2))]), variable: "x" }))"},
        ClauseCase{
            "CallWithParentheses", "CALL db.labels()", 0,
            R"(Call(CallClause { procedure: ProcedureCall { namespace: ["db"], name: "labels", arguments: [] }, yield_items: None }))"},
        ClauseCase{
            "CallWithoutParentheses", "CALL db.labels", 0,
            R"(Call(CallClause { procedure: ProcedureCall { namespace: ["db"], name: "labels", arguments: [] }, yield_items: None }))"},
        ClauseCase{
            "CallArguments", "CALL a.b.c(1, 'x')", 0,
            R"(Call(CallClause { procedure: ProcedureCall { namespace: ["a", "b"], name: "c", arguments: [Literal(Integer(1)), Literal(String("x"))] }, yield_items: None }))"},
        ClauseCase{
            "CallNoNamespace", "CALL p()", 0,
            R"(Call(CallClause { procedure: ProcedureCall { namespace: [], name: "p", arguments: [] }, yield_items: None }))"},
        ClauseCase{
            "YieldStar", "CALL db.labels() YIELD *", 0,
            R"(Call(CallClause { procedure: ProcedureCall { namespace: ["db"], name: "labels", arguments: [] }, yield_items: Some(YieldClause { items: All, where_clause: None }) }))"},
        ClauseCase{
            "YieldStarSpaced", "CALL db.labels() YIELD  *   RETURN 1", 0,
            R"(Call(CallClause { procedure: ProcedureCall { namespace: ["db"], name: "labels", arguments: [] }, yield_items: Some(YieldClause { items: All, where_clause: None }) }))"},
        ClauseCase{
            "YieldItemsAndWhere",
            "CALL db.labels() YIELD label AS l, `x``y` WHERE l <> 'A' RETURN l", 0,
            R"(Call(CallClause { procedure: ProcedureCall { namespace: ["db"], name: "labels", arguments: [] }, yield_items: Some(YieldClause { items: Explicit([YieldItem { name: "label", alias: Some("l") }, YieldItem { name: "x`y", alias: None }]), where_clause: Some(BinaryOp(Variable("l"), NotEqual, Literal(String("A")))) }) }))"},
        ClauseCase{
            "SetItemKindsInOrder", "MATCH (n) SET n.x = 1, n += {a: 1}, n = {b: 2}, n:Person:Admin",
            1,
            R"(Set(SetClause { items: [Property(Variable("n"), "x", Literal(Integer(1))), MergeProperties("n", Map({"a": Literal(Integer(1))})), AllProperties("n", Map({"b": Literal(Integer(2))})), Labels("n", ["Person", "Admin"])] }))"},
        ClauseCase{
            "SetNestedTarget", "MATCH (n) SET n.a.`b` = 1", 1,
            R"(Set(SetClause { items: [Property(PropertyAccess(Variable("n"), "a"), "b", Literal(Integer(1)))] }))"},
        ClauseCase{
            "SetOperatorAroundComment", "MATCH (n) SET n /* += */ = $props, n  +=  5", 1,
            R"(Set(SetClause { items: [AllProperties("n", Parameter("props")), MergeProperties("n", Literal(Integer(5)))] }))"},
        ClauseCase{
            "Merge", "MERGE (n) ON CREATE SET n.created = 1 ON MATCH SET n.seen = 2", 0,
            std::string("Merge(MergeClause { pattern: PatternPart { variable: None, element: "
                        "Chain(PatternChain { start: ") +
                kNodeN +
                R"(, chain: [] }) }, on_create: Some(SetClause { items: [Property(Variable("n"), "created", Literal(Integer(1)))] }), on_match: Some(SetClause { items: [Property(Variable("n"), "seen", Literal(Integer(2)))] }) }))"},
        ClauseCase{
            "MergeRepeatedActionsAccumulate",
            "MERGE (n) ON MATCH SET n.m = 0 ON CREATE SET n.a = 1 ON CREATE SET n.b = 2, n.c = 3",
            0,
            std::string("Merge(MergeClause { pattern: PatternPart { variable: None, element: "
                        "Chain(PatternChain { start: ") +
                kNodeN +
                R"(, chain: [] }) }, on_create: Some(SetClause { items: [Property(Variable("n"), "a", Literal(Integer(1))), Property(Variable("n"), "b", Literal(Integer(2))), Property(Variable("n"), "c", Literal(Integer(3)))] }), on_match: Some(SetClause { items: [Property(Variable("n"), "m", Literal(Integer(0)))] }) }))"},
        ClauseCase{"MergeAlone", "MERGE (n)", 0,
                   std::string("Merge(MergeClause { pattern: PatternPart { variable: None, "
                               "element: Chain(PatternChain { start: ") +
                       kNodeN + ", chain: [] }) }, on_create: None, on_match: None })"},
        ClauseCase{
            "DetachDelete", "MATCH (a) DETACH DELETE a, b", 1,
            R"(Delete(DeleteClause { expressions: [Variable("a"), Variable("b")], detach: true }))"},
        ClauseCase{
            "Delete", "MATCH (a) DELETE a.friend, list[0]", 1,
            R"(Delete(DeleteClause { expressions: [PropertyAccess(Variable("a"), "friend"), IndexAccess(Variable("list"), Literal(Integer(0)))], detach: false }))"},
        ClauseCase{
            "Remove", "MATCH (n) REMOVE n.age, n:Temp:Old", 1,
            R"(Remove(RemoveClause { items: [Property(Variable("n"), "age"), Labels("n", ["Temp", "Old"])] }))"},
        ClauseCase{"ForeachNested",
                   "FOREACH (x IN [1, 2] | CREATE (:N {v: x}) FOREACH (y IN [x] | SET y.seen = 1))", 0, R"(Foreach(ForeachClause { variable: "x", expression: List([Literal(Integer(1)), Literal(Integer(2))]), clauses: [Create(CreateClause { pattern: Pattern { parts: [PatternPart { variable: None, element: Chain(PatternChain { start: NodePattern { variable: None, labels: ["N"], properties: Some(Map({"v": Variable("x")})) }, chain: [] }) }] } }), Foreach(ForeachClause { variable: "y", expression: List([Variable("x")]), clauses: [Set(SetClause { items: [Property(Variable("y"), "seen", Literal(Integer(1)))] })] })] }))"},
        ClauseCase{
            "WithWhere", "MATCH (n) WITH n, count(*) AS c WHERE c > 1 RETURN n", 1,
            R"x(With(WithClause { projection: Projection { distinct: false, items: Explicit([ProjectionItem { expression: Variable("n"), alias: None, original_text: Some("n") }, ProjectionItem { expression: CountAll, alias: Some("c"), original_text: Some("count(*)") }]), star: false, order_by: None, skip: None, limit: None }, where_clause: Some(BinaryOp(Variable("c"), GreaterThan, Literal(Integer(1)))) }))x"}),
    [](const auto& info) { return info.param.name; });

// A FOREACH body clause must build exactly like the same clause at top level; the DELETE is
// compared with clause 1 of "MATCH (x) DELETE x".
TEST(ClauseBuild, ForeachBodyBuildsTheSameRecordAsTopLevel) {
  Clause foreach = clauses_of("FOREACH (x IN list | DELETE x)").at(0);
  // FOREACH bodies hold UpdateClause values rather than Clause, so the kind is checked through
  // UpdateClause::Kind.
  const UpdateClause& body = std::get<ForeachClause>(foreach.node).clauses.at(0);
  EXPECT_EQ(body.kind(), UpdateClause::Kind::Delete);
  EXPECT_EQ(text_form(body), clause_text("MATCH (x) DELETE x", 1));
}

// ---- projections -----------------------------------------------------------------------------

struct ColumnCase {
  // Test-name suffix; must be a valid gtest name.
  std::string name;
  std::string text;
  // Expected source text of the first column as written, inner spaces and comments kept.
  std::string original_text;
  // Expected alias with backtick escapes undone; nullopt when the column has no AS.
  std::optional<std::string> alias;
};

// Prints only the query text in failure messages.
void PrintTo(const ColumnCase& c, std::ostream* os) {
  *os << c.text;
}

class ColumnTextTest : public testing::TestWithParam<ColumnCase> {};

// Only the first projection item is checked; later columns in the text just have to build.
TEST_P(ColumnTextTest, OriginalTextAndAlias) {
  Projection p = projection_of(GetParam().text);
  // ASSERT stops the test before items[0] is read on an empty list.
  ASSERT_FALSE(p.items.items.empty());
  EXPECT_EQ(p.items.items[0].original_text, GetParam().original_text);
  EXPECT_EQ(p.items.items[0].alias, GetParam().alias);
}

// Original text keeps inner spacing and comments but drops trailing blanks: "RETURN a   ORDER BY
// a" gives "a", while a trailing comment stays part of it, and "1, x\t" gives "1" for the first of
// two columns.
INSTANTIATE_TEST_SUITE_P(
    Columns, ColumnTextTest,
    testing::Values(
        ColumnCase{"Alias", "RETURN n.name AS name, count(*)", "n.name", "name"},
        ColumnCase{"InnerSpacing", "RETURN a  +  b", "a  +  b", std::nullopt},
        ColumnCase{"InnerComment", "RETURN a /* note */ + b", "a /* note */ + b", std::nullopt},
        ColumnCase{"CallAsWritten", "RETURN toUpper( 'x' )", "toUpper( 'x' )", std::nullopt},
        ColumnCase{"TrailingBlanks", "RETURN a   ORDER BY a", "a", std::nullopt},
        ColumnCase{"TrailingComment", "RETURN a /* note */", "a /* note */", std::nullopt},
        ColumnCase{"TrailingCommentWithAlias", "RETURN a /* note */ AS b", "a /* note */", "b"},
        ColumnCase{"QuotedAlias", "RETURN a AS `my``col`", "a", "my`col"},
        ColumnCase{"SecondOfTwo", "RETURN 1, x\t", "1", std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(ProjectionBuild, StarForms) {
  // Index 1 because the MATCH is clause 0; a lone * sets both items.all and star.
  Projection all = projection_of("MATCH (n) RETURN *", 1);
  EXPECT_TRUE(all.items.all);
  EXPECT_TRUE(all.star);

  // DISTINCT goes with the star form: all items are taken and the distinct flag is set.
  Projection distinct = projection_of("MATCH (n) WITH DISTINCT * RETURN 1", 1);
  EXPECT_TRUE(distinct.items.all);
  EXPECT_TRUE(distinct.distinct);

  // RETURN *, x keeps the star next to the explicit item.
  Projection both = projection_of("MATCH (n) RETURN *, n.x AS x", 1);
  // Once an explicit item follows the star, items.all is false but star stays true, and items
  // holds only the explicit column.
  EXPECT_FALSE(both.items.all);
  EXPECT_TRUE(both.star);
  ASSERT_EQ(both.items.items.size(), 1u);
  EXPECT_EQ(both.items.items[0].alias, "x");

  // Without star, ORDER BY, SKIP or LIMIT, each of those fields stays empty.
  Projection plain = projection_of("RETURN 1 AS x");
  EXPECT_FALSE(plain.star);
  EXPECT_FALSE(plain.order_by.has_value());
  EXPECT_FALSE(plain.skip.has_value());
  EXPECT_FALSE(plain.limit.has_value());
}

TEST(ProjectionBuild, OrderSkipLimit) {
  // Direction words match in any case, and a key with no direction is Ascending, so a, b, c, d
  // give Descending, Ascending, Ascending, Descending.
  Projection p =
      projection_of("RETURN a ORDER BY a DESC, b, c ascending, d Descending SKIP 1 LIMIT 2");
  ASSERT_TRUE(p.order_by.has_value());
  std::vector<SortDirection> directions;
  for (const OrderItem& item : *p.order_by) directions.push_back(item.direction);
  EXPECT_EQ(directions,
            (std::vector<SortDirection>{SortDirection::Descending, SortDirection::Ascending,
                                        SortDirection::Ascending, SortDirection::Descending}));
  // Each order item keeps its own expression; item 1 is the bare variable b.
  EXPECT_EQ(text_form(p.order_by->at(1).expression), R"(Variable("b"))");
  EXPECT_EQ(text_form(*p.skip), "Literal(Integer(1))");
  EXPECT_EQ(text_form(*p.limit), "Literal(Integer(2))");
}

TEST(ProjectionBuild, SkipAndLimitValuesAreNotJudged) {
  EXPECT_EQ(text_form(*projection_of("RETURN a SKIP -1").skip),
            "UnaryOp(Negate, Literal(Integer(1)))");
  EXPECT_EQ(text_form(*projection_of("RETURN a LIMIT 1.5").limit), "Literal(Float(1.5))");
}

// ---- patterns --------------------------------------------------------------------------------

RelationshipPattern rel_of(const std::string& pattern) {
  // Wraps the pattern in a MATCH and returns the relationship of the first chain step; the step is
  // a pair whose first member is the relationship and whose second is the node it leads to.
  Clause c = clauses_of("MATCH " + pattern + " RETURN 1").at(0);
  return std::get<MatchClause>(c.node).pattern.parts.at(0).element.chain().chain.at(0).first;
}

// One star form and the bounds expected from it; nullopt means that bound was not written.
struct RangeCase {
  std::string written;
  std::optional<uint32_t> min;
  std::optional<uint32_t> max;
};

void PrintTo(const RangeCase& c, std::ostream* os) {
  *os << c.written;
}

class RangeBuildTest : public testing::TestWithParam<RangeCase> {};

TEST_P(RangeBuildTest, Bounds) {
  // The star form is put between (a)- and ->(b), so the relationship is always outgoing.
  RelationshipPattern r = rel_of("(a)-" + GetParam().written + "->(b)");
  ASSERT_TRUE(r.length.has_value());
  EXPECT_EQ(r.length->min, GetParam().min);
  EXPECT_EQ(r.length->max, GetParam().max);
  // In every case listed, min_explicit is true exactly when a lower bound is expected.
  EXPECT_EQ(r.length->min_explicit, GetParam().min.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, RangeBuildTest,
    testing::Values(RangeCase{"[*]", std::nullopt, std::nullopt}, RangeCase{"[*3]", 3, 3},
                    RangeCase{"[*..3]", std::nullopt, 3}, RangeCase{"[* .. 3]", std::nullopt, 3},
                    RangeCase{"[*3..]", 3, std::nullopt}, RangeCase{"[*0]", 0, 0},
                    RangeCase{"[*5..2]", 5, 2}, RangeCase{"[*..]", std::nullopt, std::nullopt},
                    RangeCase{"[*0x10]", 16, 16}, RangeCase{"[*0o7..0x10]", 7, 16},
                    RangeCase{"[*4294967295]", 4294967295u, 4294967295u},
                    RangeCase{"[* /* .. */ 2]", 2, 2},
                    RangeCase{"[r:T* 2 /* c */ ..]", 2, std::nullopt}));

TEST(PatternBuild, NoStarMeansOneHop) {
  // Without a star no length is stored at all, which is how a single hop is told apart from [*].
  EXPECT_FALSE(rel_of("(a)-[r]->(b)").length.has_value());
}

// An arrow head on the right gives Outgoing, on the left Incoming, and none or both give Both.
TEST(PatternBuild, DirectionsFromArrowHeads) {
  EXPECT_EQ(rel_of("(a)-->(b)").direction, Direction::Outgoing);
  EXPECT_EQ(rel_of("(a)-[]->(b)").direction, Direction::Outgoing);
  EXPECT_EQ(rel_of("(a)<--(b)").direction, Direction::Incoming);
  EXPECT_EQ(rel_of("(a)<-[r]-(b)").direction, Direction::Incoming);
  EXPECT_EQ(rel_of("(a)--(b)").direction, Direction::Both);
  EXPECT_EQ(rel_of("(a)<-->(b)").direction, Direction::Both);
}

// One MATCH pattern: test-name suffix, pattern text, and its expected text_form.
struct PatternCase {
  std::string name;
  std::string written;
  std::string tree;
};

// Prints only the pattern text in failure messages.
void PrintTo(const PatternCase& c, std::ostream* os) {
  *os << c.written;
}

class PatternBuildTest : public testing::TestWithParam<PatternCase> {};

TEST_P(PatternBuildTest, BuildsPattern) {
  // The pattern is wrapped in "MATCH ... RETURN 1" and only the MATCH clause's pattern is
  // compared.
  Clause c = clauses_of("MATCH " + GetParam().written + " RETURN 1").at(0);
  EXPECT_EQ(text_form(std::get<MatchClause>(c.node).pattern), GetParam().tree);
}

// Cases cover type alternatives written with a leading colon after |, a parameter or empty map as
// properties, shortestPath and allShortestPaths wrappers, extra parentheses around an element that
// leave no trace in the tree, labels kept in order with duplicates, and backticked names unescaped
// in every position.
INSTANTIATE_TEST_SUITE_P(Patterns, PatternBuildTest,
                         testing::
                             Values(PatternCase{"FullRelationship",
                                                "(a)-[r:KNOWS|:LIKES*2..5 {since: 2020}]->(b)",
                                                R"(Pattern { parts: [PatternPart { variable: None, element: Chain(PatternChain { start: NodePattern { variable: Some("a"), labels: [], properties: None }, chain: [(RelationshipPattern { variable: Some("r"), types: ["KNOWS", "LIKES"], length: Some(RelationshipLength { min: Some(2), max: Some(5), min_explicit: true }), properties: Some(Map({"since": Literal(Integer(2020))})), direction: Outgoing }, NodePattern { variable: Some("b"), labels: [], properties: None })] }) }] })"},
                                    PatternCase{
                                        "PropertyForms", "(n $props), (m {})",
                                        R"(Pattern { parts: [PatternPart { variable: None, element: Chain(PatternChain { start: NodePattern { variable: Some("n"), labels: [], properties: Some(Parameter("props")) }, chain: [] }) }, PatternPart { variable: None, element: Chain(PatternChain { start: NodePattern { variable: Some("m"), labels: [], properties: Some(Map({})) }, chain: [] }) }] })"},
                                    PatternCase{
                                        "ShortestPath", "p = shortestPath((a)-[*]-(b))",
                                        R"(Pattern { parts: [PatternPart { variable: Some("p"), element: ShortestPath(Chain(PatternChain { start: NodePattern { variable: Some("a"), labels: [], properties: None }, chain: [(RelationshipPattern { variable: None, types: [], length: Some(RelationshipLength { min: None, max: None, min_explicit: false }), properties: None, direction: Both }, NodePattern { variable: Some("b"), labels: [], properties: None })] })) }] })"},
                                    PatternCase{
                                        "AllShortestPaths", "allShortestPaths((a)-->(b))", R"(Pattern { parts: [PatternPart { variable: None, element: AllShortestPaths(Chain(PatternChain { start: NodePattern { variable: Some("a"), labels: [], properties: None }, chain: [(RelationshipPattern { variable: None, types: [], length: None, properties: None, direction: Outgoing }, NodePattern { variable: Some("b"), labels: [], properties: None })] })) }] })"},
                                    PatternCase{
                                        "ParenthesizedElement", "((a)-->(b))",
                                        R"(Pattern { parts: [PatternPart { variable: None, element: Chain(PatternChain { start: NodePattern { variable: Some("a"), labels: [], properties: None }, chain: [(RelationshipPattern { variable: None, types: [], length: None, properties: None, direction: Outgoing }, NodePattern { variable: Some("b"), labels: [], properties: None })] }) }] })"},
                                    PatternCase{
                                        "LabelsKeepOrderAndDuplicates", "(:A:B:A), ()",
                                        R"(Pattern { parts: [PatternPart { variable: None, element: Chain(PatternChain { start: NodePattern { variable: None, labels: ["A", "B", "A"], properties: None }, chain: [] }) }, PatternPart { variable: None, element: Chain(PatternChain { start: NodePattern { variable: None, labels: [], properties: None }, chain: [] }) }] })"},
                                    PatternCase{
                                        "QuotedNamesUnescaped",
                                        "`p q` = (`a b`:`Two Words`)-[`r`:`T``x`]->(b)",
                                        R"(Pattern { parts: [PatternPart { variable: Some("p q"), element: Chain(PatternChain { start: NodePattern { variable: Some("a b"), labels: ["Two Words"], properties: None }, chain: [(RelationshipPattern { variable: Some("r"), types: ["T`x"], length: None, properties: None, direction: Outgoing }, NodePattern { variable: Some("b"), labels: [], properties: None })] }) }] })"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zub::ast
