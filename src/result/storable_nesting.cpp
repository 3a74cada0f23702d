/*
 * Walks the lists and maps of a property value with an explicit stack instead of recursion, and
 * throws as soon as any container lies deeper than kMaxStoredNesting.
 */
#include "result/storable_nesting.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "result/error.h"
#include "result/interrupt.h"

namespace zub {

void check_storable_nesting(const PropertyValue& value) {
  if (!value.is_nonempty_container()) return;  // the common case allocates nothing
  // The outermost container counts as depth 1, so a list nested 60 deep passes and one nested 61
  // deep fails.
  std::vector<std::pair<const PropertyValue*, size_t>> stack{{&value, 1}};
  StridedPoll poll;  // a value stored as given may hold millions of items
  while (!stack.empty()) {
    const auto [v, depth] = stack.back();
    stack.pop_back();
    if (depth > kMaxStoredNesting) {
      throw Error::InvalidArgument(fmt::format(
          "property value nests lists and maps more than {} levels deep; it could not be saved",
          kMaxStoredNesting));
    }
    if (v->kind() == PropertyKind::List) {
      for (const PropertyValue& e : v->as_list()) {
        // Polled once per element, because a value can be very wide as well as deep.
        poll();
        // Only lists and maps are pushed, one level deeper; scalars add no depth.
        if (e.kind() == PropertyKind::List || e.kind() == PropertyKind::Map) stack.emplace_back(&e, depth + 1);
      }
    } else if (v->kind() == PropertyKind::Map) {
      for (const auto& e : v->as_map()) {
        poll();
        const PropertyValue& c = e.second;
        if (c.kind() == PropertyKind::List || c.kind() == PropertyKind::Map) stack.emplace_back(&c, depth + 1);
      }
    }
  }
}

void check_storable_nesting(const PropertyMap& properties) {
  for (const auto& entry : properties) check_storable_nesting(entry.second);
}

}  // namespace zub
