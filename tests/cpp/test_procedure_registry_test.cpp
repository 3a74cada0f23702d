/*
 * Tests the registry of test procedures: registering, finding and removing by name, running a
 * procedure against arguments, tolerant value equality, and concurrent use. Each fixture test
 * registers "test.numbers" in SetUp and removes it in TearDown, so no entry outlives a test. The
 * run tests show that positional arguments select stored rows through value_equal_with_tolerance.
 * They also show that each selected row is cut to the declared outputs, in output order.
 */
#include "test_procedures/test_procedure_registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace zub {
namespace {

// Inserts entries in the given order. Output order need not follow it, since the second row of
// numbers_procedure inserts y before x yet prints x first.
Record row(std::vector<std::pair<std::string, Value>> entries) {
  Record r;
  for (auto& [k, v] : entries) r.insert(k, v);
  return r;
}

// Comparing debug_text strings checks columns, their order and each value's kind at once, so
// Integer(1) and Float(1.0) stay distinct.
std::vector<std::string> texts(const std::vector<Record>& records) {
  std::vector<std::string> out;
  for (const Record& r : records) out.push_back(r.debug_text());
  return out;
}

// An entry whose single input and single output are both "x", plus an output "y".
TestProcedure numbers_procedure() {
  // Row one matches argument 1. Row two stores x as Float 2.0 and carries a column z that is not
  // an output. Row three has no x and so cannot match any argument.
  TestProcedure p;
  p.inputs = {{"x", "INTEGER", 0}};
  p.outputs = {{"x", "INTEGER"}, {"y", "STRING"}};
  p.rows = {row({{"x", Value::integer(1)}, {"y", Value::string("one")}}),
            row({{"y", Value::string("two")}, {"x", Value::floating(2.0)}, {"z", Value()}}),
            row({{"y", Value::string("none")}})};
  return p;
}

class TestProcedureRegistryTest : public testing::Test {
 protected:
  // Registers under a fixed name before each test; TearDown removes it, so tests share no state.
  void SetUp() override { add_test_procedure("test.numbers", numbers_procedure()); }
  void TearDown() override { remove_test_procedure("test.numbers"); }
};

TEST_F(TestProcedureRegistryTest, FindsByExactName) {
  EXPECT_TRUE(find_test_procedure("test.numbers").has_value());
  // Lookup is case-sensitive, and unregistered names give an empty result.
  EXPECT_FALSE(find_test_procedure("TEST.numbers").has_value());
  EXPECT_FALSE(find_test_procedure("db.nothing").has_value());
}

TEST_F(TestProcedureRegistryTest, ArgumentsSelectRowsWithTolerance) {
  // Takes a copy of the registered procedure, so later registry changes do not affect the runs
  // below.
  const TestProcedure p = *find_test_procedure("test.numbers");
  // The Integer 2 matches the stored Float 2.0; the row without "x" never matches.
  EXPECT_EQ(
      texts(run_test_procedure(p, {Value::integer(2)})),
      std::vector<std::string>{
          R"(Record { columns: ["x", "y"], values: {"x": Float(2.0), "y": String("two")} })"});
  // 1.0 + 1e-16 rounds to exactly 1.0 in double arithmetic, so it selects the Integer 1 row.
  // 1.000001 differs by far more and selects nothing.
  EXPECT_EQ(
      texts(run_test_procedure(p, {Value::floating(1.0 + 1e-16)})),
      std::vector<std::string>{
          R"(Record { columns: ["x", "y"], values: {"x": Integer(1), "y": String("one")} })"});
  EXPECT_TRUE(run_test_procedure(p, {Value::floating(1.000001)}).empty());
  // Extra arguments beyond the inputs are not compared.
  EXPECT_EQ(run_test_procedure(p, {Value::integer(1), Value::string("ignored")}).size(), 1u);
}

TEST_F(TestProcedureRegistryTest, NoArgumentsGiveEveryRowCutToOutputs) {
  const TestProcedure p = *find_test_procedure("test.numbers");
  // With no arguments every row is returned in stored order, each reduced to the declared outputs
  // x and y; z is dropped.
  EXPECT_EQ(texts(run_test_procedure(p, {})),
            (std::vector<std::string>{
                R"(Record { columns: ["x", "y"], values: {"x": Integer(1), "y": String("one")} })",
                R"(Record { columns: ["x", "y"], values: {"x": Float(2.0), "y": String("two")} })",
                // The missing output column is left out, not filled with Null.
                R"(Record { columns: ["y"], values: {"y": String("none")} })"}));
}

// name becomes the generated test's name through the lambda in the instantiation.
struct ToleranceCase {
  std::string name;
  Value a;
  Value b;
  bool equal;
};

class ToleranceTest : public testing::TestWithParam<ToleranceCase> {};

TEST_P(ToleranceTest, Equality) {
  const ToleranceCase& c = GetParam();
  EXPECT_EQ(value_equal_with_tolerance(c.a, c.b), c.equal);
}

ValueList ints(std::initializer_list<int64_t> xs) {
  ValueList out;
  for (int64_t x : xs) out.push_back(Value::integer(x));
  return out;
}

// Integer and Float compare by numeric value, but Boolean never equals Integer, and Null equals
// only Null. The tolerance accepts 0.0 against 1e-17 but rejects the next double above 3.0 against
// Integer 3. NaN is unequal to itself. Lists compare element by element and their lengths must
// match. Maps and durations compare unequal even with equal contents.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ToleranceTest,
    testing::Values(ToleranceCase{"NullNull", Value(), Value(), true},
                    ToleranceCase{"NullInt", Value(), Value::integer(0), false},
                    ToleranceCase{"BoolBool", Value::boolean(true), Value::boolean(true), true},
                    ToleranceCase{"BoolInt", Value::boolean(true), Value::integer(1), false},
                    ToleranceCase{"IntInt", Value::integer(3), Value::integer(3), true},
                    ToleranceCase{"IntFloat", Value::integer(3), Value::floating(3.0), true},
                    ToleranceCase{"FloatIntNear", Value::floating(3.0000000000000004),
                                  Value::integer(3), false},
                    ToleranceCase{"FloatTiny", Value::floating(0.0), Value::floating(1e-17), true},
                    ToleranceCase{"NaN", Value::floating(NAN), Value::floating(NAN), false},
                    ToleranceCase{"String", Value::string("a"), Value::string("a"), true},
                    ToleranceCase{"StringCase", Value::string("a"), Value::string("A"), false},
                    ToleranceCase{"Lists", Value::list(ints({1, 2})),
                                  Value::list({Value::floating(1.0), Value::floating(2.0)}), true},
                    ToleranceCase{"ListLength", Value::list(ints({1, 2})), Value::list(ints({1})),
                                  false},
                    ToleranceCase{"NestedLists", Value::list({Value::list(ints({1}))}),
                                  Value::list({Value::list(ints({2}))}), false},
                    ToleranceCase{"Maps", Value::map({{"a", Value::integer(1)}}),
                                  Value::map({{"a", Value::integer(1)}}), false},
                    ToleranceCase{"Durations", Value::duration({}), Value::duration({}), false}),
    [](const testing::TestParamInfo<ToleranceCase>& info) { return info.param.name; });

