// ValueTable: the entries of one property index, from a value to the slots of the nodes holding it.
//
// Values are compared by identity (equal debug texts: the kind is part of the value, so 1, 1.0
// and "1" are three values). A cell holds the value's 64-bit cell key and one holder's slot, so a
// value held by one node costs one 12-byte cell and nothing else; only values held by several
// nodes get a slot set. The cell key of a boolean or of an integer within 60 bits is the value
// itself: a lookup of one (the commonest key, an id) decides in the cell, without reading the
// holder's record. For any other value the key is a hash, and a match is confirmed against the
// value read back from a holder.
//
// The caller keeps the table current: a holder's stored value must be the entry's value whenever
// the table is used (remove a holder before its value changes, add it after). `value_of` is any
// callable `const PropertyValue*(uint32_t slot)` giving what a holder slot stores under the
// index's key (never null for a holder); it is a template parameter so the read inlines.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/hash_mix.h"
#include "graph/storage/slot_set.h"
#include "result/property_value.h"

namespace zub::storage {

// A flat value (bool, integer, float or string) to look up, named without building a stored
// value: a lookup makes no copy of a string and no value to destroy.
struct FlatKey {
  PropertyKind kind = PropertyKind::Bool;
  bool b = false;      // Bool
  int64_t i = 0;       // Integer
  double d = 0;        // Float
  std::string_view s;  // String

  static FlatKey boolean(bool v) {
    FlatKey k;
    k.b = v;
    return k;
  }
  static FlatKey integer(int64_t v) {
    FlatKey k;
    k.kind = PropertyKind::Integer;
    k.i = v;
    return k;
  }
  static FlatKey floating(double v) {
    FlatKey k;
    k.kind = PropertyKind::Float;
    k.d = v;
    return k;
  }
  static FlatKey string(std::string_view v) {
    FlatKey k;
    k.kind = PropertyKind::String;
    k.s = v;
    return k;
  }
};

// A hash that agrees with identity: values with equal debug texts hash alike (a flat key hashes
// as the stored value it names).
uint64_t identity_hash(const PropertyValue& v);
uint64_t identity_hash(const FlatKey& k);
// True when the two values have equal debug texts.
bool same_identity(const PropertyValue& a, const PropertyValue& b);
bool same_identity(const PropertyValue& a, const FlatKey& k);

// The cell key of a value: the top four bits say how the other 60 read. Booleans and integers
// that fit in 60 bits keep their value there, under their kind, so equal keys mean the same
// value; anything else keeps 60 bits of its identity hash, under its kind or, for a wider
// integer, under a code of its own (no hashed key can equal a value-carrying one). Values of the
// same identity get the same key.
namespace cell_keys {
constexpr uint64_t kPayload = (uint64_t(1) << 60) - 1;
constexpr uint64_t kWideInteger = 15;
static_assert(kPropertyKindCount <= kWideInteger, "a code per kind, and one more");
inline uint64_t coded(uint64_t code, uint64_t payload) {
  return code << 60 | (payload & kPayload);
}
inline uint64_t coded(PropertyKind kind, uint64_t payload) {
  return coded(static_cast<uint64_t>(kind), payload);
}
inline bool fits(int64_t i) {
  return i >= -(int64_t(1) << 59) && i < (int64_t(1) << 59);
}
}  // namespace cell_keys

// The parts of a stored value and of a flat key that a cell key reads, read alike.
struct KeyParts {
  static PropertyKind kind(const PropertyValue& v) { return v.kind(); }
  static PropertyKind kind(const FlatKey& k) { return k.kind; }
  static bool boolean(const PropertyValue& v) { return v.as_bool(); }
  static bool boolean(const FlatKey& k) { return k.b; }
  static int64_t integer(const PropertyValue& v) { return v.as_int(); }
  static int64_t integer(const FlatKey& k) { return k.i; }
};

template <class Key>
requires std::same_as<Key, PropertyValue> || std::same_as<Key, FlatKey>
inline uint64_t cell_key(const Key& k) {
  using namespace cell_keys;
  using P = KeyParts;
  switch (P::kind(k)) {
    case PropertyKind::Bool:
      return coded(PropertyKind::Bool, P::boolean(k));
    case PropertyKind::Integer:
      return fits(P::integer(k))
                 ? coded(PropertyKind::Integer, static_cast<uint64_t>(P::integer(k)))
                 : coded(kWideInteger, identity_hash(k));
    default:
      return coded(P::kind(k), identity_hash(k));
  }
}
// True when equal cell keys settle that the values are the same.
inline bool key_decides(uint64_t key) {
  const uint64_t code = key >> 60;
  return code == static_cast<uint64_t>(PropertyKind::Bool) ||
         code == static_cast<uint64_t>(PropertyKind::Integer);
}

class ValueTable {
 public:
  // True when the slot was not yet a holder of the value.
  template <class ValueOf>
  bool insert(const PropertyValue& value, uint32_t slot, const ValueOf& value_of);
  // True when the slot was a holder of the value.
  template <class ValueOf>
  bool erase(const PropertyValue& value, uint32_t slot, const ValueOf& value_of);
  // Calls `fn` with each holder of the value, in ascending slot order; returns how many there are.
  // `Key` is a PropertyValue or a FlatKey.
  template <class Key, class ValueOf, class Fn>
  uint64_t holders(const Key& value, const ValueOf& value_of, Fn&& fn) const;
  // True when a slot other than `self` holds the value.
  template <class ValueOf>
  bool held_by_other(const PropertyValue& value, uint32_t self, const ValueOf& value_of) const;
  // Makes room for `count` values without growing again (the table of an index built over the
  // nodes present is sized once, leaving no outgrown tables behind).
  void reserve(uint64_t count);
  // True when some value has several holders.
  bool has_shared_value() const { return shared_ != 0; }
  uint64_t size() const { return size_; }
  // False when no value of this kind is in the table: a lookup of such a value can be skipped.
  bool holds_kind(PropertyKind kind) const { return kinds_[static_cast<size_t>(kind)] != 0; }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  // A cell names its holders by one word: the holder itself, or (with kSetBit) the slot set of
  // a value with several holders; a holder slot of kSetBit or more stands in a set of its own.
  static constexpr uint32_t kSetBit = 0x80000000u;
  struct Cell {
    uint32_t key_low = 0;  // cell_key of the value, in halves so that a cell packs in 12 bytes
    uint32_t key_high = 0;
    uint32_t ref = kNone;  // kNone marks an empty cell

