/*
 * Runs CALL clauses against two sources: the registry passed in, then the process-wide test
 * procedures found by find_test_procedure. implicit_procedure_arguments builds an argument list
 * from query parameters, following the declared inputs of whichever procedure would answer the
 * name. call_procedure then dispatches with those arguments or with explicit ones, checking the
 * registry first in both.
 */
#include "procedures/procedure_call.h"

#include "result/error.h"
#include "test_procedures/test_procedure_registry.h"

namespace zub {

namespace {

// Templated on the inputs container so that registry signatures and test procedures can share it;
// it needs only a `name` on each input. An empty ParameterLookup counts as finding nothing, so a
// procedure with inputs fails on its first one, while a procedure with no inputs gets an empty
// list.
template <class Inputs>
std::vector<Value> take_parameters(const Inputs& inputs, const ParameterLookup& parameter) {
  std::vector<Value> args;
  args.reserve(inputs.size());
  for (const auto& input : inputs) {
    const Value* value = parameter ? parameter(input.name) : nullptr;
    if (value == nullptr) {
      throw Error::InvalidArgument("Missing parameter for implicit argument resolution");
    }
    args.push_back(*value);
  }
  return args;
}

}  // namespace

std::vector<Value> implicit_procedure_arguments(const ProcedureRegistry& registry,
                                                std::string_view name,
                                                const ParameterLookup& parameter) {
  if (const auto signature = registry.signature(name)) {
    return take_parameters(signature->inputs, parameter);
  }
  if (const auto test = find_test_procedure(name)) return take_parameters(test->inputs, parameter);
  return {};
}

std::vector<Record> call_procedure(const ProcedureRegistry& registry, std::string_view name,
                                   std::vector<Value> args, const GraphBackend& graph) {
  // A built-in name always wins over a test procedure of the same name.
  if (registry.contains(name)) return registry.call(name, std::move(args), graph);
  // The test procedure gets the arguments by reference, not moved, and gets no graph.
  if (const auto test = find_test_procedure(name)) return run_test_procedure(*test, args);
  throw Error::ProcedureNotFound(std::string(name));
}

}  // namespace zub