// Nests lists 100000 deep on both sides, so the comparison must not recurse once per level.
TEST(ToleranceDeepLists, NoStackGrowth) {
  Value a = Value::list({});
  Value b = Value::list({});
  for (int i = 0; i < 100000; ++i) {
    ValueList outer_a;
    outer_a.push_back(std::move(a));
    a = Value::list(std::move(outer_a));
    ValueList outer_b;
    outer_b.push_back(std::move(b));
    b = Value::list(std::move(outer_b));
  }
  EXPECT_TRUE(value_equal_with_tolerance(a, b));
  // Take the nesting apart level by level: Value's own destructor recurses.
  for (Value* v : {&a, &b}) {
    // Each step moves the single inner list out and assigns it over the outer one. Each destroyed
    // level then holds only the moved-from slot, not the rest of the chain. The loop stops at the
    // empty innermost list.
    while (v->is_list() && !v->as_list().empty()) {
      Value inner = std::move(v->as_list()[0]);
      *v = std::move(inner);
    }
  }
}

// Four threads share the one registry, each using its own name, so each thread's find of its own
// name must succeed whatever the others add or remove. The lookup of an absent name runs alongside
// those writes.
TEST(TestProcedureRegistryConcurrency, ReadersAndWritersDoNotRace) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      const std::string name = "test.concurrent" + std::to_string(t);
      for (int i = 0; i < 200; ++i) {
        add_test_procedure(name, numbers_procedure());
        EXPECT_TRUE(find_test_procedure(name).has_value());
        EXPECT_FALSE(find_test_procedure("db.nothing").has_value());
        remove_test_procedure(name);
      }
    });
  }
  // Joining before the test returns keeps every thread's EXPECT inside this test.
  for (std::thread& th : threads) th.join();
}

}  // namespace
}  // namespace zub
