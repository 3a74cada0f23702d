// The insertion-ordered map against a plain list of pairs, through random inserts, replacements,
// erasures, copies, moves and reservations, across the size where the hash index appears and
// (with few keys) in and out of the one-entry form; with std::string keys and with shared names
// as keys.
#include "result/ordered_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/interned.h"

namespace zub {
namespace {

template <class Key>
void AgreesWithAListOfPairs(unsigned keys) {
  using Map = OrderedMap<std::string, Key>;
  std::mt19937 rng(11);
  for (int round = 0; round < 100; ++round) {
    Map map;
    std::vector<std::pair<std::string, std::string>> ref;
    for (int step = 0; step < 300; ++step) {
      const std::string key = "k" + std::to_string(rng() % keys);
      const int op = static_cast<int>(rng() % 4);
      if (op < 2) {
        const std::string value = std::to_string(rng());
        auto it = std::find_if(ref.begin(), ref.end(), [&](auto& e) { return e.first == key; });
        ASSERT_EQ(map.insert_or_assign(key, value), it == ref.end());
        if (it == ref.end()) {
          ref.emplace_back(key, value);
        } else {
          it->second = value;
        }
      } else if (op == 2) {
        auto it = std::find_if(ref.begin(), ref.end(), [&](auto& e) { return e.first == key; });
        ASSERT_EQ(map.erase(key), it != ref.end());
        if (it != ref.end()) ref.erase(it);
      } else {
        Map copy = map;
        map = copy;
        Map moved(std::move(copy));
        map = std::move(moved);
        if (rng() % 5 == 0) map.reserve(rng() % (keys + 10));
      }
      ASSERT_EQ(map.size(), ref.size());
      ASSERT_EQ(map.empty(), ref.empty());
      ASSERT_TRUE(std::equal(
          map.begin(), map.end(), ref.begin(), ref.end(),
          [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; }));
      for (size_t i = 0; i < ref.size(); ++i) {
        ASSERT_EQ(map.position(ref[i].first), i);
        ASSERT_EQ(*map.find(ref[i].first), ref[i].second);
      }
      ASSERT_EQ(map.find("absent"), nullptr);
    }
  }
}

// 40 keys: past the hash index; 2 keys: mostly one entry or two, through every change of form.
TEST(OrderedMap, AgreesWithAListOfPairs) {
  for (unsigned keys : {40u, 2u}) AgreesWithAListOfPairs<std::string>(keys);
}
TEST(OrderedMap, WithSharedNameKeysAgreesWithAListOfPairs) {
  for (unsigned keys : {40u, 2u}) AgreesWithAListOfPairs<storage::Name>(keys);
}

TEST(OrderedMap, EmptyMapIsOnePointer) {
  EXPECT_EQ(sizeof(OrderedMap<std::string>), sizeof(void*));
  OrderedMap<std::string> m;
  m.reserve(4);
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.begin(), m.end());
}

}  // namespace
}  // namespace zub
