// The procedure interface: what a CALL clause calls by its qualified name. A procedure describes
// itself with a signature and, given the evaluated arguments and the store, returns records whose
// column names are what YIELD refers to.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "result/record.h"
#include "result/value.h"

namespace zub {

class GraphBackend;

enum class ProcedureMode : uint8_t { Read, Write, Schema, Dbms };

// "Read", "Write", "Schema", "Dbms".
const char* procedure_mode_text(ProcedureMode mode);

struct ProcedureInput {
  std::string name;
  std::string type_name;
  std::optional<Value> default_value;
};

struct ProcedureOutput {
  std::string name;       // the result column
  std::string type_name;  // in the words of the type names, e.g. "STRING"
};

struct ProcedureSignature {
  std::string name;  // qualified, as registered and called: "db.labels"
  std::string description;
  std::vector<ProcedureInput> inputs;
  std::vector<ProcedureOutput> outputs;
  ProcedureMode mode = ProcedureMode::Read;
};

// What one call receives: the evaluated arguments and the store, both borrowed for the call.
struct ProcedureContext {
  std::span<const Value> args;
  const GraphBackend& graph;
};

class Procedure {
 public:
  virtual ~Procedure() = default;
  // A new signature each time.
  virtual ProcedureSignature signature() const = 0;
  // The records in the order the procedure produces them; errors are thrown as zub::Error.
  virtual std::vector<Record> call(const ProcedureContext& context) const = 0;
};

}  // namespace zub
