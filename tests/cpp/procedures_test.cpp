/*
 * Exercises the built-in procedures through call_procedure against an empty PropertyGraph made for
 * each test. The listing procedures report labels, relationship types and property keys as the
 * store holds them now, sorted and without repeats, and dbms.procedures lists the four built-ins
 * whatever the store holds. The helpers reduce records to debug texts or to one string column, and
 * error_text turns a thrown Error into its message, so both results and failures compare as
 * strings. A second fixture adds test procedures in SetUp and removes them in TearDown, so they
 * exist only for the length of each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/storage/property_graph.h"
#include "procedures/procedure_call.h"
#include "procedures/procedure_registry.h"
#include "test_procedures/test_procedure_registry.h"

namespace zub {
namespace {

// Each record's full debug text holds column order, value kinds and payloads, so comparing these
// strings catches a change in any of them.
std::vector<std::string> texts(const std::vector<Record>& records) {
  std::vector<std::string> out;
  for (const Record& r : records) out.push_back(r.debug_text());
  return out;
}

// The single column of each record, as plain text.
std::vector<std::string> column(const std::vector<Record>& records, const std::string& name) {
  std::vector<std::string> out;
  for (const Record& r : records) {
    const Value* v = r.get(name);
    // A missing column or a non-string value becomes "<missing>", so a wrong kind fails the
    // comparison instead of dereferencing null.
    out.push_back(v != nullptr && v->is_string() ? v->as_string() : "<missing>");
  }
  return out;
}

// Returns the message of the Error that f throws, or "no error" when f returns normally; an
// exception of any other type is not caught here and passes through.
std::string error_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.message();
  }
  return "no error";
}

using Names = std::vector<std::string>;

class ProceduresTest : public testing::Test {
 protected:
  // Always goes through the shared built-in registry with the fixture's graph; arguments default
  // to none.
  std::vector<Record> call(const std::string& name, std::vector<Value> args = {}) {
    return call_procedure(ProcedureRegistry::builtin(), name, std::move(args), graph);
  }
  // gtest builds a new fixture object for each test, so every test starts from an empty graph.
  PropertyGraph graph;
};

TEST_F(ProceduresTest, EmptyStoreListsNothingButTheProcedures) {
  EXPECT_TRUE(call("db.labels").empty());
  EXPECT_TRUE(call("db.relationshipTypes").empty());
  EXPECT_TRUE(call("db.propertyKeys").empty());
  // The procedure list does not depend on the store, so it is complete even here, in name order,
  // with only dbms.procedures in mode Dbms.
  EXPECT_EQ(
      texts(call("dbms.procedures")),
      (Names{R"(Record { columns: ["name", "description", "mode"], values: {"name": )"
             R"(String("db.labels"), "description": String("List all node labels in use"), )"
             R"("mode": String("Read")} })",
             R"(Record { columns: ["name", "description", "mode"], values: {"name": )"
             R"(String("db.propertyKeys"), "description": String("List all property keys in )"
             R"(use"), "mode": String("Read")} })",
             R"(Record { columns: ["name", "description", "mode"], values: {"name": )"
             R"(String("db.relationshipTypes"), "description": String("List all relationship )"
             R"(types in use"), "mode": String("Read")} })",
             R"(Record { columns: ["name", "description", "mode"], values: {"name": )"
             R"(String("dbms.procedures"), "description": String("List all registered )"
             R"(procedures"), "mode": String("Dbms")} })"}));
}

TEST_F(ProceduresTest, LabelsAreDistinctAndSortedByBytes) {
  graph.create_node({"a", "B"}, {});
  graph.create_node({"Z", "ab"}, {});
  graph.create_node({"a"}, {});
  // Byte order puts uppercase first: "B" (0x42) and "Z" (0x5A) come before "a" (0x61), and "a"
  // comes before its extension "ab"; label "a", on two nodes, appears once.
  EXPECT_EQ(column(call("db.labels"), "label"), (Names{"B", "Z", "a", "ab"}));
  EXPECT_EQ(texts(call("db.labels")).front(),
            R"(Record { columns: ["label"], values: {"label": String("B")} })");
}

TEST_F(ProceduresTest, ListingsFollowTheStoreNotItsPast) {
  const NodeId a = graph.create_node({"Person"}, {});
  const NodeId b = graph.create_node({"Person", "Temp"}, {});
  const NodeId m = graph.create_node({"Movie"}, {});
  const RelationshipId r = graph.create_relationship(a, m, "ACTED_IN", {});
  graph.create_relationship(b, m, "LIKES", {});
  EXPECT_EQ(column(call("db.labels"), "label"), (Names{"Movie", "Person", "Temp"}));
  EXPECT_EQ(column(call("db.relationshipTypes"), "relationshipType"), (Names{"ACTED_IN", "LIKES"}));
  graph.remove_label(b, "Temp");
  graph.delete_relationship(r);
  // Detaching m also deletes the LIKES relationship from b, so with ACTED_IN gone no relationship
  // type is left, and Movie and Temp drop out of the labels.
  graph.detach_delete_node(m);
  EXPECT_EQ(column(call("db.labels"), "label"), (Names{"Person"}));
  EXPECT_TRUE(call("db.relationshipTypes").empty());
}

TEST_F(ProceduresTest, PropertyKeysOfNodesAndRelationshipsOnce) {
  const NodeId a = graph.create_node(
      {}, PropertyMap{{"name", PropertyValue::string("x")}, {"age", PropertyValue::integer(3)}});
  const NodeId b = graph.create_node({}, PropertyMap{{"name", PropertyValue::string("y")}});
  graph.create_relationship(
      a, b, "R",
      PropertyMap{{"since", PropertyValue::integer(1)}, {"age", PropertyValue::integer(2)}});
  // "age" is on a node and on a relationship but is listed once: keys from both kinds of entity
  // merge into one sorted list.
  EXPECT_EQ(column(call("db.propertyKeys"), "propertyKey"), (Names{"age", "name", "since"}));
}

TEST_F(ProceduresTest, ArgumentsAreIgnored) {
  graph.create_node({"L"}, {});
  EXPECT_EQ(texts(call("db.labels", {Value::integer(1), Value::string("x")})),
            texts(call("db.labels")));
}

TEST_F(ProceduresTest, NamesAreCaseSensitive) {
  // Lookup is exact, so an upper-case spelling of an existing name fails, and the message echoes
  // the name as it was given.
  EXPECT_EQ(error_text([&] { call("DB.LABELS"); }), "Procedure not found: DB.LABELS");
  EXPECT_EQ(error_text([&] { call("db.nodes"); }), "Procedure not found: db.nodes");
  // The registry's own call reports an unknown name with the same message as call_procedure.
  EXPECT_EQ(error_text([&] { ProcedureRegistry::builtin().call("db.nodes", {}, graph); }),
            "Procedure not found: db.nodes");
}

TEST_F(ProceduresTest, SignatureDescribesTheProcedure) {
  const auto s = ProcedureRegistry::builtin().signature("db.relationshipTypes");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->description, "List all relationship types in use");
  EXPECT_TRUE(s->inputs.empty());
  ASSERT_EQ(s->outputs.size(), 1u);
  EXPECT_EQ(s->outputs[0].name, "relationshipType");
  EXPECT_EQ(s->outputs[0].type_name, "STRING");
  // Signature lookup is case-sensitive as well: "db.Labels" finds nothing.
  EXPECT_FALSE(ProcedureRegistry::builtin().signature("db.Labels").has_value());
}

// A per-query registry can be built afresh and behaves like the shared one.
TEST_F(ProceduresTest, FreshRegistryMatchesTheShared) {
  // with_builtins builds a registry of its own, not the instance that builtin() returns.
  const ProcedureRegistry fresh = ProcedureRegistry::with_builtins();
  EXPECT_EQ(texts(call_procedure(fresh, "dbms.procedures", {}, graph)),
            texts(call("dbms.procedures")));
}

// Test procedures are reached only for names the registry does not know.
class TestProcedureFallbackTest : public ProceduresTest {
 protected:
  void SetUp() override {
    TestProcedure echo;
    echo.inputs = {{"x", "INTEGER", 0}};
    echo.outputs = {{"x", "INTEGER"}};
    // The procedure's output is two fixed rows, x = 1 and x = 2.
    for (int64_t i = 1; i <= 2; ++i) {
      Record row;
      row.insert("x", Value::integer(i));
      echo.rows.push_back(row);
    }
    add_test_procedure("test.echo", echo);
    TestProcedure shadow;
    shadow.outputs = {{"label", "STRING"}};
    Record row;
    row.insert("label", Value::string("from test registry"));
    shadow.rows.push_back(row);
    // Registered under a built-in name so that a test can show the built-in being chosen first.
    add_test_procedure("db.labels", shadow);
  }
  // Both names are removed so that later tests do not find them in the test registry.
  void TearDown() override {
    remove_test_procedure("test.echo");
    remove_test_procedure("db.labels");
  }
};

TEST_F(TestProcedureFallbackTest, UnknownNamesReachTheTestRegistry) {
  // Called with argument 2, echo gives back only the record x = 2; called with no argument, it
  // gives back both stored rows.
  EXPECT_EQ(texts(call("test.echo", {Value::integer(2)})),
            (Names{R"(Record { columns: ["x"], values: {"x": Integer(2)} })"}));
  EXPECT_EQ(call("test.echo").size(), 2u);
}

TEST_F(TestProcedureFallbackTest, BuiltInNameWins) {
  graph.create_node({"Real"}, {});
  // The graph's one real label comes back, not the shadow's fixed row.
  EXPECT_EQ(column(call("db.labels"), "label"), (Names{"Real"}));
}

TEST_F(TestProcedureFallbackTest, ImplicitArgumentsComeFromParameters) {
  const Value two = Value::integer(2);
  // Resolves only the parameter named x, pointing at a value that stays alive until the end of the
  // test.
  const ParameterLookup params = [&](std::string_view name) -> const Value* {
    return name == "x" ? &two : nullptr;
  };
  const ParameterLookup none = [](std::string_view) -> const Value* { return nullptr; };
  const ProcedureRegistry& registry = ProcedureRegistry::builtin();
  // test.echo declares one input, x, so one argument is looked up under that name and found as
  // Integer(2).
  const std::vector<Value> args = implicit_procedure_arguments(registry, "test.echo", params);
  ASSERT_EQ(args.size(), 1u);
  EXPECT_EQ(args[0].debug_text(), "Integer(2)");
  // Built-ins declare no inputs; unknown names get no arguments.
  EXPECT_TRUE(implicit_procedure_arguments(registry, "db.labels", none).empty());
  EXPECT_TRUE(implicit_procedure_arguments(registry, "no.such", none).empty());
  // A declared input with no matching parameter throws rather than leaving the argument out.
  EXPECT_EQ(error_text([&] { implicit_procedure_arguments(registry, "test.echo", none); }),
            "Invalid argument: Missing parameter for implicit argument resolution");
}

}  // namespace
}  // namespace zub
