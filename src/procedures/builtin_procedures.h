// The built-in procedures. The three listings walk the live records of the store (not its
// indexes), keep each text once and return them sorted by bytes, one record per text.
#pragma once

#include <vector>

#include "procedures/procedure.h"

namespace zub {

// db.labels: every label of every node, column "label".
class LabelsProcedure : public Procedure {
 public:
  ProcedureSignature signature() const override;
  std::vector<Record> call(const ProcedureContext& context) const override;
};

// db.relationshipTypes: the type of every relationship, column "relationshipType".
class RelationshipTypesProcedure : public Procedure {
 public:
  ProcedureSignature signature() const override;
  std::vector<Record> call(const ProcedureContext& context) const override;
};

// db.propertyKeys: every property key of every node and relationship, column "propertyKey".
class PropertyKeysProcedure : public Procedure {
 public:
  ProcedureSignature signature() const override;
  std::vector<Record> call(const ProcedureContext& context) const override;
};

// dbms.procedures: the signatures it was given, as records (name, description, mode) sorted by
// name.
class ListProcedures : public Procedure {
 public:
  explicit ListProcedures(std::vector<ProcedureSignature> signatures)
      : signatures_(std::move(signatures)) {}
  ProcedureSignature signature() const override;
  std::vector<Record> call(const ProcedureContext& context) const override;

 private:
  std::vector<ProcedureSignature> signatures_;
};

}  // namespace zub
