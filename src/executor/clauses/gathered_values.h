// The values a fused MATCH ... CREATE reads of each match of one input row, held while the search
// of that row runs (the CREATE waits for its end).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "result/value.h"

namespace zub::clauses {

// The values side by side, each as its number among the distinct values met: the nodes of a
// million matches are a few thousand values, each kept once, and the numbers grow in blocks
// rather than by copying all to twice the room. Other values are kept as they come. The first
// values of a row are kept as they come too: most input rows have a match or two, and looking
// each value up would cost more than it saves.
class GatheredValues {
 public:
  explicit GatheredValues(size_t reads) : last_(reads) {}

  // Lets go of the values of the last input row.
  void clear() {
    numbers_.clear();
    distinct_.clear();
    if (numbered_) {
      for (auto& known : known_) known.clear();
      numbered_ = false;
    }
    std::fill(last_.begin(), last_.end(), Last{});
  }

  // Adds the value of read `read` of a match.
  void add(size_t read, const Value& v) {
    Key key;
    if (!key_of(v, key)) {
      numbers_.push_back(fresh(v));
      return;
    }
    // A read most often takes the value it took in the match before.
    Last& last = last_[read];
    if (!last.set || last.key.kind != key.kind || last.key.identity != key.identity) {
      last = Last{true, key, number(key, v)};
    }
    numbers_.push_back(last.number);
  }

  // The `i`-th value added since the last clear().
  const Value& operator[](size_t i) const { return distinct_[numbers_[i]]; }

 private:
  static constexpr size_t kKnown = size_t(1) << 16;
  // Values added before the lookups start (a value met among them may be kept once more).
  static constexpr size_t kUnnumbered = 64;
  // What names a value among those met: a node held by id by its id (asking for its payload
  // would read the record), a node read or copied by its payload's address (a payload stays
  // alive in distinct_, so its address names it while it is there), an integer by itself.
  enum KeyKind : uint8_t { kStoredNode, kNodePayload, kInteger, kKeyKinds };
  struct Key {
    KeyKind kind = kInteger;
    uint64_t identity = 0;
  };
  static bool key_of(const Value& v, Key& key) {
    if (v.is_node()) {
      const NodeHandle& node = v.node_handle();
      key = node.read() ? Key{kNodePayload, uint64_t(uintptr_t(node.ref().get()))}
                        : Key{kStoredNode, node.id()};
      return true;
    }
    if (v.is_int()) {
      key = Key{kInteger, uint64_t(v.as_int())};
      return true;
    }
    return false;
  }
  struct Last {
    bool set = false;
    Key key;
    uint32_t number = 0;
  };

  // The number of `v`, named by `key`: the one it was given when met before, else a new one.
  uint32_t number(const Key& key, const Value& v) {
    if (numbers_.size() < kUnnumbered) return fresh(v);
    numbered_ = true;
    auto& known = known_[key.kind];
    const auto found = known.find(key.identity);
    if (found != known.end()) return found->second;
    const uint32_t number = fresh(v);
    // Past a bound the values seldom come back: they are kept as they come, unnumbered.
    if (known.size() < kKnown) known.emplace(key.identity, number);
    return number;
  }

  uint32_t fresh(const Value& v) {
    distinct_.push_back(v);
    return uint32_t(distinct_.size() - 1);
  }

  std::deque<uint32_t> numbers_;
  std::deque<Value> distinct_;
  std::unordered_map<uint64_t, uint32_t> known_[kKeyKinds];
  bool numbered_ = false;  // whether known_ holds anything
  std::vector<Last> last_;
};

}  // namespace zub::clauses
