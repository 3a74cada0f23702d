// GraphReader: the read side of the store interface; GraphBackend (graph_backend.h) joins it
// with the write side. Reads never fail: an unknown id gives nothing or an empty list.
//
// Reads never copy: they lend pointers and views into the stored records, valid until the next
// change to the store (any change may move records).
//
// A store implements the virtual reads below once; everything else here is built on them, so a
// wrapper that forwards the virtual reads forwards every read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "graph/storage/function_ref.h"
#include "graph/storage/graph_records.h"
#include "result/property_value.h"

namespace zub {

enum class PathDirection : uint8_t { Outgoing, Incoming, Both };

// What a path search may walk: relationships of one of `types` (any type when empty) whose
// properties equal every entry of `properties` (query equality; a null entry matches nothing),
// followed along `direction` (Both: the outgoing list, then the incoming one), in paths of
// `min_length` (0 or 1) to `max_length` relationships.
struct PathFilter {
  std::vector<std::string> types;
  PathDirection direction = PathDirection::Outgoing;
  uint64_t min_length = 1;
  std::optional<uint64_t> max_length;
  ValueMap properties;

  bool accepts(const GraphEdge& edge) const;
};

// A path found by shortest_paths, as ids: nodes[0] is the start, relationships[i] joins nodes[i]
// and nodes[i + 1].
struct IdPath {
  std::vector<NodeId> nodes;
  std::vector<RelationshipId> relationships;
};

// Called for each relationship of a walk; returning false stops the walk.
using RelationshipVisitor = FunctionRef<bool(const RelationshipView&)>;

// One-pass walk over the stored nodes; borrows the store, which must not change meanwhile.
class NodeCursor {
 public:
  virtual ~NodeCursor() = default;
  // The next node, or nullptr at the end.
  virtual const GraphNode* next() = 0;
};

// One-pass walk over the stored relationships; borrows the store like NodeCursor.
class RelationshipCursor {
 public:
  virtual ~RelationshipCursor() = default;
  virtual std::optional<RelationshipView> next() = 0;
};

// Where a walk's relationships go: a visitor called with them a batch at a time (returning false
// stops the walk), or the end of a vector they are appended to.
class RelationshipBatchVisitor {
 public:
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, RelationshipBatchVisitor> &&
           std::is_invocable_r_v<bool, F&, std::span<const RelationshipView>>)
  RelationshipBatchVisitor(F&& f)  // NOLINT(google-explicit-constructor): used like a lambda
      : visit_(std::forward<F>(f)) {}
  explicit RelationshipBatchVisitor(std::vector<RelationshipView>& out)
      : visit_(kAppends), out_(&out) {}

  // Runs a store's walk, `walk(sink)`, with the sink this visitor takes: a RelationshipAppender
  // or a RelationshipBatcher, each with expect(n) (a list of n follows) and push(r) (false: stop).
  // A store writes its walk once, as a generic lambda, and each kind of caller gets code of its
  // own. False when the visitor stopped the walk.
  template <class Walk>
  [[gnu::always_inline]] bool run(Walk&& walk) const;

 private:
  // The visitor of an append, never called: its relationships go to out_.
  static constexpr auto kAppends = [](std::span<const RelationshipView>) { return true; };

  FunctionRef<bool(std::span<const RelationshipView>)> visit_;
  std::vector<RelationshipView>* out_ = nullptr;
};

// The sink of an append: each relationship straight into the caller's vector, room made once per
// list; no batch, no call and no copy between. The vector is lengthened by the list expected and
// written through a cursor (a push_back per relationship is a call the compiler will not inline
// into the walk); it is cut back to what was written when the sink goes.
class RelationshipAppender {
 public:
  explicit RelationshipAppender(std::vector<RelationshipView>& out)
      : out_(out), next_(out.data() + out.size()), end_(next_) {}
  RelationshipAppender(const RelationshipAppender&) = delete;
  RelationshipAppender& operator=(const RelationshipAppender&) = delete;
  ~RelationshipAppender() { out_.resize(static_cast<size_t>(next_ - out_.data())); }

  void expect(size_t n) {
    if (static_cast<size_t>(end_ - next_) < n) make_room(n);
  }
  bool push(const RelationshipView& r) {
    if (next_ == end_) [[unlikely]]
      make_room(1);
    *next_++ = r;
    return true;
  }

