/*
 * Hashes and compares property values and flat keys by identity, and implements the out-of-line
 * parts of ValueTable. The table is a power-of-two array of cells probed linearly from each key's
 * home, doubled or presized to keep at most 13 of every 16 cells in use, and reinserted cell by
 * cell on growth. A value with several holders, or a lone holder slot too wide for the cell,
 * refers to a slot set; freed set indices are stacked in free_sets_ for reuse. Erasing a cell
 * pulls later cells of its probe run back, so lookups never meet a hole inside a run.
 */
#include "graph/storage/value_table.h"

#include <bit>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <variant>

#include "base/hash_mix.h"

namespace zub::storage {

namespace {

// The kind goes in the top byte before mixing, so equal payloads of different kinds (integer 1,
// boolean true) hash apart.
uint64_t kind_bits(PropertyKind kind) {
  return static_cast<uint64_t>(kind) << 56;
}
uint64_t bool_hash(bool b) {
  return mix64(kind_bits(PropertyKind::Bool) ^ uint64_t(b));
}
uint64_t int_hash(int64_t i) {
  return mix64(kind_bits(PropertyKind::Integer) ^ mix64(static_cast<uint64_t>(i)));
}
// The bit pattern is hashed, so 0.0 and -0.0 hash apart, as same_float tells them apart.
uint64_t float_hash(double d) {
  // Every NaN reads "NaN".
  return mix64(kind_bits(PropertyKind::Float) ^
               mix64(std::isnan(d) ? 0x7ff8000000000000ULL : std::bit_cast<uint64_t>(d)));
}
uint64_t string_hash(std::string_view s) {
  return mix64(kind_bits(PropertyKind::String) ^ std::hash<std::string_view>{}(s));
}
// Bitwise equality: 0.0 and -0.0 differ, while any two NaNs match whatever their payload bits.
bool same_float(double x, double y) {
  return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y) ||
         (std::isnan(x) && std::isnan(y));
}

}  // namespace

uint64_t identity_hash(const PropertyValue& v) {
  switch (v.kind()) {
    case PropertyKind::Null:
      return mix64(kind_bits(PropertyKind::Null));
    case PropertyKind::Bool:
      return bool_hash(v.as_bool());
    case PropertyKind::Integer:
      return int_hash(v.as_int());
    case PropertyKind::Float:
      return float_hash(v.as_float());
    case PropertyKind::String:
      return string_hash(v.as_string());
    default:
      // Other kinds hash their debug text, the same text same_identity compares for them.
      return mix64(kind_bits(v.kind()) ^ std::hash<std::string>{}(v.debug_text()));
  }
}

uint64_t identity_hash(const FlatKey& k) {
  switch (k.kind) {
    case PropertyKind::Bool:
      return bool_hash(k.b);
    case PropertyKind::Integer:
      return int_hash(k.i);
    case PropertyKind::Float:
      return float_hash(k.d);
    // A FlatKey names only four kinds, so every kind left here is read as a string.
    default:
      return string_hash(k.s);
  }
}

bool same_identity(const PropertyValue& a, const PropertyValue& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case PropertyKind::Null:
      return true;
    case PropertyKind::Bool:
      return a.as_bool() == b.as_bool();
    case PropertyKind::Integer:
      return a.as_int() == b.as_int();
    case PropertyKind::Float:
      return same_float(a.as_float(), b.as_float());
    case PropertyKind::String:
      return a.as_string() == b.as_string();
    default:
      return a.debug_text() == b.debug_text();
  }
}

bool same_identity(const PropertyValue& a, const FlatKey& k) {
  if (a.kind() != k.kind) return false;
  switch (k.kind) {
    case PropertyKind::Bool:
      return a.as_bool() == k.b;
    case PropertyKind::Integer:
      return a.as_int() == k.i;
    case PropertyKind::Float:
      return same_float(a.as_float(), k.d);
    default:
      return a.as_string() == k.s;
  }
}

static_assert(kPropertyKindCount <= 16, "one count per kind");

void ValueTable::reserve(uint64_t count) {
  // Doubles from 16 (or the current size) until count fits: count 100 from empty gives 16, 32, 64,
  // 128, since 1600 > 64 * 13 but not > 128 * 13. Never shrinks.
  size_t cells = cells_.empty() ? 16 : cells_.size();
  while (over_load(count, cells)) cells *= 2;
  if (cells > cells_.size()) rehash(cells);
}

