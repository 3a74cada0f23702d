// Bound statements of recently run query texts, so a query run again skips parsing, building and
// binding. Keyed by the exact text; bounded, least recently used first out. Per thread.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ast/query.h"
#include "executor/plan/plan.h"

namespace zub {

// A script's bound statements, each with its plan.
struct BoundScript {
  std::vector<ast::Statement> statements;
  std::vector<std::unique_ptr<const plan::StatementPlan>> plans;
};

class StatementCache {
 public:
  explicit StatementCache(size_t capacity) : capacity_(capacity) {}

  std::shared_ptr<const BoundScript> find(std::string_view text);
  void insert(std::string_view text, std::shared_ptr<const BoundScript> script);
  size_t size() const { return index_.size(); }
  void clear();

  // The cache of the calling thread.
  static StatementCache& for_this_thread();

 private:
  struct Entry {
    std::string text;
    std::shared_ptr<const BoundScript> script;
  };
  size_t capacity_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

}  // namespace zub
