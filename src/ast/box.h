// Box<T>: an owning pointer with value semantics.
//
// The syntax tree's recursive types hold their children through Box so that the defaulted copy
// of any node is a deep copy and each node has exactly one owner. A Box is never null except
// after it has been moved from.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace zub::ast {

template <class T>
class Box {
 public:
  // Implicit from anything a T can be made of, so a node converts to its owning pointer.
  // std::conjunction stops at a Box argument, so T need not be complete where Box is copied.
  template <class U, class = std::enable_if_t<std::conjunction_v<
                         std::negation<std::is_same<std::decay_t<U>, Box>>, std::is_constructible<T, U&&>>>>
  Box(U&& value) : ptr_(std::make_unique<T>(std::forward<U>(value))) {}  // NOLINT
  Box(const Box& other) : ptr_(std::make_unique<T>(*other.ptr_)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) ptr_ = std::make_unique<T>(*other.ptr_);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_.get(); }
  const T* operator->() const { return ptr_.get(); }
  T* get() { return ptr_.get(); }
  const T* get() const { return ptr_.get(); }

  // Hands the owned node over; the Box is empty afterwards (used by iterative teardown).
  std::unique_ptr<T> release_owned() { return std::move(ptr_); }
  // Wraps an already allocated node.
  static Box adopt(std::unique_ptr<T> p) {
    Box b(AdoptTag{});
    b.ptr_ = std::move(p);
    return b;
  }

 private:
  struct AdoptTag {};
  explicit Box(AdoptTag) {}
  std::unique_ptr<T> ptr_;
};

}  // namespace zub::ast
