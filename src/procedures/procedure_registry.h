// The registry of callable procedures, keyed by exact (case-sensitive) qualified name.
//
// Usage in a CALL clause:
//   const ProcedureRegistry& procedures = ProcedureRegistry::builtin();
//   std::vector<Value> args = ...;   // or implicit_procedure_arguments(...) when none are written
//   std::vector<Record> rows = call_procedure(procedures, "db.labels", std::move(args), graph);
// `call_procedure` (procedure_call.h) falls back to the process-wide test procedures before it
// fails with "Procedure not found: {}".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "procedures/procedure.h"

namespace zub {

class ProcedureRegistry {
 public:
  // An empty registry.
  ProcedureRegistry() = default;
  ProcedureRegistry(ProcedureRegistry&&) = default;
  ProcedureRegistry& operator=(ProcedureRegistry&&) = default;

  // A registry of the four built-in procedures, db.labels, db.relationshipTypes, db.propertyKeys
  // and dbms.procedures (which describes the four, itself included).
  static ProcedureRegistry with_builtins();

  // The built-in registry, built once. Procedures keep no state between calls, so one registry
  // serves every query and thread.
  static const ProcedureRegistry& builtin();

  // Registers under the name of the procedure's signature; an earlier procedure of that name is
  // replaced.
  void register_procedure(std::unique_ptr<Procedure> procedure);

  // The named procedure's signature, or nothing.
  std::optional<ProcedureSignature> signature(std::string_view name) const;

  // The signatures of every registered procedure, in no particular order.
  std::vector<ProcedureSignature> signatures() const;

  // Calls the named procedure; Error::ProcedureNotFound with the name as given when absent.
  std::vector<Record> call(std::string_view name, std::vector<Value> args,
                           const GraphBackend& graph) const;

  bool contains(std::string_view name) const { return procedures_.find(name) != procedures_.end(); }

 private:
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };

  std::unordered_map<std::string, std::unique_ptr<Procedure>, NameHash, std::equal_to<>>
      procedures_;
};

}  // namespace zub
