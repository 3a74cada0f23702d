// The entries of a property index: values by identity, holders in slot order, through growth and
// removals that shift probe runs.
#include "graph/storage/value_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace zub::storage {
namespace {

std::vector<PropertyValue> Domain() {
  std::vector<PropertyValue> d;
  for (int i = 0; i < 300; ++i) d.push_back(PropertyValue::integer(i));
  // Around the widest integers a cell carries itself, and beyond them.
  constexpr int64_t kEdge = int64_t(1) << 59;
  for (int64_t i : {int64_t(-1), kEdge - 1, kEdge, -kEdge, -kEdge - 1,
                    std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()})
    d.push_back(PropertyValue::integer(i));
  d.push_back(PropertyValue::floating(double(kEdge)));
  for (double f : {0.0, -0.0, 1.0, 2.5, std::numeric_limits<double>::quiet_NaN(),
                   -std::numeric_limits<double>::quiet_NaN()})
    d.push_back(PropertyValue::floating(f));
  for (const char* s : {"", "1", "x", "a longer string than fits inline"})
    d.push_back(PropertyValue::string(s));
  d.push_back(PropertyValue::boolean(true));
  d.push_back(PropertyValue::boolean(false));
  d.push_back(PropertyValue::null());
  d.push_back(PropertyValue::list({PropertyValue::integer(1)}));
  d.push_back(PropertyValue::list({PropertyValue::floating(1.0)}));
  return d;
}

TEST(ValueTable, IdentityIsTheDebugText) {
  const std::vector<PropertyValue> d = Domain();
  for (const PropertyValue& a : d) {
    for (const PropertyValue& b : d) {
      const bool same = a.debug_text() == b.debug_text();
      ASSERT_EQ(same_identity(a, b), same) << a << " " << b;
      if (same) {
        ASSERT_EQ(identity_hash(a), identity_hash(b)) << a;
        ASSERT_EQ(cell_key(a), cell_key(b)) << a;
      } else if (key_decides(cell_key(a)) || key_decides(cell_key(b))) {
        // A key that carries its value equals no key of another value, hashed or not.
        ASSERT_NE(cell_key(a), cell_key(b)) << a << " " << b;
      }
    }
  }
}

// The flat key a lookup names and the stored value it names meet in the same cell.
TEST(ValueTable, FlatKeysMeetTheirStoredValues) {
  for (const PropertyValue& v : Domain()) {
    FlatKey k;
    switch (v.kind()) {
      case PropertyKind::Bool:
        k = FlatKey::boolean(v.as_bool());
        break;
      case PropertyKind::Integer:
        k = FlatKey::integer(v.as_int());
        break;
      case PropertyKind::Float:
        k = FlatKey::floating(v.as_float());
        break;
      case PropertyKind::String:
        k = FlatKey::string(v.as_string());
        break;
      default:
        continue;
    }
    EXPECT_EQ(cell_key(k), cell_key(v)) << v;
    EXPECT_EQ(identity_hash(k), identity_hash(v)) << v;
  }
}

// An id lookup settles in the index cell: no holder's record is read for a boolean or for an
// integer the cell carries, whatever else the table holds. Wider integers and other kinds are
// confirmed against a holder.
TEST(ValueTable, IntegerAndBooleanLookupsReadNoHolder) {
  const std::vector<PropertyValue> domain = Domain();
  uint64_t reads = 0;
  const auto value_of = [&](uint32_t s) {
    ++reads;
    return &domain[s];
  };
  ValueTable table;
  for (uint32_t s = 0; s < domain.size(); ++s) table.insert(domain[s], s, value_of);
  for (uint32_t s = 0; s < domain.size(); ++s) {
    const PropertyValue& v = domain[s];
    const bool carried = v.kind() == PropertyKind::Bool ||
                         (v.kind() == PropertyKind::Integer && v.as_int() >= -(int64_t(1) << 59) &&
                          v.as_int() < (int64_t(1) << 59));
    reads = 0;
    std::vector<uint32_t> got;
    table.holders(v, value_of, [&](uint32_t h) { got.push_back(h); });
    std::vector<uint32_t> want;  // the two NaNs are one value
    for (uint32_t o = 0; o < domain.size(); ++o)
      if (domain[o].debug_text() == v.debug_text()) want.push_back(o);
    EXPECT_EQ(got, want) << v;
    if (carried) {
      EXPECT_EQ(reads, 0u) << v;
    }
    EXPECT_EQ(key_decides(cell_key(v)), carried) << v;
  }
}

// Slots of any width hold values alone or with others: a cell names a narrow holder in place and
// the set of a shared value otherwise, and the two must never be confused.
TEST(ValueTable, HoldersOfEveryWidth) {
  const PropertyValue one = PropertyValue::integer(1);
  const PropertyValue name = PropertyValue::string("a longer string than fits inline");
  const std::vector<uint32_t> slots = {0, 5, 0x7FFFFFFE, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFD};
  for (const PropertyValue* v : {&one, &name}) {
    std::map<uint32_t, const PropertyValue*> held;
    const auto value_of = [&](uint32_t s) { return held.at(s); };
    for (uint32_t lone : slots) {
      // Alone, then with each other slot in turn, then alone again.
      ValueTable table;
      held = {{lone, v}};
      ASSERT_TRUE(table.insert(*v, lone, value_of));
      for (uint32_t other : slots) {
        if (other == lone) continue;
        held[other] = v;
        ASSERT_TRUE(table.insert(*v, other, value_of));
        ASSERT_FALSE(table.insert(*v, other, value_of));
        EXPECT_TRUE(table.has_shared_value());
        std::vector<uint32_t> got;
        EXPECT_EQ(table.holders(*v, value_of, [&](uint32_t s) { got.push_back(s); }), 2u);
        EXPECT_EQ(got, (std::vector<uint32_t>{std::min(lone, other), std::max(lone, other)}));
        EXPECT_TRUE(table.held_by_other(*v, lone, value_of));
        ASSERT_TRUE(table.erase(*v, other, value_of));
        held.erase(other);
        EXPECT_FALSE(table.has_shared_value()) << lone << " " << other;
        got.clear();
        EXPECT_EQ(table.holders(*v, value_of, [&](uint32_t s) { got.push_back(s); }), 1u);
        EXPECT_EQ(got, std::vector<uint32_t>{lone});
        EXPECT_FALSE(table.held_by_other(*v, lone, value_of)) << lone << " " << other;
        EXPECT_TRUE(table.held_by_other(*v, other, value_of)) << lone << " " << other;
      }
      ASSERT_FALSE(table.erase(*v, lone + 1, value_of));
      ASSERT_TRUE(table.erase(*v, lone, value_of));
      EXPECT_EQ(table.size(), 0u);
      EXPECT_EQ(table.holders(*v, value_of, [](uint32_t) {}), 0u);
    }
  }
}

TEST(ValueTable, AgreesWithAMapOfTexts) {
  const std::vector<PropertyValue> domain = Domain();
  std::mt19937 rng(5);
  constexpr uint32_t kSlots = 3000;
  // What each slot holds now (nothing when absent from the table).
  std::vector<const PropertyValue*> held(kSlots, nullptr);
  const auto value_of = [&](uint32_t s) { return held[s]; };
  ValueTable table;
  std::map<std::string, std::set<uint32_t>> ref;
  for (int step = 0; step < 60000; ++step) {
    const uint32_t slot = rng() % kSlots;
    if (held[slot]) {
      ASSERT_TRUE(table.erase(*held[slot], slot, value_of));
      ASSERT_FALSE(table.erase(*held[slot], slot, value_of));
      ref[held[slot]->debug_text()].erase(slot);
      held[slot] = nullptr;
    } else {
      // Mostly distinct values, some shared by many slots.
      const PropertyValue& v = domain[rng() % 4 ? rng() % domain.size() : rng() % 8];
      ASSERT_TRUE(table.insert(v, slot, value_of));
      held[slot] = &v;
      ASSERT_FALSE(table.insert(v, slot, value_of));
      ref[v.debug_text()].insert(slot);
    }
    // Making room now and then (an index built over present nodes) rehashes what is held.
    if (step % 4999 == 0) table.reserve(rng() % 8000);
    if (step % 997 != 0) continue;
    // A kind is reported present exactly while some value of it is held: lookups skip the others.
    std::set<PropertyKind> kinds;
    for (const auto& [text, slots] : ref)
      if (!slots.empty()) kinds.insert(held[*slots.begin()]->kind());
    for (const PropertyValue& v : domain)
      ASSERT_EQ(table.holds_kind(v.kind()), kinds.count(v.kind()) != 0) << v;
    for (const PropertyValue& v : domain) {
      std::vector<uint32_t> got;
      table.holders(v, value_of, [&](uint32_t s) { got.push_back(s); });
      const std::set<uint32_t>& want = ref[v.debug_text()];
      ASSERT_EQ(got, std::vector<uint32_t>(want.begin(), want.end())) << v;
      ASSERT_EQ(table.held_by_other(v, 7, value_of),
                !want.empty() && want != std::set<uint32_t>{7});
    }
  }
}

}  // namespace
}  // namespace zub::storage
