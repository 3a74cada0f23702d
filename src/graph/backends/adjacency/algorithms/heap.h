// BinaryHeap: the array heap the searches keep their frontier in.
//
// `Before(a, b)` says a comes strictly before b. Push lifts the new entry while it comes strictly
// before its parent. Pop moves the last entry to the root, sinks it all the way to the bottom
// (to the right child unless the left one comes strictly before it) and then lifts it again.
// This fixed discipline makes the pop order of equal entries reproducible; the std heap
// functions promise no such order and need a strict weak ordering, which NaN costs break.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace zub::adjacency {

template <class T, class Before>
class BinaryHeap {
 public:
  explicit BinaryHeap(Before before = Before()) : before_(std::move(before)) {}

  bool empty() const { return data_.empty(); }
  size_t size() const { return data_.size(); }
  void reserve(size_t n) { data_.reserve(n); }
  void clear() { data_.clear(); }

  void push(T item) {
    data_.push_back(std::move(item));
    sift_up(data_.size() - 1);
  }

  std::optional<T> pop() {
    if (data_.empty()) return std::nullopt;
    T top = std::move(data_.front());
    T last = std::move(data_.back());
    data_.pop_back();
    if (!data_.empty()) {
      data_.front() = std::move(last);
      sift_down_to_bottom_then_up();
    }
    return top;
  }

 private:
  void sift_up(size_t pos) {
    T item = std::move(data_[pos]);
    while (pos > 0) {
      size_t parent = (pos - 1) / 2;
      if (!before_(item, data_[parent])) break;
      data_[pos] = std::move(data_[parent]);
      pos = parent;
    }
    data_[pos] = std::move(item);
  }

  void sift_down_to_bottom_then_up() {
    const size_t end = data_.size();
    T item = std::move(data_[0]);
    size_t pos = 0;
    size_t child = 1;
    while (child + 1 < end) {
      if (!before_(data_[child], data_[child + 1])) ++child;
      data_[pos] = std::move(data_[child]);
      pos = child;
      child = 2 * pos + 1;
    }
    if (child + 1 == end) {
      data_[pos] = std::move(data_[child]);
      pos = child;
    }
    data_[pos] = std::move(item);
    sift_up(pos);
  }

  std::vector<T> data_;
  Before before_;
};

}  // namespace zub::adjacency
