#include "graph/storage/value_table.h"

#include <bit>
#include <cmath>
#include <functional>
#include <string_view>

#include "graph/storage/hash_mix.h"

namespace zub::storage {

uint64_t identity_hash(const PropertyValue& v) {
  const uint64_t kind = static_cast<uint64_t>(v.kind()) << 56;
  switch (v.kind()) {
    case PropertyKind::Null:
      return mix64(kind);
    case PropertyKind::Bool:
      return mix64(kind ^ uint64_t(v.as_bool()));
    case PropertyKind::Integer:
      return mix64(kind ^ mix64(static_cast<uint64_t>(v.as_int())));
    case PropertyKind::Float: {
      const double d = v.as_float();
      // Every NaN reads "NaN".
      return mix64(kind ^ mix64(std::isnan(d) ? 0x7ff8000000000000ULL : std::bit_cast<uint64_t>(d)));
    }
    case PropertyKind::String:
      return mix64(kind ^ std::hash<std::string_view>{}(v.as_string()));
    default:
      return mix64(kind ^ std::hash<std::string>{}(v.debug_text()));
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
    case PropertyKind::Float: {
      const double x = a.as_float(), y = b.as_float();
      return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y) ||
             (std::isnan(x) && std::isnan(y));
    }
    case PropertyKind::String:
      return a.as_string() == b.as_string();
    default:
      return a.debug_text() == b.debug_text();
  }
}

size_t ValueTable::locate(const PropertyValue& value, uint64_t hash,
                          const ValueOf& value_of) const {
  const size_t mask = cells_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Cell& c = cells_[i];
    if (c.slot == kNone) return i;
    if (c.hash == hash && same_identity(*value_of(c.slot), value)) return i;
  }
}

void ValueTable::grow() {
  std::vector<Cell> old(cells_.empty() ? 16 : cells_.size() * 2);
  old.swap(cells_);
  const size_t mask = cells_.size() - 1;
  for (const Cell& c : old) {
    if (c.slot == kNone) continue;
    size_t i = c.hash & mask;
    while (cells_[i].slot != kNone) i = (i + 1) & mask;
    cells_[i] = c;
  }
}

bool ValueTable::insert(const PropertyValue& value, uint32_t slot, const ValueOf& value_of) {
  // Keep the load at or below three quarters so probe runs stay short.
  if ((size_ + 1) * 4 > cells_.size() * 3) grow();
  const uint64_t hash = identity_hash(value);
  Cell& c = cells_[locate(value, hash, value_of)];
  if (c.slot == kNone) {
    c = Cell{hash, slot, kNone};
    ++size_;
    return true;
  }
  if (c.set == kNone) {
    if (c.slot == slot) return false;
    if (free_sets_.empty()) {
      c.set = static_cast<uint32_t>(sets_.size());
      sets_.emplace_back();
    } else {
      c.set = free_sets_.back();
      free_sets_.pop_back();
    }
    sets_[c.set].insert(c.slot);
    ++shared_;
  }
  return sets_[c.set].insert(slot);
}

void ValueTable::erase_cell(size_t i) {
  // Backward shift: pull later members of the probe run into the hole.
  const size_t mask = cells_.size() - 1;
  size_t hole = i;
  for (size_t j = (hole + 1) & mask; cells_[j].slot != kNone; j = (j + 1) & mask) {
    const size_t home = cells_[j].hash & mask;
    const bool home_after_hole =
        hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (!home_after_hole) {
      cells_[hole] = cells_[j];
      hole = j;
    }
  }
  cells_[hole] = Cell{};
  --size_;
}

bool ValueTable::erase(const PropertyValue& value, uint32_t slot, const ValueOf& value_of) {
  if (size_ == 0) return false;
  const size_t i = locate(value, identity_hash(value), value_of);
  Cell& c = cells_[i];
  if (c.slot == kNone) return false;
  if (c.set == kNone) {
    if (c.slot != slot) return false;
    erase_cell(i);
    return true;
  }
  SlotSet& set = sets_[c.set];
  if (!set.erase(slot)) return false;
  if (set.size() == 1) {
    // One holder left: back to a single cell.
    c.slot = *set.begin();
    set = SlotSet();
    free_sets_.push_back(c.set);
    c.set = kNone;
    --shared_;
  } else if (c.slot == slot) {
    c.slot = *set.begin();
  }
  return true;
}

uint64_t ValueTable::holders(const PropertyValue& value, const ValueOf& value_of,
                             const std::function<void(uint32_t)>& fn) const {
  if (size_ == 0) return 0;
  const Cell& c = cells_[locate(value, identity_hash(value), value_of)];
  if (c.slot == kNone) return 0;
  if (c.set == kNone) {
    fn(c.slot);
    return 1;
  }
  for (uint32_t s : sets_[c.set]) fn(s);
  return sets_[c.set].size();
}

bool ValueTable::held_by_other(const PropertyValue& value, uint32_t self,
                               const ValueOf& value_of) const {
  if (size_ == 0) return false;
  const Cell& c = cells_[locate(value, identity_hash(value), value_of)];
  if (c.slot == kNone) return false;
  if (c.set == kNone) return c.slot != self;
  return true;  // several holders: at least one is not `self`
}

}  // namespace zub::storage
