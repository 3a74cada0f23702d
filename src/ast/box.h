// ast::Box<T>: the owning box of the syntax tree's recursive types, so that the defaulted copy of
// any node is a deep copy and each node has exactly one owner. It adds to zub::Box the conversion
// the tree builder relies on: anything a T can be made of converts implicitly to its box.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "base/box.h"

namespace zub::ast {

template <class T>
class Box : public zub::Box<T> {
  using Base = zub::Box<T>;

 public:
  // Implicit from anything a T can be made of, so a node converts to its owning pointer.
  // std::conjunction stops at a Box argument, so T need not be complete where Box is copied.
  template <class U,
            class = std::enable_if_t<std::conjunction_v<
                std::negation<std::is_same<std::decay_t<U>, Box>>, std::is_constructible<T, U&&>>>>
  Box(U&& value) : Base(std::forward<U>(value)) {}  // NOLINT
  Box(const Box&) = default;
  Box(Box&&) noexcept = default;
  Box& operator=(const Box&) = default;
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  // Wraps an already allocated node.
  static Box adopt(std::unique_ptr<T> p) { return Box(typename Base::Adopted{}, p.release()); }

 private:
  Box(typename Base::Adopted tag, T* p) noexcept : Base(tag, p) {}
};

}  // namespace zub::ast
