#include "graph/storage/value_table.h"

#include <bit>
#include <cmath>
#include <functional>
#include <string_view>
#include <variant>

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

static_assert(std::variant_size_v<PropertyValue::Data> <= 16, "one count per kind");

void ValueTable::reserve(uint64_t count) {
  size_t cells = cells_.empty() ? 16 : cells_.size();
  while (count * 4 > cells * 3) cells *= 2;
  if (cells > cells_.size()) rehash(cells);
}

void ValueTable::grow() { rehash(cells_.empty() ? 16 : cells_.size() * 2); }

void ValueTable::rehash(size_t cells) {
  std::vector<Cell> old(cells);
  old.swap(cells_);
  const size_t mask = cells_.size() - 1;
  for (const Cell& c : old) {
    if (c.slot == kNone) continue;
    size_t i = c.hash & mask;
    while (cells_[i].slot != kNone) i = (i + 1) & mask;
    cells_[i] = c;
  }
}

void ValueTable::fill(Cell& c, uint64_t hash, uint32_t slot, PropertyKind kind) {
  c = Cell{hash, slot, kNone};
  ++size_;
  ++kinds_[static_cast<size_t>(kind)];
}

bool ValueTable::share(Cell& c, uint32_t slot) {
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

void ValueTable::erase_cell(size_t i, PropertyKind kind) {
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
  --kinds_[static_cast<size_t>(kind)];
}

bool ValueTable::erase_from(size_t i, uint32_t slot, PropertyKind kind) {
  Cell& c = cells_[i];
  if (c.set == kNone) {
    if (c.slot != slot) return false;
    erase_cell(i, kind);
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

}  // namespace zub::storage
