// The query entry: the one operation through which a query script with its parameters runs
// against a store.
//
// Usage:
//   ValueMap params; params.insert("name", Value::string("Alice"));
//   QueryOutcome out = execute_with_params(store, "CREATE (n {name: $name}) RETURN n", params);
//   if (const QueryError* e = out.error()) ... e->message() ...
//   else for (const Record& row : out.result().rows) ...
//
// A query changes the store completely or not at all: on any failure every change it made is
// undone before the error is returned.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "graph/changes/mutation_effects.h"
#include "result/error.h"
#include "result/record.h"
#include "result/value.h"

namespace zub {

class GraphBackend;
class JournaledStore;

// The column names of a result. A query's columns are those its records share, kept with the
// statement between runs: the result holds them rather than a copy of its own.
class ColumnList {
 public:
  ColumnList() = default;
  explicit ColumnList(std::shared_ptr<const RecordColumns> shared) : shared_(std::move(shared)) {}
  explicit ColumnList(std::vector<std::string> names) : own_(std::move(names)) {}

  const std::vector<std::string>& names() const { return shared_ ? shared_->names() : own_; }
  operator const std::vector<std::string>&() const { return names(); }  // NOLINT: reads as names
  size_t size() const { return names().size(); }
  bool empty() const { return names().empty(); }
  const std::string& operator[](size_t i) const { return names()[i]; }
  const std::string& at(size_t i) const { return names().at(i); }
  auto begin() const { return names().begin(); }
  auto end() const { return names().end(); }
  friend bool operator==(const ColumnList& a, const std::vector<std::string>& b) {
    return a.names() == b;
  }

 private:
  std::shared_ptr<const RecordColumns> shared_;
  std::vector<std::string> own_;
};

struct QueryResult {
  ColumnList columns;  // of the last statement
  std::vector<Record> rows;          // of the last statement; they share one column list
  MutationEffects effects;           // of every statement of the script
};

class QueryOutcome {
 public:
  // A success with an empty result, to be filled in place.
  QueryOutcome() : inner_(std::in_place_type<QueryResult>) {}
  explicit QueryOutcome(QueryResult r) : inner_(std::move(r)) {}
  explicit QueryOutcome(QueryError e) : inner_(std::move(e)) {}
  bool ok() const { return std::holds_alternative<QueryResult>(inner_); }
  const QueryError* error() const { return std::get_if<QueryError>(&inner_); }
  QueryResult& result() { return std::get<QueryResult>(inner_); }
  const QueryResult& result() const { return std::get<QueryResult>(inner_); }

 private:
  std::variant<QueryResult, QueryError> inner_;
};

// Called after the last statement succeeded, while its changes can still be undone (the
// write-ahead log appends here). A zub::Error it throws undoes the query and becomes its error.
using BeforeCommit = std::function<void(const QueryResult&)>;

struct QueryOptions {
  // Off only to measure what recording the changes costs: a failed query then keeps its changes.
  bool journal = true;
  // Tests only: each step of a query's plan runs to its end before the next one starts, as a
  // clause-at-a-time execution would, and matched nodes and relationships are copied out of the
  // store at once instead of held by id; the rows, errors and changes must not differ.
  bool reference_plan = false;
};

// Parses, builds, binds and runs every statement of `query` in order. The parameters are only
// read, and only during the call. Never throws a zub::Error: failures come back as the outcome's
// QueryError, and the store is then exactly as it was before the call.
QueryOutcome execute_with_params(GraphBackend& store, std::string_view query,
                                 const ValueMap& parameters, const BeforeCommit& before_commit = {},
                                 QueryOptions options = {});

// Changes made to a store outside a query (direct creation from Python) that must be undone as a
// whole when what follows them fails, such as writing them to a log: they go through the journal
// a query writes through.
//
//   UndoableChanges changes(store);
//   create(changes.store());
//   try { log(); changes.keep(); } catch (...) { changes.undo(); throw; }
class UndoableChanges {
 public:
  explicit UndoableChanges(GraphBackend& store);
  ~UndoableChanges();
  UndoableChanges(const UndoableChanges&) = delete;
  UndoableChanges& operator=(const UndoableChanges&) = delete;

  // Where the changes are made.
  GraphBackend& store();
  // The changes made so far stay: they are no longer undone.
  void keep();
  // Undoes every change not kept, newest first. Error::Internal when an inverse fails.
  void undo();

 private:
  std::unique_ptr<JournaledStore> journal_;
};

}  // namespace zub
