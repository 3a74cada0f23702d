// The process-wide registry of test procedures: procedures described entirely by data (inputs,
// output columns and a fixed table of rows). A CALL consults it only for names the per-query
// procedure registry does not know. Nothing in the engine adds entries; `add_test_procedure` is
// there for tests and embedders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result/record.h"
#include "result/value.h"

namespace zub {

struct TestProcedureInput {
  std::string name;
  std::string type_name;
  uint8_t flag = 0;  // carried, never read
};

struct TestProcedureOutput {
  std::string name;
  std::string type_name;
};

struct TestProcedure {
  std::string text;                // carried, never read
  std::vector<std::string> texts;  // carried, never read
  std::vector<TestProcedureInput> inputs;
  std::vector<TestProcedureOutput> outputs;
  std::vector<Record> rows;  // the stored result table
};

// A copy of the entry registered under exactly `name`, or nothing.
std::optional<TestProcedure> find_test_procedure(std::string_view name);

// Registers (or replaces) an entry; returns true when the name was new.
bool add_test_procedure(std::string name, TestProcedure procedure);

// Removes an entry; returns true when it was present.
bool remove_test_procedure(std::string_view name);

// The rows of a call: with inputs and arguments, the stored rows whose input columns equal the
// arguments position by position (value_equal_with_tolerance); otherwise every row. Each row is
// cut down to the declared output columns it has, in output order.
std::vector<Record> run_test_procedure(const TestProcedure& procedure,
                                       const std::vector<Value>& args);

// Equality for matching stored rows: numbers within 2^-52 (absolute), strings by bytes, lists
// element-wise; maps, entities and temporal values are never equal, not even to themselves.
bool value_equal_with_tolerance(const Value& a, const Value& b);

}  // namespace zub