    uint64_t key() const { return uint64_t{key_high} << 32 | key_low; }
    bool empty() const { return ref == kNone; }
    bool shared() const { return ref != kNone && (ref & kSetBit) != 0; }
    uint32_t set() const { return ref & ~kSetBit; }
  };
  static_assert(sizeof(Cell) == 12);
  // The most cells in use per 16: linear probing stays short up to about that load, and an index
  // over 100,000 values fits 2^17 cells.
  static constexpr uint64_t kMostLoadSixteenths = 13;
  bool over_load(uint64_t count, size_t cells) const {
    return count * 16 > cells * kMostLoadSixteenths;
  }

  // Where a key's probe run starts: keys holding a value are mixed, so runs of ids spread.
  static size_t home(uint64_t key, size_t mask) { return mix64(key) & mask; }

  // The cell of the value, or the empty cell where it would go.
  // A holder of the cell's value.
  uint32_t first_holder(const Cell& c) const {
    return c.shared() ? *sets_[c.set()].begin() : c.ref;
  }
  template <class Key, class ValueOf>
  size_t locate(const Key& value, uint64_t key, const ValueOf& value_of) const {
    const size_t mask = cells_.size() - 1;
    const bool decides = key_decides(key);
    for (size_t i = home(key, mask);; i = (i + 1) & mask) {
      const Cell& c = cells_[i];
      if (c.empty()) return i;
      if (c.key() == key && (decides || same_identity(*value_of(first_holder(c)), value))) return i;
    }
  }
  // The cell of a present value, or nullptr.
  template <class Key, class ValueOf>
  const Cell* find(const Key& value, const ValueOf& value_of) const {
    if (!holds_kind(KeyParts::kind(value))) return nullptr;
    const Cell& c = cells_[locate(value, cell_key(value), value_of)];
    return c.empty() ? nullptr : &c;
  }
  void grow();
  void rehash(size_t cells);  // a power of two, above the count
  // Fills an empty cell with a first holder.
  void fill(Cell& c, uint64_t key, uint32_t slot, PropertyKind kind);
  // Another holder joins the value of the cell.
  bool share(Cell& c, uint32_t slot);
  // A set holding `slot`, for the cell to refer to.
  uint32_t new_set(uint32_t slot);
  void free_set(uint32_t set);
  bool erase_from(size_t i, uint32_t slot, PropertyKind kind);
  void erase_cell(size_t i, PropertyKind kind);

  std::vector<Cell> cells_;
  std::vector<SlotSet> sets_;
  std::vector<uint32_t> free_sets_;
  uint64_t size_ = 0;                 // values present
  uint64_t shared_ = 0;               // values with several holders
  std::array<uint64_t, 16> kinds_{};  // values present, per kind
};

template <class ValueOf>
bool ValueTable::insert(const PropertyValue& value, uint32_t slot, const ValueOf& value_of) {
  // Keep the load at or below three quarters so probe runs stay short.
  if (over_load(size_ + 1, cells_.size())) grow();
  const uint64_t key = cell_key(value);
  Cell& c = cells_[locate(value, key, value_of)];
  if (c.empty()) {
    fill(c, key, slot, value.kind());
    return true;
  }
  return share(c, slot);
}

template <class ValueOf>
bool ValueTable::erase(const PropertyValue& value, uint32_t slot, const ValueOf& value_of) {
  if (!holds_kind(value.kind())) return false;
  const size_t i = locate(value, cell_key(value), value_of);
  if (cells_[i].empty()) return false;
  return erase_from(i, slot, value.kind());
}

template <class Key, class ValueOf, class Fn>
uint64_t ValueTable::holders(const Key& value, const ValueOf& value_of, Fn&& fn) const {
  const Cell* c = find(value, value_of);
  if (!c) return 0;
  if (!c->shared()) {
    fn(c->ref);
    return 1;
  }
  const SlotSet& set = sets_[c->set()];
  for (uint32_t s : set) fn(s);
  return set.size();
}

template <class ValueOf>
bool ValueTable::held_by_other(const PropertyValue& value, uint32_t self,
                               const ValueOf& value_of) const {
  const Cell* c = find(value, value_of);
  if (!c) return false;
  if (!c->shared()) return c->ref != self;
  const SlotSet& set = sets_[c->set()];
  return set.size() > 1 || *set.begin() != self;
}

}  // namespace zub::storage
