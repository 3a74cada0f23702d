// The undo journal's cost per change: the same changes made on the raw store (argument 0) and
// through a recording JournaledStore (argument 1). Also the cost of undoing a batch.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "executor/context/journaled_store.h"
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

// One change per iteration, on the raw store or through the journal, which is cleared (as after a
// successful query) every kBatch changes. Stores that grow are rebuilt every kRebuild changes,
// outside the timing.
constexpr int kRebuild = 100000;

template <class Setup, class Change>
void PerChange(benchmark::State& state, Setup setup, Change change, bool grows) {
  const bool journaled = state.range(0) != 0;
  std::unique_ptr<PropertyGraph> g = setup();
  auto journal = std::make_unique<JournaledStore>(*g);
  GraphBackend* target = journaled ? static_cast<GraphBackend*>(journal.get()) : g.get();
  int64_t i = 0;
  int since_clear = 0, since_rebuild = 0;
  for (auto _ : state) {
    change(*target, i++);
    if (++since_clear == kBatch) {
      since_clear = 0;
      journal->clear();
    }
    if (grows && ++since_rebuild == kRebuild) {
      state.PauseTiming();
      since_rebuild = 0;
      journal.reset();
      g = setup();
      journal = std::make_unique<JournaledStore>(*g);
      target = journaled ? static_cast<GraphBackend*>(journal.get()) : g.get();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(journaled ? "journaled" : "raw");
}

constexpr int kPeople = 100000;

NodeId Person(int64_t i) {
  return static_cast<NodeId>(i % kPeople + 1);
}

void BM_SetIntegerProperty(benchmark::State& state) {
  PerChange(
      state, [] { return People(kPeople); },
      [](GraphBackend& s, int64_t i) {
        s.set_node_property(Person(i), "age", PropertyValue::integer(i));
      },
      false);
}
BENCHMARK(BM_SetIntegerProperty)->Arg(0)->Arg(1);

// The old value is a heap string, which the journal keeps and the caller gets a copy of.
void BM_SetStringProperty(benchmark::State& state) {
  PerChange(
      state, [] { return People(kPeople); },
      [](GraphBackend& s, int64_t i) {
        s.set_node_property(Person(i), "name", PropertyValue::string("someone-else-entirely"));
      },
      false);
}
BENCHMARK(BM_SetStringProperty)->Arg(0)->Arg(1);

// A label taken off and put back: two changes per iteration.
void BM_RemoveAndAddLabel(benchmark::State& state) {
  PerChange(
      state, [] { return People(kPeople); },
      [](GraphBackend& s, int64_t i) {
        s.remove_label(Person(i), "Person");
        s.add_label(Person(i), "Person");
      },
      false);
}
BENCHMARK(BM_RemoveAndAddLabel)->Arg(0)->Arg(1);

void BM_CreateNode(benchmark::State& state) {
  PerChange(
      state, [] { return std::make_unique<PropertyGraph>(); },
      [](GraphBackend& s, int64_t i) { s.create_node({"Person"}, NodeProps(static_cast<int>(i))); },
      true);
}
BENCHMARK(BM_CreateNode)->Arg(0)->Arg(1);

void BM_CreateRelationship(benchmark::State& state) {
  PerChange(
      state, [] { return People(kPeople); },
      [](GraphBackend& s, int64_t i) {
        s.create_relationship(Person(i), Person(i * 7919), "KNOWS", {});
      },
      true);
}
BENCHMARK(BM_CreateRelationship)->Arg(0)->Arg(1);

// The journal copies each removed record for the caller and keeps the original.
void BM_DetachDeleteNode(benchmark::State& state) {
  PerChange(
      state,
      [] {
        auto g = People(kRebuild);
        for (int i = 0; i < kRebuild; ++i)
          g->create_relationship(static_cast<NodeId>(i + 1),
                                 static_cast<NodeId>((i + 1) % kRebuild + 1), "KNOWS", {});
        return g;
      },
      [](GraphBackend& s, int64_t i) {
        s.detach_delete_node(static_cast<NodeId>(i % kRebuild + 1));
      },
      true);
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
