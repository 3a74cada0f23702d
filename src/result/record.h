// A result row: ordered column names and one value per column.
//
// Rows produced together usually share one column list, so the list is held by a shared,
// copy-on-write `RecordColumns`: building and copying rows does not allocate per column, and a
// caller can resolve a column name to its position once (`index_of`) and then read `value_at`.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result/value.h"

namespace zub {

// An ordered list of distinct column names with a lookup from name to position.
class RecordColumns {
 public:
  RecordColumns() = default;
  explicit RecordColumns(std::vector<std::string> names);  // names must be distinct

  const std::vector<std::string>& names() const { return names_; }
  size_t size() const { return names_.size(); }
  std::optional<size_t> index_of(std::string_view name) const;
  // Appends a name that is not present; returns its position.
  size_t append(std::string name);

 private:
  std::vector<std::string> names_;
  OrderedMap<uint32_t> positions_;
};

class Record {
 public:
  Record() = default;
  // A row over shared columns; `values` holds the values of the first columns, in column order
  // (missing trailing values are Null; more values than columns is an Internal error).
  Record(std::shared_ptr<const RecordColumns> columns, std::vector<Value> values);

  const std::vector<std::string>& columns() const;
  size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }

  std::optional<size_t> index_of(std::string_view name) const;
  // The value under a column name; null when the row has no such column.
  const Value* get(std::string_view name) const;
  Value* get(std::string_view name);
  const Value& value_at(size_t i) const { return values_[i]; }
  Value& value_at(size_t i) { return values_[i]; }
  const std::vector<Value>& values() const { return values_; }
  // Hands over the values (the record is then empty, and keeps its columns).
  std::vector<Value> take_values() { return std::move(values_); }
  const std::shared_ptr<const RecordColumns>& shared_columns() const { return columns_; }

  // A new name is appended to the columns; a present name keeps its position and gets the value.
  void insert(std::string name, Value value);

  // Deep copy of the (name, value) entries, in column order.
  std::vector<std::pair<std::string, Value>> clone_values() const;

  // `Record { columns: ["n"], values: {"n": Integer(1)} }`.
  std::string debug_text() const;

 private:
  std::shared_ptr<const RecordColumns> columns_;
  // Set when this row (or the row it was copied from) made `columns_` itself, as a non-const
  // object: only then may `insert` extend it in place once no other row shares it. A list handed
  // in by a caller may have been created const and is always copied before it changes.
  bool owns_columns_ = false;
  std::vector<Value> values_;
};

}  // namespace zub
