#include "base/interned.h"

#include <mutex>
#include <unordered_map>

namespace zub::storage {

namespace {

size_t hash_of(std::string_view s) { return std::hash<std::string_view>{}(s); }

size_t hash_of(const std::string* first, size_t count) {
  size_t h = count;
  for (size_t i = 0; i < count; ++i) h = (h ^ hash_of(first[i])) * 0x100000001b3ULL;
  return h;
}

bool same(const std::string& a, std::string_view b) { return a == b; }
bool same(const std::vector<std::string>& a, std::pair<const std::string*, size_t> b) {
  if (a.size() != b.second) return false;
  for (size_t i = 0; i < b.second; ++i)
    if (a[i] != b.first[i]) return false;
  return true;
}

// The shared copies of one kind, found by hash. Entries whose count has dropped to zero are being
// freed by their last holder: a lookup passes them by and makes a fresh copy, and the freeing
// holder only unlists its own entry.
template <class T>
class SharedTable {
 public:
  template <class Probe, class Make>
  SharedEntry<T>* acquire(size_t hash, const Probe& probe, Make&& make) {
    std::lock_guard lock(mutex_);
    auto [lo, hi] = entries_.equal_range(hash);
    for (auto it = lo; it != hi; ++it) {
      SharedEntry<T>* e = it->second;
      if (!same(e->value, probe)) continue;
      uint32_t refs = e->refs.load(std::memory_order_relaxed);
      while (refs != 0 &&
             !e->refs.compare_exchange_weak(refs, refs + 1, std::memory_order_relaxed)) {
      }
      if (refs != 0) return e;
    }
    auto* e = new SharedEntry<T>();
    e->hash = hash;
    e->value = make();
    entries_.emplace(hash, e);
    return e;
  }

  void release(SharedEntry<T>* e) {
    if (e->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    {
      std::lock_guard lock(mutex_);
      auto [lo, hi] = entries_.equal_range(e->hash);
      for (auto it = lo; it != hi; ++it) {
        if (it->second == e) {
          entries_.erase(it);
          break;
        }
      }
    }
    delete e;
  }

 private:
  std::mutex mutex_;
  std::unordered_multimap<size_t, SharedEntry<T>*> entries_;
};

// Never destroyed: records in static storage may let go of their names after static destructors
// have run.
SharedTable<std::string>& names() {
  static auto* table = new SharedTable<std::string>();
  return *table;
}

SharedTable<std::vector<std::string>>& label_lists() {
  static auto* table = new SharedTable<std::vector<std::string>>();
  return *table;
}

}  // namespace

SharedEntry<std::string>* acquire_name(std::string_view value) {
  return names().acquire(hash_of(value), value, [&] { return std::string(value); });
}

SharedEntry<std::vector<std::string>>* acquire_labels(const std::string* first, size_t count) {
  return label_lists().acquire(hash_of(first, count), std::make_pair(first, count),
                               [&] { return std::vector<std::string>(first, first + count); });
}

void release_entry(SharedEntry<std::string>* e) { names().release(e); }
void release_entry(SharedEntry<std::vector<std::string>>* e) { label_lists().release(e); }

const std::string& Name::empty_string() {
  static const std::string empty;
  return empty;
}

const std::vector<std::string>& LabelList::empty_vector() {
  static const std::vector<std::string> empty;
  return empty;
}

void LabelList::push_back(std::string label) {
  std::vector<std::string> longer = vector();
  longer.push_back(std::move(label));
  *this = LabelList(longer);
}

}  // namespace zub::storage
