// Members filed under a name: a label's nodes, a relationship type's relationships. Each store
// says what a member is (a slot, or an id) and so in which order its members are walked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "graph/storage/property_indexes.h"
#include "graph/storage/slot_set.h"

namespace zub::storage {

class NameIndex {
 public:
  // The name's members, or nullptr when it has none.
  const SlotSet* members(std::string_view name) const {
    auto it = sets_.find(name);
    return it == sets_.end() ? nullptr : &it->second;
  }
  uint64_t count(std::string_view name) const {
    const SlotSet* set = members(name);
    return set ? set->size() : 0;
  }
  // The name's set, made when absent; valid until remove() drops a set.
  SlotSet& members_of(std::string_view name) {
    auto it = sets_.find(name);
    if (it != sets_.end()) return it->second;
    return sets_.emplace(std::string(name), SlotSet()).first->second;
  }
  void add(std::string_view name, uint32_t member) { members_of(name).insert(member); }
  // Takes `member` off the name; a set it empties is dropped. True when a set was dropped.
  bool remove(std::string_view name, uint32_t member) {
    auto it = sets_.find(name);
    if (it == sets_.end()) return false;
    it->second.erase(member);
    if (!it->second.empty()) return false;
    sets_.erase(it);
    return true;
  }

 private:
  StringMap<SlotSet> sets_;
};

}  // namespace zub::storage
