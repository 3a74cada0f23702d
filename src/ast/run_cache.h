// Something the engine works out from a syntax node on its first run and keeps with the node for
// later runs of the same bound statement (a layout of slots, say). What is kept may point into the
// node, so a copy or a move of the node starts empty; what is kept never changes once set.
#pragma once

#include <atomic>
#include <memory>

namespace zub::ast {

class RunCache {
 public:
  RunCache() = default;
  RunCache(const RunCache&) {}
  RunCache(RunCache&&) noexcept {}
  RunCache& operator=(const RunCache&) {
    value_.store(nullptr);
    return *this;
  }
  RunCache& operator=(RunCache&&) noexcept {
    value_.store(nullptr);
    return *this;
  }

  // What was kept, as the type it was kept as; null when nothing was.
  template <class T>
  std::shared_ptr<const T> get() const {
    return std::static_pointer_cast<const T>(value_.load());
  }
  template <class T>
  void set(std::shared_ptr<const T> value) const {
    value_.store(std::move(value));
  }

 private:
  mutable std::atomic<std::shared_ptr<const void>> value_;
};

}  // namespace zub::ast
