/*
 * Turns the evaluated values of SKIP and LIMIT into row counts: null means none (zero rows
 * skipped, or no limit), and a non-negative integer is the count. A negative integer, a float or
 * any other kind throws InvalidArgument naming the clause.
 */
#include "executor/projection/paging.h"

#include <string>

#include "result/error.h"

namespace zub::projection {
namespace {

// `clause` is "SKIP" or "LIMIT"; `negative` the complaint about a negative count.
uint64_t row_count(const Value& value, const char* clause, const char* negative) {
  if (value.is_int()) {
    if (value.as_int() < 0) {
      throw Error::InvalidArgument(std::string(clause) + ": " + negative + ": " +
                                   std::to_string(value.as_int()));
    }
    return uint64_t(value.as_int());
  }
  // A float is refused even when whole, so LIMIT 2.0 throws just as LIMIT 2.5 does.
  if (value.is_float()) {
    throw Error::InvalidArgument(std::string("Syntax error: ") + clause +
                                 " requires an integer value, got float");
  }
  throw Error::InvalidArgument(std::string(clause) + ": Expected integer, got " +
                               value_type_name(value));
}

}  // namespace

uint64_t skip_count(const Value& value) {
  if (value.is_null()) return 0;
  return row_count(value, "SKIP", "Cannot skip a negative number of rows");
}

std::optional<uint64_t> limit_count(const Value& value) {
  if (value.is_null()) return std::nullopt;
  return row_count(value, "LIMIT", "Cannot limit to a negative number of rows");
}

}  // namespace zub::projection
