// ValueTable: the entries of one property index, from a value to the slots of the nodes holding it.
//
// Values are compared by identity (equal debug texts: the kind is part of the value, so 1, 1.0
// and "1" are three values). A cell holds the value's hash and one holder's slot; the value itself
// is read back from that holder when a lookup needs to compare, so a value held by one node costs
// one 16-byte cell and nothing else. Only values held by several nodes get a slot set.
//
// The caller keeps the table current: a holder's stored value must be the entry's value whenever
// the table is used (remove a holder before its value changes, add it after).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "graph/storage/slot_set.h"
#include "result/property_value.h"

namespace zub::storage {

// A hash that agrees with identity: values with equal debug texts hash alike.
uint64_t identity_hash(const PropertyValue& v);
// True when the two values have equal debug texts.
bool same_identity(const PropertyValue& a, const PropertyValue& b);

class ValueTable {
 public:
  // The value a holder slot stores under the index's key (never null for a holder).
  using ValueOf = std::function<const PropertyValue*(uint32_t slot)>;

  // True when the slot was not yet a holder of the value.
  bool insert(const PropertyValue& value, uint32_t slot, const ValueOf& value_of);
  // True when the slot was a holder of the value.
  bool erase(const PropertyValue& value, uint32_t slot, const ValueOf& value_of);
  // Calls `fn` with each holder of the value, in ascending slot order; returns how many there are.
  uint64_t holders(const PropertyValue& value, const ValueOf& value_of,
                   const std::function<void(uint32_t)>& fn) const;
  // True when a slot other than `self` holds the value.
  bool held_by_other(const PropertyValue& value, uint32_t self, const ValueOf& value_of) const;
  // True when some value has several holders.
  bool has_shared_value() const { return shared_ != 0; }
  uint64_t size() const { return size_; }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Cell {
    uint64_t hash = 0;
    uint32_t slot = kNone;  // a holder; kNone marks an empty cell
    uint32_t set = kNone;   // index into sets_ when the value has several holders
  };

  // The cell of the value, or the empty cell where it would go.
  size_t locate(const PropertyValue& value, uint64_t hash, const ValueOf& value_of) const;
  void grow();
  void erase_cell(size_t i);

  std::vector<Cell> cells_;
  std::vector<SlotSet> sets_;
  std::vector<uint32_t> free_sets_;
  uint64_t size_ = 0;    // values present
  uint64_t shared_ = 0;  // values with several holders
};

}  // namespace zub::storage