 private:
  // Room for `n` more past what is written, growing the capacity geometrically.
  [[gnu::noinline]] void make_room(size_t n) {
    const size_t used = static_cast<size_t>(next_ - out_.data());
    if (out_.capacity() - used < n) out_.reserve(std::max(used + n, 2 * out_.capacity()));
    out_.resize(used + n);
    next_ = out_.data() + used;
    end_ = out_.data() + out_.size();
  }

  std::vector<RelationshipView>& out_;
  RelationshipView* next_;  // where the next relationship goes
  RelationshipView* end_;   // the end of the room made
};

// The sink of a visitor: gathers the walk into batches, so that a caller that reads every
// relationship takes a batch in one call, not one call per relationship.
class RelationshipBatcher {
 public:
  explicit RelationshipBatcher(FunctionRef<bool(std::span<const RelationshipView>)> visit)
      : visit_(visit) {}
  void expect(size_t) {}
  // False once the visitor has asked to stop.
  bool push(const RelationshipView& r) {
    std::construct_at(views() + size_++, r);
    return size_ < kSize || flush();
  }
  // Hands over what is gathered; false when the visitor asked to stop.
  bool flush() {
    const size_t n = std::exchange(size_, 0);
    return n == 0 || visit_(std::span<const RelationshipView>(views(), n));
  }

 private:
  static constexpr size_t kSize = 64;
  static_assert(std::is_trivially_copyable_v<RelationshipView> &&
                std::is_trivially_destructible_v<RelationshipView>);
  RelationshipView* views() { return std::launder(reinterpret_cast<RelationshipView*>(storage_)); }

  FunctionRef<bool(std::span<const RelationshipView>)> visit_;
  size_t size_ = 0;
  // Raw room, filled only as far as the walk goes: a node with few relationships does not pay for
  // setting up a whole batch.
  alignas(RelationshipView) std::byte storage_[kSize * sizeof(RelationshipView)];
};

template <class Walk>
inline bool RelationshipBatchVisitor::run(Walk&& walk) const {
  if (out_ != nullptr) {
    RelationshipAppender sink(*out_);
    return walk(sink);
  }
  RelationshipBatcher sink(visit_);
  return walk(sink) && sink.flush();
}

class GraphReader {
 public:
  virtual ~GraphReader() = default;

  // ---- records ----

  virtual const GraphNode* get_node(NodeId id) const = 0;
  virtual std::optional<RelationshipView> get_relationship(RelationshipId id) const = 0;
  virtual std::unique_ptr<NodeCursor> all_nodes() const = 0;
  virtual std::unique_ptr<RelationshipCursor> all_relationships() const = 0;

  // ---- a node's relationships ----

  // The one walk every relationship read below is made of: the relationships leaving (Outgoing)
  // or entering (Incoming) the node, or leaving then entering it (Both: a self-loop comes twice),
  // in the store's order. False when `visit` stopped the walk.
  virtual bool walk_relationships(NodeId id, PathDirection direction,
                                  RelationshipBatchVisitor visit) const = 0;
  // Outgoing plus incoming (a self-loop counts twice).
  virtual uint64_t relationship_count(NodeId id) const = 0;

  bool for_each_outgoing(NodeId id, RelationshipVisitor visit) const {
    return for_each(id, PathDirection::Outgoing, visit);
  }
  bool for_each_incoming(NodeId id, RelationshipVisitor visit) const {
    return for_each(id, PathDirection::Incoming, visit);
  }
  // Outgoing, then incoming: a self-loop is visited twice.
  bool for_each_relationship(NodeId id, RelationshipVisitor visit) const {
    return for_each(id, PathDirection::Both, visit);
  }
  // The walk appended to `out`: a caller that reads every one makes one call per node.
  void append_outgoing(NodeId id, std::vector<RelationshipView>& out) const {
    append(id, PathDirection::Outgoing, out);
  }
  void append_incoming(NodeId id, std::vector<RelationshipView>& out) const {
    append(id, PathDirection::Incoming, out);
  }
  std::vector<RelationshipView> outgoing_relationships(NodeId id) const {
    return list(id, PathDirection::Outgoing);
  }
  std::vector<RelationshipView> incoming_relationships(NodeId id) const {
    return list(id, PathDirection::Incoming);
  }
  std::vector<RelationshipView> node_relationships(NodeId id) const {
    return list(id, PathDirection::Both);
  }