void ValueTable::grow() {
  rehash(cells_.empty() ? 16 : cells_.size() * 2);
}

void ValueTable::rehash(size_t cells) {
  // The fresh empty cells are swapped in and the old ones reinserted; the cell count must be a
  // power of two for the mask.
  std::vector<Cell> old(cells);
  old.swap(cells_);
  const size_t mask = cells_.size() - 1;
  for (const Cell& c : old) {
    if (c.empty()) continue;
    size_t i = home(c.key(), mask);
    while (!cells_[i].empty()) i = (i + 1) & mask;
    cells_[i] = c;
  }
}

uint32_t ValueTable::new_set(uint32_t slot) {
  uint32_t set;
  if (free_sets_.empty()) {
    // Set indices stay below kSetBit - 1, so kSetBit | set can never equal kNone, the empty-cell
    // mark.
    if (sets_.size() >= kSetBit - 1) throw std::length_error("too many shared index values");
    set = static_cast<uint32_t>(sets_.size());
    sets_.emplace_back();
  } else {
    set = free_sets_.back();
    free_sets_.pop_back();
  }
  sets_[set].insert(slot);
  return set;
}

void ValueTable::free_set(uint32_t set) {
  // Reset so that a reused index starts as an empty set.
  sets_[set] = SlotSet();
  free_sets_.push_back(set);
}

void ValueTable::fill(Cell& c, uint64_t key, uint32_t slot, PropertyKind kind) {
  // Reserve a set, when the slot needs one, before anything changes.
  const uint32_t ref = slot < kSetBit ? slot : kSetBit | new_set(slot);
  c.key_low = static_cast<uint32_t>(key);
  c.key_high = static_cast<uint32_t>(key >> 32);
  c.ref = ref;
  ++size_;
  ++kinds_[static_cast<size_t>(kind)];
}

bool ValueTable::share(Cell& c, uint32_t slot) {
  if (!c.shared()) {
    // A non-shared cell becomes a set of the old holder and the new slot.
    if (c.ref == slot) return false;
    const uint32_t set = new_set(c.ref);
    sets_[set].insert(slot);
    c.ref = kSetBit | set;
    ++shared_;
    return true;
  }
  SlotSet& set = sets_[c.set()];
  if (!set.insert(slot)) return false;
  // A size of 2 means a one-member set of a wide slot just gained its second holder.
  if (set.size() == 2) ++shared_;
  return true;
}

void ValueTable::erase_cell(size_t i, PropertyKind kind) {
  // Backward shift: pull later members of the probe run into the hole.
  const size_t mask = cells_.size() - 1;
  size_t hole = i;
  // An entry stays when its home lies cyclically in (hole, j]; e.g. with mask 7, hole 6 and j 1, a
  // home of 7 stays and a home of 5 moves into the hole.
  for (size_t j = (hole + 1) & mask; !cells_[j].empty(); j = (j + 1) & mask) {
    const size_t start = home(cells_[j].key(), mask);
    const bool home_after_hole =
        hole <= j ? (start > hole && start <= j) : (start > hole || start <= j);
    if (!home_after_hole) {
      cells_[hole] = cells_[j];
      hole = j;
    }
  }
  cells_[hole] = Cell{};
  --size_;
  --kinds_[static_cast<size_t>(kind)];
}

bool ValueTable::erase_from(size_t i, uint32_t slot, PropertyKind kind) {
  Cell& c = cells_[i];
  if (!c.shared()) {
    if (c.ref != slot) return false;
    erase_cell(i, kind);
    return true;
  }
  const uint32_t index = c.set();
  SlotSet& set = sets_[index];
  if (!set.erase(slot)) return false;
  if (set.size() == 1) {
    --shared_;
    // One holder left: back to the cell alone, unless the slot is too wide to stand there.
    const uint32_t last = *set.begin();
    if (last < kSetBit) {
      free_set(index);
      c.ref = last;
    }
  } else if (set.empty()) {
    free_set(index);
    erase_cell(i, kind);
  }
  return true;
}

}  // namespace zub::storage
