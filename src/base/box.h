// Box<T>: a T kept on the heap behind one pointer, with the value semantics of a T (a copy is a
// deep copy). Stored values keep their wide kinds in boxes so that a value is two words wide
// whatever it holds; the syntax tree holds its children in boxes (ast::Box, a thin layer adding
// its conversions) so that each node has one owner and a defaulted copy is a deep copy.
//
// A box is never empty except after a move (or release_owned); copying an empty box gives an
// empty box.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace zub {

template <class T>
class Box {
 public:
  Box() : p_(new T()) {}
  // Makes the T of `args`. A lone Box argument is a copy or a move, never a T made of a box; the
  // test needs no complete T, so boxes of types still being declared can be copied.
  template <class... A>
  requires(sizeof...(A) > 0 &&
           !(sizeof...(A) == 1 &&
             (std::is_base_of_v<Box, std::remove_cvref_t<A>> && ...))) explicit Box(A&&... args)
      : p_(new T(std::forward<A>(args)...)) {}
  Box(const Box& other) : p_(other.p_ ? new T(*other.p_) : nullptr) {}
  Box(Box&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Box& operator=(const Box& other) {
    if (this != &other) reset(other.p_ ? new T(*other.p_) : nullptr);
    return *this;
  }
  Box& operator=(Box&& other) noexcept {
    if (this != &other) reset(std::exchange(other.p_, nullptr));
    return *this;
  }
  ~Box() { delete p_; }

  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_; }
  const T* operator->() const { return p_; }
  T* get() { return p_; }
  const T* get() const { return p_; }

  // Hands the owned T over; the box is empty afterwards (for teardown without recursion).
  std::unique_ptr<T> release_owned() { return std::unique_ptr<T>(std::exchange(p_, nullptr)); }
  // A box owning an already allocated T.
  static Box adopt(std::unique_ptr<T> p) {
    Box b(Adopted{}, p.release());
    return b;
  }

 protected:
  struct Adopted {};
  Box(Adopted, T* p) noexcept : p_(p) {}

 private:
  // The new T is in place before the old one goes, which may own what `p` came from.
  void reset(T* p) noexcept { delete std::exchange(p_, p); }

  T* p_;
};

// The type a variant alternative stands for: T for a Box<T>, else the alternative itself.
template <class T>
struct Unboxed {
  using type = T;
};
template <class T>
struct Unboxed<Box<T>> {
  using type = T;
};

// The value a variant alternative stands for: the boxed T, or the alternative itself.
template <class T>
T& unbox(T& x) {
  return x;
}
template <class T>
const T& unbox(const T& x) {
  return x;
}
template <class T>
T& unbox(Box<T>& x) {
  return *x;
}
template <class T>
const T& unbox(const Box<T>& x) {
  return *x;
}

}  // namespace zub
