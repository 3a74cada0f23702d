// Boxed<T>: a T kept on the heap behind one pointer, with the value semantics of a T (a copy is a
// deep copy). A stored value keeps its wide kinds (strings, lists, date-times, durations, extended
// dates) boxed so that the value is two words wide whatever it holds: the numbers and booleans
// that make up most properties then cost no more than their place in the map.
//
// A box is never empty except after a move, which only the owning value's own move does before it
// resets itself.
#pragma once

#include <type_traits>
#include <utility>

namespace zub {

template <class T>
class Boxed {
 public:
  Boxed() : p_(new T()) {}
  template <class... A>
  requires(sizeof...(A) > 0 &&
           !(sizeof...(A) == 1 &&
             (std::is_same_v<std::remove_cvref_t<A>, Boxed> && ...))) explicit Boxed(A&&... args)
      : p_(new T(std::forward<A>(args)...)) {}
  Boxed(const Boxed& other) : p_(other.p_ ? new T(*other.p_) : nullptr) {}
  Boxed(Boxed&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Boxed& operator=(const Boxed& other) {
    if (this != &other) {
      Boxed copy(other);
      std::swap(p_, copy.p_);
    }
    return *this;
  }
  Boxed& operator=(Boxed&& other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Boxed() { delete p_; }

  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }

 private:
  T* p_;
};

// The type a variant alternative stands for: T for a Boxed<T>, else the alternative itself.
template <class T>
struct Unboxed {
  using type = T;
};
template <class T>
struct Unboxed<Boxed<T>> {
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
T& unbox(Boxed<T>& x) {
  return *x;
}
template <class T>
const T& unbox(const Boxed<T>& x) {
  return *x;
}

}  // namespace zub
