// The matcher's search, one level per pattern element: a start node, a relationship step (single
// hop or variable length), the end of a path pattern (its path value), or a whole shortestPath
// part. The driver walks the levels depth first with an explicit cursor: `init` prepares a level
// for the partial match the levels before it hold, and each `next` moves it to its next fit,
// writing its bindings into the working row, until it reports false.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "ast/pattern.h"
#include "executor/context/query_context.h"
#include "executor/pattern_matcher/access_plan.h"
#include "executor/pattern_matcher/constant_entries.h"
#include "executor/pattern_matcher/id_set.h"
#include "executor/pattern_matcher/node_values.h"
#include "graph/storage/graph_backend.h"
#include "result/interrupt.h"
#include "result/value.h"

namespace zub::matching {

// How an element treats its variable.
enum class Mode : uint8_t {
  Anonymous,  // no variable
  Introduce,  // binds it
  Bound,      // it holds a value already (earlier clause or element): the element must fit it
};

// A relationship a chain has walked.
struct PathRel {
  RelationshipId id = 0;
  NodeId far = 0;                   // the node it leads to along the walk
  const GraphEdge* edge = nullptr;  // null when taken from a bound list (then `ref` is set)
  NodeId start = 0;
  NodeId end = 0;
  RelationshipRef ref;  // its value, once one was made
  NodeRef far_ref;      // the far node's value, once one was made
};

// The state of one path pattern in progress: where it stands and what it has walked.
struct ChainState {
  NodeId current = 0;
  NodeId start_id = 0;
  NodeRef start_ref;          // the start node's value when one was bound or made
  std::vector<PathRel> path;  // changed through push and truncate, or uses() may miss
  IdSet used;                 // ids of `path` while it is longer than kScanned, else empty

  // Whether the path has walked relationship `id`. A short path is read through (a chain of a
  // few steps does without hashing); a longer one keeps its ids in `used`.
  bool uses(RelationshipId id) const {
    if (path.size() > kScanned) return used.contains(id);
    for (const PathRel& rel : path)
      if (rel.id == id) return true;
    return false;
  }

  void push(PathRel rel) {
    if (path.capacity() == 0) path.reserve(8);
    path.push_back(std::move(rel));
    if (path.size() == kScanned + 1) {
      for (const PathRel& r : path) used.insert(r.id);
    } else if (path.size() > kScanned) {
      used.insert(path.back().id);
    }
  }
  // Inline for the common call that has nothing to take back (every fit of a start or hop).
  [[gnu::always_inline]] void truncate(size_t size) {
    if (path.size() > size) cut_to(size);
  }
  // Lets go of what a run left, keeping buffers of a modest size for the next.
  void release() {
    if (path.capacity() > kKeptCapacity) {
      path = {};
      used = {};
    } else {
      path.clear();
      used.clear();
    }
    start_ref.reset();
  }

  static constexpr size_t kKeptCapacity = 256;
  static constexpr size_t kScanned = 8;

 private:
  void cut_to(size_t size) {
    while (path.size() > size) {
      if (path.size() == kScanned + 1) {
        used.clear();
      } else if (path.size() > kScanned) {
        used.erase(path.back().id);
      }
      path.pop_back();
    }
  }
};

// A relationship of a node's neighbour list.
struct Candidate {
  const GraphEdge* edge;
  NodeId start;
  NodeId end;
  NodeId far;
};

// The neighbour list of `node` in `direction`, appended to `out`: outgoing in store order, then
// incoming (for Both, without the self-loops already listed as outgoing).
void collect_relationships(const GraphBackend& graph, NodeId node, ast::Direction direction,
                           std::vector<RelationshipView>& out);
// The node a relationship of `node`'s neighbour list leads to.
inline NodeId far_end(const RelationshipView& r, NodeId node) {
  return r.start == node ? r.end : r.start;
}
// The same list as candidates.
void collect_candidates(const GraphBackend& graph, NodeId node, ast::Direction direction,
                        std::vector<Candidate>& out);

// Closed walks an undirected search met already, each under the smaller of its id sequence and
// the reverse. `first` is false for a walk whose mirror image was met before.
class ClosedWalks {
 public:
  bool first(std::vector<RelationshipId> ids);
  void clear() { seen_.clear(); }

 private:
  std::set<std::vector<RelationshipId>> seen_;
};

// What the levels of one match share. The query context is that of the run under way: a search
// laid out once serves the runs of later queries too.
struct Search {
  Row& row;
  QueryContext* run_context;
  NodeValues& nodes;
  uint64_t runs = 0;  // counts the runs: what holds for a run is kept under its count