  // ---- labels ----

  // The nodes that carry the label now, in the store's order, one at a time.
  virtual std::unique_ptr<NodeCursor> label_cursor(std::string_view label) const = 0;
  virtual uint64_t label_count(std::string_view label) const = 0;
  // The nodes of label_cursor, in its order.
  std::vector<const GraphNode*> nodes_with_label(std::string_view label) const;

  // ---- property lookups ----

  // The nodes of label_cursor whose property `key` equals `value` as the query language's `=`
  // says (30 finds 30.0; null and NaN find nothing), in label_cursor's order. Stores answer from
  // a property index or unique constraint when one covers the pair.
  std::vector<const GraphNode*> nodes_with_property(std::string_view label, std::string_view key,
                                                    const Value& value) const {
    std::vector<const GraphNode*> out;
    nodes_with_property_into(label, key, value, out);
    return out;
  }
  // A memo serves a caller that looks up value after value under one (label, key) pair: the store
  // notes there where the pair's index is, and finds it again from the note while its indexes stay
  // as they were. A memo serves one pair, of any store.
  struct PropertyLookupMemo {
    const GraphReader* store = nullptr;
    uint64_t stamp = 0;
    const void* index = nullptr;
  };
  // The same into `out` (emptied first): a caller that looks up value after value reuses it.
  void nodes_with_property_into(std::string_view label, std::string_view key, const Value& value,
                                std::vector<const GraphNode*>& out) const {
    PropertyLookupMemo memo;
    lookup_nodes_with_property(label, key, value, out, memo);
  }
  void nodes_with_property_into(std::string_view label, std::string_view key, const Value& value,
                                std::vector<const GraphNode*>& out,
                                PropertyLookupMemo& memo) const {
    lookup_nodes_with_property(label, key, value, out, memo);
  }
  // What the lookups above are made of. A store without property indexes scans the label (the
  // default here).
  virtual void lookup_nodes_with_property(std::string_view label, std::string_view key,
                                          const Value& value, std::vector<const GraphNode*>& out,
                                          PropertyLookupMemo& memo) const;
  // Puts `nodes` (distinct, each held by the store) in the order label_cursor(label) walks them,
  // or all_nodes() for an empty label: the answers of several lookups merged as one walk would
  // give them. The default walks the cursor; a store that knows each node's place sorts.
  virtual void order_as_scanned(std::string_view label, std::vector<const GraphNode*>& nodes) const;
  // Whether the pair has an explicit index / a unique constraint (false where nothing is kept).
  virtual bool has_index(std::string_view label, std::string_view key) const;
  virtual bool has_unique_constraint(std::string_view label, std::string_view key) const;

  // ---- path searches ----

  // Directed searches with unit costs; copies of the records.
  virtual std::optional<GraphPath> shortest_path(NodeId start, NodeId end) const = 0;
  // Default: the result of shortest_path as a list of zero or one path.
  virtual std::vector<GraphPath> all_shortest_paths(NodeId start, NodeId end) const;
  // The shortest paths from start to end under the filter: with `all`, every one, in the order of
  // all_shortest_paths; else the one shortest_path's tie rule picks (the first found by a
  // breadth-first search that takes each node's relationships in walk order). From a node to
  // itself: the zero-length path when min_length is 0, else the shortest cycles back to it.
  // Empty when an id has no node or no path fits. InvalidArgument when min_length is above 1.
  virtual std::vector<IdPath> shortest_paths(NodeId start, NodeId end, const PathFilter& filter,
                                             bool all) const;

 private:
  bool for_each(NodeId id, PathDirection direction, RelationshipVisitor visit) const {
    return walk_relationships(id, direction, [&](std::span<const RelationshipView> batch) {
      for (const RelationshipView& r : batch)
        if (!visit(r)) return false;
      return true;
    });
  }
  void append(NodeId id, PathDirection direction, std::vector<RelationshipView>& out) const {
    walk_relationships(id, direction, RelationshipBatchVisitor(out));
  }
  std::vector<RelationshipView> list(NodeId id, PathDirection direction) const {
    std::vector<RelationshipView> out;
    append(id, direction, out);
    return out;
  }
};

}  // namespace zub
