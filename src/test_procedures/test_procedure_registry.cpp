/*
 * Keeps one process-wide, lock-guarded map from procedure name to a procedure described by data,
 * and answers calls by filtering that procedure's stored rows. Lookups take a shared lock and
 * return a copy; adding and removing take an exclusive lock. run_test_procedure keeps the rows
 * whose input columns match the arguments under value_equal_with_tolerance, then cuts each kept
 * row down to the output columns.
 */
#include "test_procedures/test_procedure_registry.h"

#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

namespace zub {

namespace {

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

struct Registry {
  std::shared_mutex lock;
  std::unordered_map<std::string, TestProcedure, NameHash, std::equal_to<>> entries;
};

// Created on first use (thread-safe static initialisation) and kept for the life of the process.
Registry& registry() {
  static Registry instance;
  return instance;
}

// The check is a strict less-than, so 1.0 and 1.0000000000000002 are not close: they differ by
// exactly this amount.
constexpr double kTolerance = 2.220446049250313e-16;  // 2^-52, absolute

bool numbers_close(double a, double b) {
  return std::fabs(a - b) < kTolerance;
}

}  // namespace

std::optional<TestProcedure> find_test_procedure(std::string_view name) {
  Registry& r = registry();
  std::shared_lock guard(r.lock);
  const auto it = r.entries.find(name);
  if (it == r.entries.end()) return std::nullopt;
  return it->second;
}

bool add_test_procedure(std::string name, TestProcedure procedure) {
  Registry& r = registry();
  std::unique_lock guard(r.lock);
  // .second is true only when the key was inserted; for an existing name the old procedure is
  // overwritten and false is returned.
  return r.entries.insert_or_assign(std::move(name), std::move(procedure)).second;
}

bool remove_test_procedure(std::string_view name) {
  Registry& r = registry();
  std::unique_lock guard(r.lock);
  const auto it = r.entries.find(name);
  if (it == r.entries.end()) return false;
  r.entries.erase(it);
  return true;
}

namespace {

// One pair without descending into lists; lists report themselves through *lists.
bool scalar_equal(const Value& a, const Value& b, bool* lists) {
  *lists = false;
  switch (a.kind()) {
    case ValueKind::Null:
      return b.is_null();
    case ValueKind::Boolean:
      return b.is_bool() && a.as_bool() == b.as_bool();
    case ValueKind::Integer:
      if (b.is_int()) return a.as_int() == b.as_int();
      return b.is_float() && numbers_close(static_cast<double>(a.as_int()), b.as_float());
    case ValueKind::Float:
      return b.is_number() && numbers_close(a.as_float(), b.number());
    case ValueKind::String:
      return b.is_string() && a.as_string() == b.as_string();
    // Lists count as equal here only when their lengths match; the caller compares their elements
    // through *lists.
    case ValueKind::List:
      *lists = b.is_list() && a.as_list().size() == b.as_list().size();
      return *lists;
    // Maps, entities, temporal values and any other kinds reach this case, so they are never
    // equal.
    default:
      return false;
  }
}

}  // namespace

bool value_equal_with_tolerance(const Value& a, const Value& b) {
  // An explicit stack of list pairs still to compare: nesting depth never grows the call stack.
  std::vector<std::pair<const ValueList*, const ValueList*>> pending;
  bool lists = false;
  if (!scalar_equal(a, b, &lists)) return false;
  if (lists) pending.emplace_back(&a.as_list(), &b.as_list());
  while (!pending.empty()) {
    const auto [left, right] = pending.back();
    pending.pop_back();
    // scalar_equal has already checked that both lists have the same length, so indexing right is
    // in range.
    for (size_t i = 0; i < left->size(); ++i) {
      if (!scalar_equal((*left)[i], (*right)[i], &lists)) return false;
      if (lists) pending.emplace_back(&(*left)[i].as_list(), &(*right)[i].as_list());
    }
  }
  return true;
}

std::vector<Record> run_test_procedure(const TestProcedure& procedure,
                                       const std::vector<Value>& args) {
  // Arguments beyond the declared inputs are ignored, as are inputs beyond the arguments: with 2
  // inputs and 1 argument, only the first input column is checked.
  const bool filter = !procedure.inputs.empty() && !args.empty();
  const size_t compared = std::min(procedure.inputs.size(), args.size());
  std::vector<Record> out;
  for (const Record& row : procedure.rows) {
    if (filter) {
      bool match = true;
      for (size_t i = 0; i < compared && match; ++i) {
        const Value* stored = row.get(procedure.inputs[i].name);
        // A row that lacks an input column never matches.
        match = stored != nullptr && value_equal_with_tolerance(*stored, args[i]);
      }
      if (!match) continue;
    }
    Record record;
    for (const TestProcedureOutput& output : procedure.outputs) {
      // Output columns that are missing from the row are skipped, so a record may have fewer
      // columns than declared.
      if (const Value* value = row.get(output.name)) record.insert(output.name, *value);
    }
    out.push_back(std::move(record));
  }
  return out;
}

}  // namespace zub
