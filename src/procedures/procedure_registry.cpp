/*
 * Implements the registry as a hash map from signature name to an owned procedure, and builds the
 * shared built-in registry. Registration keys each procedure by the name its signature() returns
 * at that moment. Lookups use the transparent NameHash with std::equal_to<>, so finding a
 * string_view name needs no temporary std::string. signature() and signatures() ask the procedures
 * again on every call.
 */
#include "procedures/procedure_registry.h"

#include "procedures/builtin_procedures.h"
#include "result/error.h"

namespace zub {

const char* procedure_mode_text(ProcedureMode mode) {
  switch (mode) {
    case ProcedureMode::Read:
      return "Read";
    case ProcedureMode::Write:
      return "Write";
    case ProcedureMode::Schema:
      return "Schema";
    case ProcedureMode::Dbms:
      return "Dbms";
  }
  // Reached only for a value outside the four enumerators, such as one cast from a stray byte;
  // that value reads as "Read".
  return "Read";
}

ProcedureRegistry ProcedureRegistry::with_builtins() {
  ProcedureRegistry registry;
  registry.register_procedure(std::make_unique<LabelsProcedure>());
  registry.register_procedure(std::make_unique<RelationshipTypesProcedure>());
  registry.register_procedure(std::make_unique<PropertyKeysProcedure>());
  // dbms.procedures lists what is registered, itself included: register it once so that its own
  // signature is in the snapshot, then replace it with one holding the snapshot.
  registry.register_procedure(std::make_unique<ListProcedures>(std::vector<ProcedureSignature>{}));
  // The snapshot is taken after the placeholder is in, so it holds all four signatures.
  // insert_or_assign under the same name then destroys the placeholder.
  registry.register_procedure(std::make_unique<ListProcedures>(registry.signatures()));
  return registry;
}

const ProcedureRegistry& ProcedureRegistry::builtin() {
  // A function-local static: built on first use, and C++ makes that initialization thread-safe.
  static const ProcedureRegistry registry = with_builtins();
  return registry;
}

void ProcedureRegistry::register_procedure(std::unique_ptr<Procedure> procedure) {
  // The key is read before the pointer is moved into the map, since `procedure` is moved in the
  // next statement.
  std::string name = procedure->signature().name;
  procedures_.insert_or_assign(std::move(name), std::move(procedure));
}

std::optional<ProcedureSignature> ProcedureRegistry::signature(std::string_view name) const {
  const auto it = procedures_.find(name);
  if (it == procedures_.end()) return std::nullopt;
  return it->second->signature();
}

std::vector<ProcedureSignature> ProcedureRegistry::signatures() const {
  std::vector<ProcedureSignature> out;
  out.reserve(procedures_.size());
  for (const auto& [name, procedure] : procedures_) out.push_back(procedure->signature());
  return out;
}

std::vector<Record> ProcedureRegistry::call(std::string_view name, std::vector<Value> args,
                                            const GraphBackend& graph) const {
  const auto it = procedures_.find(name);
  if (it == procedures_.end()) throw Error::ProcedureNotFound(std::string(name));
  // `args` is a parameter that lives until this call returns, so the span that ProcedureContext
  // borrows stays valid for the whole procedure call.
  return it->second->call(ProcedureContext{args, graph});
}

}  // namespace zub
