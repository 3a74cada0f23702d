// A CREATE that runs a batch of rows at a time records every batch into the query's record. The
// record must come out as the clause-at-a-time order (the reference mode, one batch) makes it:
// the same counters, and every set with the same members in the same order, which the
// write-ahead log follows.
#include <gtest/gtest.h>

#include <string>

#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"

namespace zub {
namespace {

template <class Set>
std::string ids_text(const Set& set) {
  std::string out;
  for (uint64_t id : set) out += std::to_string(id) + " ";
  return out;
}

template <class Set>
std::string pairs_text(const Set& set) {
  std::string out;
  for (const auto& [id, name] : set) out += std::to_string(id) + ":" + name + " ";
  return out;
}

template <class Set>
std::string names_text(const Set& set) {
  std::string out;
  for (const std::string& name : set) out += name + " ";
  return out;
}

std::string effects_text(const MutationEffects& e) {
  return "nodes +" + std::to_string(e.nodes_created) + " -" + std::to_string(e.nodes_deleted) +
         ", relationships +" + std::to_string(e.relationships_created) + " -" +
         std::to_string(e.relationships_deleted) + ", properties " +
         std::to_string(e.properties_set) + ", labels +" + std::to_string(e.labels_added) + " -" +
         std::to_string(e.labels_removed) + "\ncreated nodes: " + ids_text(e.created_nodes) +
         "\ncreated relationships: " + ids_text(e.created_relationships) +
         "\ndeleted nodes: " + ids_text(e.deleted_nodes) +
         "\ndeleted relationships: " + ids_text(e.deleted_relationships) +
         "\nnode properties: " + pairs_text(e.node_property_changes) +
         "\nrelationship properties: " + pairs_text(e.relationship_property_changes) +
         "\nnode property removals: " + pairs_text(e.node_property_removals) +
         "\nadded labels: " + pairs_text(e.added_labels) +
         "\nremoved labels: " + pairs_text(e.removed_labels) +
         "\nnew label names: " + names_text(e.added_label_names) +
         "\nremoved label names: " + names_text(e.removed_label_names);
}

struct BatchedCase {
  const char* name;
  const char* query;
};

class BatchedEffects : public testing::TestWithParam<BatchedCase> {};

// 2,500 rows make three batches; the store starts with 50 :P nodes (k 0..49).
TEST_P(BatchedEffects, MatchTheClauseAtATimeRecord) {
  const char* setup = "UNWIND range(0, 49) AS k CREATE (:P {k: k})";
  PropertyGraph streamed, reference;
  ASSERT_TRUE(execute_with_params(streamed, setup, {}).ok());
  ASSERT_TRUE(execute_with_params(reference, setup, {}).ok());
  QueryOptions reference_mode;
  reference_mode.reference_plan = true;
  const QueryOutcome expected =
      execute_with_params(reference, GetParam().query, {}, {}, reference_mode);
  const QueryOutcome got = execute_with_params(streamed, GetParam().query, {});
  ASSERT_TRUE(expected.ok()) << expected.error()->message();
  ASSERT_TRUE(got.ok()) << got.error()->message();
  EXPECT_GT(got.result().effects.nodes_created + got.result().effects.relationships_created, 0u);
  EXPECT_EQ(effects_text(got.result().effects), effects_text(expected.result().effects));
}

INSTANTIATE_TEST_SUITE_P(
    Queries, BatchedEffects,
    testing::Values(
        BatchedCase{"Create", "UNWIND range(1, 2500) AS i CREATE (:L:P {i: i, k: i % 7})"},
        // Nodes of every batch deleted again: the DELETE nets out creations of all of them.
        BatchedCase{"CreateThenDelete",
                    "UNWIND range(1, 2500) AS i CREATE (n:L {i: i}) WITH n WHERE n.i % 3 = 0 "
                    "DETACH DELETE n"},
        // A label added then taken off, and a property set, by later clauses.
        BatchedCase{"LabelAddedThenRemoved",
                    "UNWIND range(1, 2500) AS i CREATE (n:L:M {i: i}) REMOVE n:M SET n.j = i"},
        // Something recorded before the CREATE: the record is not empty when its rows come.
        BatchedCase{"AfterAnEarlierChange",
                    "MATCH (p:P {k: 0}) SET p.seen = true WITH count(*) AS c "
                    "UNWIND range(1, 2500) AS i CREATE (:L {i: i})"},
        BatchedCase{"MatchThenCreate",
                    "UNWIND range(1, 2500) AS i MATCH (a:P {k: i % 50}), (b:P {k: (i * 7) % 50}) "
                    "CREATE (a)-[:R {i: i}]->(b)"}),
    [](const testing::TestParamInfo<BatchedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zub
