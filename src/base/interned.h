// Shared names for stored records: a relationship type (Name) and a node's label list
// (LabelList) are kept once per process however many records carry them, and a record holds one
// pointer to the shared copy instead of its own strings.
//
// Shared copies are immutable and counted: the last holder to let go frees it. Both types read
// like the std::string and std::vector<std::string> they stand for (comparison, iteration,
// conversion), so code that reads records does not see the difference.
#pragma once

#include <fmt/format.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zub::storage {

// One shared value: its reference count, its hash and the value itself.
template <class T>
struct SharedEntry {
  std::atomic<uint32_t> refs{1};
  size_t hash = 0;
  T value;
};

// The shared copy of `value` with one more holder; `hash` must be the table's hash of the value.
SharedEntry<std::string>* acquire_name(std::string_view value);
SharedEntry<std::vector<std::string>>* acquire_labels(const std::string* first, size_t count);
// One holder fewer; frees the shared copy with its last holder.
void release_entry(SharedEntry<std::string>* e);
void release_entry(SharedEntry<std::vector<std::string>>* e);

// Holds a counted reference to a shared entry (or nothing, for the empty value).
template <class T>
class SharedRef {
 public:
  SharedRef() = default;
  explicit SharedRef(SharedEntry<T>* e) : e_(e) {}
  SharedRef(const SharedRef& o) : e_(o.e_) {
    if (e_) e_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  SharedRef(SharedRef&& o) noexcept : e_(o.e_) { o.e_ = nullptr; }
  SharedRef& operator=(const SharedRef& o) {
    SharedRef copy(o);
    std::swap(e_, copy.e_);
    return *this;
  }
  SharedRef& operator=(SharedRef&& o) noexcept {
    std::swap(e_, o.e_);
    return *this;
  }
  ~SharedRef() {
    if (e_) release_entry(e_);
  }
  SharedEntry<T>* get() const { return e_; }

 private:
  SharedEntry<T>* e_ = nullptr;
};

// A shared string: a relationship type or a property key.
class Name {
 public:
  Name() = default;
  Name(std::string_view s) : ref_(s.empty() ? nullptr : acquire_name(s)) {}  // NOLINT
  Name(const std::string& s) : Name(std::string_view(s)) {}                  // NOLINT
  Name(const char* s) : Name(std::string_view(s)) {}                         // NOLINT

  const std::string& str() const { return ref_.get() ? ref_.get()->value : empty_string(); }
  operator const std::string&() const { return str(); }  // NOLINT: reads like a string
  operator std::string_view() const { return str(); }    // NOLINT
  size_t size() const { return str().size(); }
  bool empty() const { return ref_.get() == nullptr; }
  const char* c_str() const { return str().c_str(); }
  const char* data() const { return str().data(); }
  // The same pointer for equal names, for as long as one of them lives.
  const void* identity() const { return ref_.get(); }

  friend bool operator==(const Name& a, const Name& b) { return a.ref_.get() == b.ref_.get(); }
  friend bool operator==(const Name& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const Name& a, std::string_view b) { return a.str() == b; }
  friend bool operator==(const Name& a, const char* b) { return a.str() == b; }
  friend std::ostream& operator<<(std::ostream& os, const Name& n) { return os << n.str(); }
  friend std::string operator+(const std::string& a, const Name& b) { return a + b.str(); }
  friend std::string operator+(std::string&& a, const Name& b) { return std::move(a) + b.str(); }
  friend std::string operator+(const char* a, const Name& b) { return a + b.str(); }
  friend std::string operator+(const Name& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(const Name& a, const char* b) { return a.str() + b; }

 private:
  static const std::string& empty_string();
  SharedRef<std::string> ref_;
};

// A node's labels, in their stored order.
class LabelList {
 public:
  using value_type = std::string;
  using const_iterator = std::vector<std::string>::const_iterator;
  using iterator = const_iterator;
  using size_type = size_t;

  LabelList() = default;
  LabelList(const std::vector<std::string>& labels)  // NOLINT: reads like the vector
      : ref_(labels.empty() ? nullptr : acquire_labels(labels.data(), labels.size())) {}
  LabelList(std::initializer_list<std::string> labels)
      : ref_(labels.size() == 0 ? nullptr : acquire_labels(labels.begin(), labels.size())) {}

  const std::vector<std::string>& vector() const {
    return ref_.get() ? ref_.get()->value : empty_vector();
  }
  operator const std::vector<std::string>&() const { return vector(); }  // NOLINT
  size_t size() const { return vector().size(); }
  bool empty() const { return ref_.get() == nullptr; }
  const_iterator begin() const { return vector().begin(); }
  const_iterator end() const { return vector().end(); }
  const std::string& operator[](size_t i) const { return vector()[i]; }
  const std::string& front() const { return vector().front(); }
  const std::string& back() const { return vector().back(); }
  // Appends a label (the list is shared, so this takes the shared copy of the longer list).
  void push_back(std::string label);

  friend bool operator==(const LabelList& a, const LabelList& b) {
    return a.ref_.get() == b.ref_.get();
  }
  friend bool operator==(const LabelList& a, const std::vector<std::string>& b) {
    return a.vector() == b;
  }

 private:
  static const std::vector<std::string>& empty_vector();
  SharedRef<std::vector<std::string>> ref_;
};

}  // namespace zub::storage

template <>
struct fmt::formatter<zub::storage::Name> : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(const zub::storage::Name& n, Context& ctx) const {
    return fmt::formatter<std::string_view>::format(std::string_view(n.str()), ctx);
  }
};
