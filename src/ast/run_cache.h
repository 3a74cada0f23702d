// What the engine keeps with a syntax node between runs of the same bound statement. What is kept
// may point into the node, so a copy or a move of the node starts empty.
#pragma once

#include <atomic>
#include <memory>

namespace zub::ast {

// A slot that a copy or a move of its node does not carry over.
template <class Pointer>
class NodeSlot {
 public:
  NodeSlot() = default;
  NodeSlot(const NodeSlot&) {}
  NodeSlot(NodeSlot&&) noexcept {}
  NodeSlot& operator=(const NodeSlot&) {
    value_.store(nullptr);
    return *this;
  }
  NodeSlot& operator=(NodeSlot&&) noexcept {
    value_.store(nullptr);
    return *this;
  }

 protected:
  mutable std::atomic<Pointer> value_;
};

// Something worked out from the node on its first run (a layout of slots, say); it never changes
// once set.
class RunCache : public NodeSlot<std::shared_ptr<const void>> {
 public:
  // What was kept, as the type it was kept as; null when nothing was.
  template <class T>
  std::shared_ptr<const T> get() const {
    return std::static_pointer_cast<const T>(value_.load());
  }
  template <class T>
  void set(std::shared_ptr<const T> value) const {
    value_.store(std::move(value));
  }
};

// Working state made for the node (a search laid out, with its buffers), lent to one run at a
// time: a run takes it, or makes its own when another run holds it, and gives it back when done.
class RunSpare : public NodeSlot<std::shared_ptr<void>> {
 public:
  // The spare, now the caller's; null when there is none.
  template <class T>
  std::shared_ptr<T> take() const {
    return std::static_pointer_cast<T>(value_.exchange(nullptr));
  }
  template <class T>
  void give(std::shared_ptr<T> value) const {
    value_.store(std::move(value));
  }
};

}  // namespace zub::ast
