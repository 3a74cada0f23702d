/*
 * Keeps each thread's most recently run query texts with their bound scripts, and drops the least
 * recently used text once the capacity is passed. A list keeps the entries newest first, and a map
 * keyed by views into each entry's own text finds them. Both find and insert move the entry they
 * touch to the front.
 */
#include "lib/statement_cache.h"

namespace zub {

std::shared_ptr<const BoundScript> StatementCache::find(std::string_view text) {
  auto it = index_.find(text);
  if (it == index_.end()) return nullptr;
  // A query run in a loop is found at the front already.
  if (it->second != order_.begin()) order_.splice(order_.begin(), order_, it->second);
  return it->second->script;
}

void StatementCache::insert(std::string_view text, std::shared_ptr<const BoundScript> script) {
  // With a capacity of zero the cache keeps nothing.
  if (capacity_ == 0) return;
  auto it = index_.find(text);
  if (it != index_.end()) {
    // The same text inserted again replaces its script instead of adding a second entry.
    it->second->script = std::move(script);
    order_.splice(order_.begin(), order_, it->second);
    return;
  }
  order_.push_front(Entry{std::string(text), std::move(script)});
  // The key views the string held in the list node, which stays where it is when splice moves the
  // node.
  index_.emplace(order_.front().text, order_.begin());
  if (order_.size() > capacity_) {
    // The key is erased while the text it views still exists, before pop_back frees it.
    index_.erase(order_.back().text);
    order_.pop_back();
  }
}

void StatementCache::clear() {
  index_.clear();
  order_.clear();
}

StatementCache& StatementCache::for_this_thread() {
  thread_local StatementCache cache(256);
  return cache;
}

}  // namespace zub
