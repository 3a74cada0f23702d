// The buffers of result rows a caller has read and given back, kept by the calling thread for the
// rows of its next query: a query run in a loop then makes its rows and row lists without
// allocating. Only a few buffers of a modest size are kept, and never a value.
//
//   SpareRows& spare = SpareRows::of_this_thread();
//   std::vector<Value> row = spare.row(width);   // empty, room for `width` values
//   ...
//   spare.give(std::move(records));               // the records' buffers, their values let go
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "result/record.h"
#include "result/value.h"

namespace zub {

class SpareRows {
 public:
  static SpareRows& of_this_thread();

  // An empty row with room for `n` values.
  std::vector<Value> row(size_t n) { return take(rows_, n); }
  // An empty list with room for `n` rows, or `n` records.
  std::vector<std::vector<Value>> rows(size_t n) { return take(row_lists_, n); }
  std::vector<Record> records(size_t n) { return take(record_lists_, n); }

  // Keeps the buffers given (the values, rows and records in them are let go first).
  void give(std::vector<Value>&& row) { keep(rows_, std::move(row)); }
  void give(std::vector<std::vector<Value>>&& rows) {
    for (std::vector<Value>& row : rows) give(std::move(row));
    keep(row_lists_, std::move(rows));
  }
  void give(std::vector<Record>&& records) {
    for (Record& record : records) give(record.take_values());
    keep(record_lists_, std::move(records));
  }

 private:
  // At most this many buffers of each kind, of at most this many elements: what a loop of small
  // queries needs, and little memory when a thread stops querying.
  static constexpr size_t kKept = 8;
  static constexpr size_t kLargest = 64;

  SpareRows();

  // A kept buffer with room for `n`, or a new one.
  template <class V>
  static V take(std::vector<V>& kept, size_t n) {
    if (!kept.empty() && kept.back().capacity() >= n) [[likely]] {
      V v = std::move(kept.back());
      kept.pop_back();
      return v;
    }
    V v;
    v.reserve(n);
    return v;
  }

  template <class V>
  static void keep(std::vector<V>& kept, V&& v) {
    v.clear();
    if (v.capacity() == 0 || v.capacity() > kLargest || kept.size() == kKept) return;
    kept.push_back(std::move(v));
  }

  std::vector<std::vector<Value>> rows_;
  std::vector<std::vector<std::vector<Value>>> row_lists_;
  std::vector<std::vector<Record>> record_lists_;
};

}  // namespace zub