  QueryContext& context() const { return *run_context; }
  GraphBackend& graph() const { return run_context->graph; }
};

// Hears each complete match; returning false stops the search.
using MatchSink = FunctionRef<bool(Row&)>;

class Level {
 public:
  virtual ~Level() = default;
  virtual void init() = 0;
  virtual bool next() = 0;
  // For the last level: what the driver would do, calling next() until it reports false and
  // handing `row` to `sink` after each fit, polling for interrupts at each (a match costs up to a
  // row's copy). False when `sink` stopped the search. A level may walk its fits here without a
  // call per fit.
  virtual bool drain(Row& row, MatchSink sink) {
    while (next()) {
      poll_interrupt();
      if (!sink(row)) return false;
    }
    return true;
  }
  // Lets go of what the last run left (values, store cursors, large buffers) before the level
  // waits for a run of another query, over a store that may have changed meanwhile.
  virtual void release() {}
};

// Empties `v`, and gives back its memory when it grew past `kept` elements.
template <class V>
void release_buffer(V& v, size_t kept = ChainState::kKeptCapacity) {
  if (v.capacity() > kept) {
    V().swap(v);
  } else {
    v.clear();
  }
}

// Relationship values made from stored records (node values: node_values.h).
RelationshipRef make_relationship_ref(const GraphEdge& edge, NodeId start, NodeId end);

// WHERE conjuncts about a level's node that its stored record answers before the node is bound
// (`v.k = e` with `e` known before the level): a candidate they reject is passed over without a
// value made for it. One that cannot tell (e fails to evaluate) accepts; the conjuncts are tested
// as before on the candidates that stay.
class RecordFilter {
 public:
  virtual bool accepts(const GraphNode& node) = 0;

 protected:
  ~RecordFilter() = default;
};

// How a chain's start may find its candidates, beyond walking a label or every node. Filled
// once the search is laid out, read on every run.
struct StartAccess {
  // WHERE conjuncts tested right after this start that name its candidates (id seeks first).
  std::vector<SeekShape> seeks;
  // The first entry of the inline map reads nothing the pattern binds at or after this start
  // and nothing that varies: one evaluation serves every candidate.
  bool map_key_constant = false;
  // By entry of the inline map: what one evaluation serves (empty: every entry per candidate).
  std::vector<EntryScope> entries;
  RecordFilter* filter = nullptr;  // none: every candidate is bound
  // Set by each run of the start: the conjunct its seek answered exactly (every candidate holds
  // it), which need not be tested again; null when none.
  const ast::Expression* settled = nullptr;
};

// How a relationship step tests its candidates: the entries of its inline maps that one
// evaluation serves (empty: every entry per candidate). Filled once the search is laid out.
struct StepAccess {
  std::vector<EntryScope> relationship_entries;
  std::vector<EntryScope> node_entries;
  RecordFilter* node_filter = nullptr;  // none: every candidate is bound
};

// `access` must outlive the level.
std::unique_ptr<Level> make_start_level(Search& search, ChainState& chain,
                                        const ast::NodePattern& pattern, Mode mode,
                                        StartAccess& access);
// `reserved` are the slots of later steps' relationship variables that the input row binds: a
// variable-length step leaves the relationships they hold to those steps. `read_later`: a later
// step of the chain or the part's path value reads what this step walked (else a single hop
// leaves the chain's path and used-set as they were). `access` must outlive the level.
std::unique_ptr<Level> make_step_level(Search& search, ChainState& chain,
                                       const ast::RelationshipPattern& relationship,
                                       Mode relationship_mode, const ast::NodePattern& node,
                                       Mode node_mode, std::vector<ast::Slot> reserved,
                                       bool read_later, const StepAccess& access);
// Binds the path variable of a chain part and yields once.
std::unique_ptr<Level> make_part_end_level(Search& search, ChainState& chain,
                                           const ast::PatternPart& part);
// A shortestPath / allShortestPaths part. `modes` are those of the chain's start node, last
// relationship and last node, in that order.
std::unique_ptr<Level> make_shortest_level(Search& search, const ast::PatternPart& part,
                                           Mode start_mode, Mode relationship_mode, Mode end_mode);

// The path value of what a chain has walked.
PathValue build_path_value(Search& search, const ChainState& chain);

}  // namespace zub::matching
