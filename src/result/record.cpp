/*
 * Builds rows over a shared list of column names: RecordColumns keeps the names in order with a
 * lookup from name to position, and Record keeps one value per column. Lookups by name go through
 * the column list to get a position into the values. Inserting a new name changes the column list,
 * so the list is copied first unless this row made it and is its only holder.
 */
#include "result/record.h"

#include <fmt/format.h>

#include "result/error.h"

namespace zub {

RecordColumns::RecordColumns(std::vector<std::string> names) {
  names_.reserve(names.size());
  // Each name goes through append, so its position is its index in the names vector.
  for (auto& n : names) append(std::move(n));
}

std::optional<size_t> RecordColumns::index_of(std::string_view name) const {
  const uint32_t* p = positions_.find(name);
  if (!p) return std::nullopt;
  return *p;
}

size_t RecordColumns::append(std::string name) {
  const size_t position = names_.size();
  positions_.append_unique(name, uint32_t(position));
  names_.push_back(std::move(name));
  return position;
}

namespace {
const std::vector<std::string>& no_columns() {
  static const std::vector<std::string> empty;
  return empty;
}
}  // namespace

Record::Record(std::shared_ptr<const RecordColumns> columns, std::vector<Value> values)
    : columns_(std::move(columns)), values_(std::move(values)) {
  const size_t width = columns_ ? columns_->size() : 0;
  if (values_.size() > width) {
    throw Error::Internal(fmt::format("row of {} values for {} columns", values_.size(), width));
  }
  // When there are fewer values than columns, resize pads the row with Null values, so 3 columns
  // and 1 value give a row of width 3.
  values_.resize(width);
}

const std::vector<std::string>& Record::columns() const {
  return columns_ ? columns_->names() : no_columns();
}

std::optional<size_t> Record::index_of(std::string_view name) const {
  if (!columns_) return std::nullopt;
  return columns_->index_of(name);
}

const Value* Record::get(std::string_view name) const {
  const auto i = index_of(name);
  return i ? &values_[*i] : nullptr;
}

Value* Record::get(std::string_view name) {
  const auto i = index_of(name);
  return i ? &values_[*i] : nullptr;
}

void Record::insert(std::string name, Value value) {
  if (const auto i = index_of(name)) {
    values_[*i] = std::move(value);
    return;
  }
  // Copy-on-write: other rows may share this column list.
  std::shared_ptr<RecordColumns> own;
  if (!columns_) {
    own = std::make_shared<RecordColumns>();
  } else if (owns_columns_ && columns_.use_count() == 1) {
    own = std::const_pointer_cast<RecordColumns>(columns_);
  } else {
    // Otherwise the shared list is copied, which leaves the columns of other rows unchanged.
    own = std::make_shared<RecordColumns>(*columns_);
  }
  own->append(std::move(name));
  columns_ = std::move(own);
  owns_columns_ = true;
  values_.push_back(std::move(value));
}

std::vector<std::pair<std::string, Value>> Record::clone_values() const {
  std::vector<std::pair<std::string, Value>> out;
  out.reserve(values_.size());
  const auto& names = columns();
  // Each entry gets a copy of its name and a deep clone of its value.
  for (size_t i = 0; i < values_.size(); ++i) out.emplace_back(names[i], values_[i].clone());
  return out;
}

std::string Record::debug_text() const {
  std::string out = "Record { columns: [";
  const auto& names = columns();
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    append_string_text(out, names[i]);
  }
  out += "], values: {";
  for (size_t i = 0; i < values_.size(); ++i) {
    if (i) out += ", ";
    append_string_text(out, names[i]);
    out += ": ";
    values_[i].append_debug_text(out);
  }
  out += "} }";
  return out;
}

}  // namespace zub
