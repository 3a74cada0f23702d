// Where a CALL meets the two procedure registries: the per-query registry first, then the
// process-wide test procedures, else "Procedure not found: {}". Names are case-sensitive.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "procedures/procedure_registry.h"

namespace zub {

// Looks up a query parameter by name; null when the query has no such parameter.
using ParameterLookup = std::function<const Value*(std::string_view name)>;

// The arguments of a call written without any: each declared input, in order, taken from the
// query parameter of the same name (a copy). A name that neither registry knows gets no arguments
// (the call then reports it). A missing parameter is Error::InvalidArgument "Missing parameter for
// implicit argument resolution".
std::vector<Value> implicit_procedure_arguments(const ProcedureRegistry& registry,
                                                std::string_view name,
                                                const ParameterLookup& parameter);

// Calls the named procedure of `registry`, or else the test procedure of that name;
// Error::ProcedureNotFound with `name` when neither has it.
std::vector<Record> call_procedure(const ProcedureRegistry& registry, std::string_view name,
                                   std::vector<Value> args, const GraphBackend& graph);

}  // namespace zub
