// Running queries against a PropertyGraph for the clause handler tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"
#include "result/value.h"

namespace zub::testing_clauses {

class ClauseTest : public testing::Test {
 protected:
  // The result of a query that must succeed.
  QueryResult run(std::string_view query, ValueMap parameters = {}) {
    QueryOutcome outcome = execute_with_params(store, query, std::move(parameters));
    if (const QueryError* e = outcome.error()) {
      ADD_FAILURE() << query << " failed: " << e->message();
      return QueryResult{};
    }
    return std::move(outcome.result());
  }

  // The message of a query that must fail.
  std::string error(std::string_view query, ValueMap parameters = {}) {
    QueryOutcome outcome = execute_with_params(store, query, std::move(parameters));
    if (const QueryError* e = outcome.error()) return e->message();
    ADD_FAILURE() << query << " succeeded";
    return "";
  }

  // One column of every row, as debug texts.
  static std::vector<std::string> column(const QueryResult& result, std::string_view name) {
    std::vector<std::string> out;
    for (const Record& row : result.rows) {
      const Value* v = row.get(name);
      out.push_back(v ? v->debug_text() : "<missing>");
    }
    return out;
  }

  // The property keys of a stored node, in order.
  std::vector<std::string> keys(NodeId id) const {
    std::vector<std::string> out;
    if (const GraphNode* node = store.get_node(id)) {
      for (const auto& entry : node->properties) out.push_back(entry.first);
    }
    return out;
  }

  uint64_t nodes() const { return store.node_count(); }
  uint64_t relationships() const { return store.relationship_total(); }

  PropertyGraph store;
};

using Texts = std::vector<std::string>;

}  // namespace zub::testing_clauses
