/*
 * Builds the table of built-in functions once and answers lookups by name, ignoring letter case.
 * Each family's register call feeds add, which keeps every key lower-case and unique and records
 * the longest key. find lower-cases the called name, in a stack buffer for ASCII and with full
 * Unicode lower-casing otherwise, and looks it up without building a key string. resolve and call
 * both go through find and differ only in how they report a miss.
 */
#include "executor/functions/registry.h"

#include "executor/functions/families.h"
#include "executor/functions/temporal/temporal_functions.h"
#include "executor/functions/unicode_text.h"

namespace zub {

const FunctionRegistry& FunctionRegistry::builtin() {
  // A function-local static: the first caller builds it once, with thread-safe initialization. A
  // name registered by two families throws at that first use.
  static const FunctionRegistry registry = [] {
    FunctionRegistry r;
    functions::register_entity_functions(r);
    functions::register_string_functions(r);
    functions::register_math_functions(r);
    functions::register_list_functions(r);
    register_temporal_functions(r);
    return r;
  }();
  return registry;
}

void FunctionRegistry::add(std::string_view name, BuiltinFunction fn) {
  // Only names that full lower-casing leaves unchanged are accepted, so every key is already in
  // the form find produces and no entry is unreachable.
  if (fn == nullptr || name.empty() || functions::to_lower_full(name) != name) {
    throw Error::Internal("invalid function registration: " + std::string(name));
  }
  if (!functions_.emplace(std::string(name), fn).second) {
    throw Error::Internal("function registered twice: " + std::string(name));
  }
  // Recorded so that find can reject an over-long ASCII name without lower-casing it.
  if (name.size() > longest_name_) longest_name_ = name.size();
}

BuiltinFunction FunctionRegistry::find_lower(std::string_view lower) const {
  // The transparent NameHash and std::equal_to<> let the string_view be looked up directly, with
  // no std::string built for the lookup.
  const auto it = functions_.find(lower);
  return it == functions_.end() ? nullptr : it->second;
}

BuiltinFunction FunctionRegistry::find(std::string_view name) const {
  char buffer[64];
  bool ascii_fits = false;
  const std::string_view lower =
      functions::ascii_lower_into(name, buffer, sizeof buffer, &ascii_fits);
  if (ascii_fits) return find_lower(lower);
  bool ascii = true;
  for (unsigned char c : name) ascii &= c < 0x80;
  // An ASCII name longer than every key cannot match; others need full lower-casing, which may
  // shrink them (the Kelvin sign lower-cases to "k").
  if (ascii && name.size() > longest_name_) return nullptr;
  return find_lower(functions::to_lower_full(name));
}

BuiltinFunction FunctionRegistry::resolve(std::string_view qualified_name) const {
  if (const BuiltinFunction fn = find(qualified_name)) return fn;
  throw unknown(functions::to_lower_full(qualified_name));
}

Value FunctionRegistry::call(std::string_view name, FunctionArgs args,
                             const FunctionContext& context) const {
  const BuiltinFunction fn = find(name);
  if (fn == nullptr) throw unknown(name);
  return fn(args, context);
}

Error FunctionRegistry::unknown(std::string_view name) {
  return Error::UnknownFunction(std::string(name));
}

}  // namespace zub
