// The undo journal's cost per change: the same batch of changes made on the raw store (argument 0)
// and through a recording JournaledStore (argument 1), which is then cleared as after a successful
// query. Also the cost of undoing a batch. Per-change times are the items-per-second figures.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "executor/runner/journaled_store.h"
#include "graph/storage/property_graph.h"

namespace zub {
namespace {

constexpr int kBatch = 10000;

PropertyMap NodeProps(int i) {
  PropertyMap m;
  m.append_unique("name", PropertyValue::string("person-number-" + std::to_string(i)));
  m.append_unique("age", PropertyValue::integer(i % 90));
  return m;
}

std::unique_ptr<PropertyGraph> People(int n) {
  auto g = std::make_unique<PropertyGraph>();
  for (int i = 0; i < n; ++i) g->create_node({"Person"}, NodeProps(i));
  return g;
}

// Runs `changes` on the raw store or through the journal, kBatch changes per iteration.
template <class Setup, class Changes>
void Compare(benchmark::State& state, Setup setup, Changes changes) {
  const bool journaled = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<PropertyGraph> g = setup();
    JournaledStore journal(*g);
    state.ResumeTiming();
    if (journaled) {
      changes(static_cast<GraphBackend&>(journal));
      journal.clear();
    } else {
      changes(static_cast<GraphBackend&>(*g));
    }
    state.PauseTiming();
    g.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.SetLabel(journaled ? "journaled" : "raw");
}

void BM_SetIntegerProperty(benchmark::State& state) {
  Compare(
      state, [] { return People(kBatch); },
      [](GraphBackend& s) {
        for (int i = 0; i < kBatch; ++i)
          s.set_node_property(static_cast<NodeId>(i + 1), "age", PropertyValue::integer(i));
      });
}
BENCHMARK(BM_SetIntegerProperty)->Arg(0)->Arg(1);

// The old value is a heap string, which the journal keeps and the caller gets a copy of.
void BM_SetStringProperty(benchmark::State& state) {
  Compare(
      state, [] { return People(kBatch); },
      [](GraphBackend& s) {
        for (int i = 0; i < kBatch; ++i)
          s.set_node_property(static_cast<NodeId>(i + 1), "name",
                              PropertyValue::string("someone-else-entirely"));
      });
}
BENCHMARK(BM_SetStringProperty)->Arg(0)->Arg(1);

void BM_CreateNode(benchmark::State& state) {
  Compare(
      state, [] { return std::make_unique<PropertyGraph>(); },
      [](GraphBackend& s) {
        for (int i = 0; i < kBatch; ++i) s.create_node({"Person"}, NodeProps(i));
      });
}
BENCHMARK(BM_CreateNode)->Arg(0)->Arg(1);

void BM_CreateRelationship(benchmark::State& state) {
  Compare(
      state, [] { return People(kBatch); },
      [](GraphBackend& s) {
        for (int i = 0; i < kBatch; ++i)
          s.create_relationship(static_cast<NodeId>(i + 1),
                                static_cast<NodeId>((i * 7919) % kBatch + 1), "KNOWS", {});
      });
}
BENCHMARK(BM_CreateRelationship)->Arg(0)->Arg(1);

void BM_RemoveLabel(benchmark::State& state) {
  Compare(
      state, [] { return People(kBatch); },
      [](GraphBackend& s) {
        for (int i = 0; i < kBatch; ++i) s.remove_label(static_cast<NodeId>(i + 1), "Person");
      });
}
BENCHMARK(BM_RemoveLabel)->Arg(0)->Arg(1);

// The journal copies each removed record for the caller and keeps the original.
void BM_DetachDeleteNode(benchmark::State& state) {
  Compare(
      state,
      [] {
        auto g = People(kBatch);
        for (int i = 0; i < kBatch; ++i)
          g->create_relationship(static_cast<NodeId>(i + 1),
                                 static_cast<NodeId>((i + 1) % kBatch + 1), "KNOWS", {});
        return g;
      },
      [](GraphBackend& s) {
        for (int i = 0; i < kBatch; ++i) s.detach_delete_node(static_cast<NodeId>(i + 1));
      });
}
BENCHMARK(BM_DetachDeleteNode)->Arg(0)->Arg(1);

// Undoing a batch of property sets and creations (the rollback of a failed query).
void BM_UndoBatch(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto g = People(kBatch);
    JournaledStore journal(*g);
    for (int i = 0; i < kBatch / 2; ++i) {
      journal.set_node_property(static_cast<NodeId>(i + 1), "age", PropertyValue::integer(i));
      journal.create_node({"Person"}, NodeProps(i));
    }
    state.ResumeTiming();
    journal.undo_all();
    state.PauseTiming();
    g.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_UndoBatch);

}  // namespace
}  // namespace zub
