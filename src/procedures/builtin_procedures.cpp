/*
 * Implements the built-in listing procedures. Three of them scan the whole graph and collect the
 * distinct label, relationship-type or property-key texts; the fourth lists the registered
 * procedure signatures. The three graph listings build their read-mode, single-STRING-column
 * signature through listing_signature and turn their set of texts into sorted records through
 * listing_records. ListProcedures sorts its stored signatures by name and emits name, description
 * and mode per row.
 */
#include "procedures/builtin_procedures.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "graph/storage/graph_backend.h"

namespace zub {

namespace {

// The one output column carries the same name that listing_records later uses for the records'
// column header.
ProcedureSignature listing_signature(const char* name, const char* description,
                                     const char* column) {
  ProcedureSignature s;
  s.name = name;
  s.description = description;
  s.outputs.push_back(ProcedureOutput{column, "STRING"});
  s.mode = ProcedureMode::Read;
  return s;
}

// The distinct texts, sorted by bytes, one single-column record each. The texts are views into
// the store, valid for the call; only the distinct ones are copied.
std::vector<Record> listing_records(std::unordered_set<std::string_view>& distinct,
                                    const char* column) {
  // The set has no order, so the texts are copied into a vector to be sorted; an empty set yields
  // no records.
  std::vector<std::string_view> sorted(distinct.begin(), distinct.end());
  // For example, "B" sorts before "a" (byte values 66 and 97), and "P" sorts before "PP".
  std::sort(sorted.begin(), sorted.end());  // string_view compares bytes, shorter prefix first
  // One header object is shared by every record instead of being built per row.
  const auto columns = std::make_shared<const RecordColumns>(std::vector<std::string>{column});
  std::vector<Record> out;
  out.reserve(sorted.size());
  for (std::string_view text : sorted) {
    out.emplace_back(columns, std::vector<Value>{Value::string(std::string(text))});
  }
  return out;
}

}  // namespace

ProcedureSignature LabelsProcedure::signature() const {
  return listing_signature("db.labels", "List all node labels in use", "label");
}

std::vector<Record> LabelsProcedure::call(const ProcedureContext& context) const {
  std::unordered_set<std::string_view> labels;
  auto nodes = context.graph.all_nodes();
  while (const GraphNode* node = nodes->next()) {
    // Inserting into the set collapses duplicates, so a label carried by many nodes is listed
    // once.
    for (const std::string& label : node->labels) labels.insert(label);
  }
  return listing_records(labels, "label");
}

ProcedureSignature RelationshipTypesProcedure::signature() const {
  return listing_signature("db.relationshipTypes", "List all relationship types in use",
                           "relationshipType");
}

std::vector<Record> RelationshipTypesProcedure::call(const ProcedureContext& context) const {
  std::unordered_set<std::string_view> types;
  auto relationships = context.graph.all_relationships();
  while (const auto rel = relationships->next()) types.insert((*rel)->rel_type);
  return listing_records(types, "relationshipType");
}

ProcedureSignature PropertyKeysProcedure::signature() const {
  return listing_signature("db.propertyKeys", "List all property keys in use", "propertyKey");
}

// Keys from nodes and relationships go into one set, so a key used on both is listed once.
std::vector<Record> PropertyKeysProcedure::call(const ProcedureContext& context) const {
  std::unordered_set<std::string_view> keys;
  auto nodes = context.graph.all_nodes();
  while (const GraphNode* node = nodes->next()) {
    for (const auto& entry : node->properties) keys.insert(entry.first);
  }
  auto relationships = context.graph.all_relationships();
  while (const auto rel = relationships->next()) {
    for (const auto& entry : (*rel)->properties) keys.insert(entry.first);
  }
  return listing_records(keys, "propertyKey");
}

ProcedureSignature ListProcedures::signature() const {
  ProcedureSignature s;
  s.name = "dbms.procedures";
  s.description = "List all registered procedures";
  s.outputs = {{"name", "STRING"}, {"description", "STRING"}, {"mode", "STRING"}};
  s.mode = ProcedureMode::Dbms;
  return s;
}

std::vector<Record> ListProcedures::call(const ProcedureContext&) const {
  // Sorting pointers avoids copying the signatures; the pointers stay valid because signatures_ is
  // not changed during this const call.
  std::vector<const ProcedureSignature*> sorted;
  sorted.reserve(signatures_.size());
  for (const ProcedureSignature& s : signatures_) sorted.push_back(&s);
  // With a stable sort, signatures with equal names keep the order they have in signatures_.
  std::stable_sort(
      sorted.begin(), sorted.end(),
      [](const ProcedureSignature* a, const ProcedureSignature* b) { return a->name < b->name; });
  const auto columns = std::make_shared<const RecordColumns>(
      std::vector<std::string>{"name", "description", "mode"});
  std::vector<Record> out;
  out.reserve(sorted.size());
  for (const ProcedureSignature* s : sorted) {
    // The mode enum is emitted as text through procedure_mode_text, so every column of the row is
    // a string.
    out.emplace_back(columns,
                     std::vector<Value>{Value::string(s->name), Value::string(s->description),
                                        Value::string(procedure_mode_text(s->mode))});
  }
  return out;
}

}  // namespace zub
