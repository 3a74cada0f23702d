// Start nodes, relationship steps and path values of a chain.
#include <algorithm>
#include <limits>
#include <type_traits>

#include "executor/evaluator/evaluator.h"
#include "executor/pattern_matcher/levels.h"
#include "executor/pattern_matcher/pattern_checks.h"
#include "executor/pattern_matcher/start_label.h"
#include "graph/storage/prefetch.h"
#include "graph/storage/property_equality.h"
#include "result/error.h"

namespace zub::matching {

namespace {

// Relationship records lie scattered over the store, one cache miss each on a large graph: a loop
// over a node's list that reads them asks for each record this many places before it reaches it,
// so the misses overlap instead of coming one after another.
constexpr size_t kReadAhead = 8;

// Starts fetching the records of list[from, min(from + kReadAhead, n)): a loop's first reads.
template <class Entry>
void read_ahead_first(const Entry* list, size_t from, size_t n) {
  for (size_t j = from, end = std::min(n, from + kReadAhead); j < end; ++j)
    storage::prefetch_line(list[j].edge);
}

// Called as a loop reaches list[i]: starts fetching the record kReadAhead places on.
template <class Entry>
void read_ahead(const Entry* list, size_t i, size_t n) {
  if (i + kReadAhead < n) storage::prefetch_line(list[i + kReadAhead].edge);
}

}  // namespace

NodeRef make_node_ref(const GraphNode& node) {
  return std::make_shared<const NodeValue>(to_node_value(node));
}

bool ClosedWalks::first(std::vector<RelationshipId> ids) {
  std::vector<RelationshipId> reversed(ids.rbegin(), ids.rend());
  if (reversed < ids) ids.swap(reversed);
  return seen_.insert(std::move(ids)).second;
}

RelationshipRef make_relationship_ref(const GraphEdge& edge, NodeId start, NodeId end) {
  return std::make_shared<const RelationshipValue>(to_relationship_value(edge, start, end));
}

void collect_relationships(const GraphBackend& graph, NodeId node, ast::Direction direction,
                           std::vector<RelationshipView>& out) {
  if (direction != ast::Direction::Incoming) graph.append_outgoing(node, out);
  if (direction == ast::Direction::Outgoing) return;
  const size_t begin = out.size();
  graph.append_incoming(node, out);
  if (direction == ast::Direction::Both)
    out.erase(std::remove_if(out.begin() + static_cast<std::ptrdiff_t>(begin), out.end(),
                             [](const RelationshipView& r) { return r.start == r.end; }),
              out.end());
}

void collect_candidates(const GraphBackend& graph, NodeId node, ast::Direction direction,
                        std::vector<Candidate>& out) {
  // The store's list, read in one call, then given each relationship's far end.
  thread_local std::vector<RelationshipView> views;
  views.clear();
  collect_relationships(graph, node, direction, views);
  // Grown geometrically: a search appends list after list to `out`, and room for exactly the
  // next list would move the whole stack every time it grew.
  const size_t needed = out.size() + views.size();
  if (needed > out.capacity()) out.reserve(std::max(needed, 2 * out.capacity()));
  for (const RelationshipView& r : views)
    out.push_back(Candidate{r.edge, r.start, r.end, far_end(r, node)});
  release_buffer(views, size_t(1) << 12);
}

PathValue build_path_value(Search& search, const ChainState& chain) {
  PathValue path;
  path.nodes.reserve(chain.path.size() + 1);
  path.relationships.reserve(chain.path.size());
  auto add_node = [&](NodeId id, const NodeRef& known) {
    if (known) {
      path.nodes.push_back(known);
    } else if (const GraphNode* n = search.graph().get_node(id)) {
      path.nodes.push_back(search.nodes.get(*n));
    }
  };
  add_node(chain.start_id, chain.start_ref);
  for (const PathRel& rel : chain.path) {
    path.relationships.push_back(rel.ref ? rel.ref
                                         : make_relationship_ref(*rel.edge, rel.start, rel.end));
    add_node(rel.far, rel.far_ref);
  }
  return path;
}

namespace {

// The value a Bound element must fit: nothing when it is bound to null (no match), a type error
// when it holds another kind.
const Value* bound_value(Search& search, ast::Slot slot) {
  const Value& v = search.row[slot];
  return v.is_null() ? nullptr : &v;
}

// Binds a stored node or relationship by id (QueryContext::stored_entities), in place when the
// slot holds the previous match's.
template <class Handle>
[[gnu::noinline]] void bind_new_stored(Value& slot, uint64_t id, const EntitySource& source) {
  // Made in the slot itself (mostly a null one): no value is built and then moved in.
  if (!slot.is_null()) slot = Value();
  slot.data().emplace<Handle>(id, source);
}
template <class Handle>
[[gnu::always_inline]] inline void bind_stored(Value& slot, uint64_t id,
                                               const EntitySource& source) {
  auto* held = std::get_if<Handle>(&slot.data());
  if (held != nullptr && held->source() == &source) [[likely]] {
    held->rebind(id);
  } else {
    bind_new_stored<Handle>(slot, id, source);
  }
}
void bind_stored_node(Value& slot, uint64_t id, const EntitySource& source) {
  bind_stored<NodeHandle>(slot, id, source);
}
void bind_stored_relationship(Value& slot, uint64_t id, const EntitySource& source) {
  bind_stored<RelationshipHandle>(slot, id, source);
}

// ---------------------------------------------------------------------------------------------
// Start node: a bound node, an index lookup, a label walk or every node.

class StartLevel final : public Level {
 public:
  StartLevel(Search& search, ChainState& chain, const ast::NodePattern& pattern, Mode mode,
             StartAccess& access)
      : s_(search),
        chain_(chain),
        pattern_(pattern),
        mode_(mode),
        access_(access),
        constants_(access.entries) {}

  void init() override {
    constants_.new_step(s_.runs);
    bound_.reset();
    list_.clear();
    position_ = 0;
    cursor_.reset();
    looked_up_ = false;
    lookup_settled_ = false;
    access_.settled = nullptr;
    if (mode_ == Mode::Bound) {
      note("bound");
      const Value* v = bound_value(s_, pattern_.slot);
      if (v == nullptr) return;
      if (!v->is_node()) throw_wrong_kind(pattern_.variable, "a node", *v);
      const NodeHandle& handle = v->node_handle();
      if (handle.read()) {
        bound_ = handle.ref();
      } else {
        // Held by id: its record is tested as a scanned node's is.
        const GraphNode* n = s_.graph().get_node(handle.id());
        if (n == nullptr) throw Error::NodeNotFound(handle.id());
        list_.push_back(n);
      }
      return;
    }
    const bool choose = access_paths_enabled();
    if (choose && (looked_up_ = seek_from_where())) return;
    if (!pattern_.labels.empty()) {
      if (choose && (looked_up_ = lookup_by_property())) return;
      ++scans_;
      const std::string& label = start_label(s_.graph(), pattern_.labels);
      note("label scan", label);
      cursor_ = s_.graph().label_cursor(label);
      return;
    }
    ++scans_;
    note("all nodes");
    cursor_ = s_.graph().all_nodes();
  }

  void release() override {
    constants_.release();
    bound_.reset();
    release_buffer(list_);
    release_buffer(found_);
    cursor_.reset();
    looked_up_ = false;
    scans_ = 0;
  }

  bool next() override {
    if (bound_) {
      NodeRef node = std::move(bound_);
      bound_.reset();
      if (!node_matches(*node, pattern_, s_.row, s_.context())) return finish();
      chain_.truncate(0);
      chain_.current = chain_.start_id = node->id;
      chain_.start_ref = std::move(node);
      return true;
    }
    if (mode_ == Mode::Bound && list_.empty()) return false;
    for (;;) {
      const GraphNode* n = nullptr;
      if (cursor_) {
        n = cursor_->next();
      } else if (position_ < list_.size()) {
        n = list_[position_++];
      }
      if (n == nullptr) return finish();
      if (!(lookup_settled_ && looked_up_
                ? node_matches_after_lookup(*n, pattern_, *lookup_label_, s_.row, s_.context(),
                                            &constants_)
                : node_matches(*n, pattern_, s_.row, s_.context(), &constants_)))
        continue;
      if (access_.filter && mode_ == Mode::Introduce && !access_.filter->accepts(*n)) continue;
      chain_.truncate(0);
      chain_.current = chain_.start_id = n->id;
      chain_.start_ref.reset();
      if (mode_ == Mode::Introduce) {
        if (const EntitySource* source = s_.context().stored_entities) {
          bind_stored_node(s_.row[pattern_.slot], n->id, *source);
          return true;
        }
        // A first walk over all nodes or a label meets each node once: sharing would only cost.
        chain_.start_ref = scans_ == 1 && !looked_up_ ? make_node_ref(*n) : s_.nodes.get(*n);
        s_.row[pattern_.slot] = Value::node(chain_.start_ref);
      }
      return true;
    }
  }

 private:
  // Exhausted: the variable reads as unbound again to whatever is evaluated before it is next
  // bound.
  bool finish() {
    if (mode_ == Mode::Introduce) s_.row[pattern_.slot] = Value::null();
    return false;
  }

  // Candidates from the store's property lookup (index-served where one exists), for a leading
  // property entry whose value is known without evaluating anything that could fail or vary.
  // Every candidate is still checked in full, so the rows are those of the label walk, except for
  // what the lookup settled (lookup_settled_).
  bool lookup_by_property() {
    if (!pattern_.properties) return false;
    const ast::Properties& props = *pattern_.properties;
    const std::string* key = nullptr;
    const Value* value = nullptr;
    Value computed;
    if (const ast::ExpressionMap* map = props.map()) {
      if (map->empty()) return false;
      const auto& [k, expression] = map->entries().front();
      if (const auto* literal = expression.get_if<ast::Literal>()) {
        value = &literal->value;
      } else if (const auto* parameter = expression.get_if<ast::Parameter>()) {
        if (parameter->slot >= s_.context().parameters.size()) return false;
        value = s_.context().parameters[parameter->slot];
      } else if (access_.map_key_constant) {
        // The same for every candidate. When it fails, the walk raises the error at the first
        // candidate, as it would without the lookup (and none when there is no candidate).
        try {
          value = &evaluate_ref(expression, s_.row, s_.context(), computed);
        } catch (const Error&) {
          return false;
        }
      }
      key = &k;
    } else {
      if (props.parameter_slot >= s_.context().parameters.size()) return false;
      const Value* map_value = s_.context().parameters[props.parameter_slot];
      if (map_value == nullptr || !map_value->is_map() || map_value->as_map().empty()) return false;
      const auto& [k, v] = *map_value->as_map().begin();
      key = &k;
      value = &v;
    }
    if (value == nullptr) return false;  // a missing parameter: the checks raise the error
    // The same label MATCH would scan (or one whose index serves the key): the nodes and their
    // order are those of any label's walk, since every label is checked afterwards.
    const std::string& label = start_label(s_.graph(), pattern_.labels, key);
    if (props.map()) {
      // The key is the pattern's own: the store's note of its index serves every lookup under
      // the same label; a new label choice (label sizes change) starts a new note.
      if (&label != memo_label_) {
        memo_ = GraphBackend::PropertyLookupMemo();
        memo_label_ = &label;
      }
      s_.graph().nodes_with_property_into(label, *key, *value, list_, memo_);
    } else {
      s_.graph().nodes_with_property_into(label, *key, *value, list_);
    }
    note("lookup", label, key);
    lookup_settled_ = storage::lookup_settles_equality(*value);
    lookup_label_ = &label;
    return true;
  }

  // Candidates named by a WHERE conjunct tested right after this start: an id, or a property
  // that an index or unique constraint of one of the labels serves. The conjunct is still tested
  // on each candidate (the WHERE's `=` is not the inline map's), so a seek only has to find every
  // node the conjunct can hold for, in the order of the walk it replaces. A key that fails to
  // evaluate leaves the walk to the conjunct, which raises only where the written query would.
  bool seek_from_where() {
    for (size_t i = 0; i < access_.seeks.size(); ++i) {
      const SeekShape& seek = access_.seeks[i];
      Value scratch;
      const Value* value = nullptr;
      try {
        value = &evaluate_ref(*seek.value, s_.row, s_.context(), scratch);
      } catch (const Error&) {
        continue;
      }
      if (seek.kind == SeekShape::Kind::Id) {
        if (!seek_ids(*value, seek.in_list)) continue;
        note("id seek");
        access_.settled = seek.conjunct;  // an id equals its node's id under `=` too
        return true;
      }
      const std::string* label = indexed_label(*seek.key);
      if (label == nullptr || !seek_property(*label, *seek.key, *value, seek.in_list, i)) continue;
      note("index seek", *label, seek.key);
      if (settles(*value, seek.in_list)) access_.settled = seek.conjunct;
      return true;
    }
    return false;
  }

  // Whether every node a property seek by `value` finds holds the conjunct: its keys are of the
  // kinds whose lookup answers `=` exactly (a null in an IN list finds nothing and is no key).
  static bool settles(const Value& value, bool in_list) {
    if (!in_list) return storage::lookup_settles_equality(value);
    if (!value.is_list()) return false;
    for (const Value& v : value.as_list())
      if (!v.is_null() && !storage::lookup_settles_equality(v)) return false;
    return true;
  }

  // The node id a value equals under `=`, if any.
  static std::optional<NodeId> as_id(const Value& v) {
    if (v.is_int()) {
      if (v.as_int() < 0) return std::nullopt;
      return static_cast<NodeId>(v.as_int());
    }
    if (v.is_float()) {
      const double d = v.as_float();
      if (!(d >= 0.0 && d < 18446744073709551616.0) ||
          d != static_cast<double>(static_cast<uint64_t>(d)))
        return std::nullopt;
      return static_cast<NodeId>(d);
    }
    return std::nullopt;
  }

  // False when the value cannot serve (IN over something that is not a list: the conjunct's own
  // error, or its answer, comes from the walk).
  bool seek_ids(const Value& value, bool in_list) {
    list_.clear();
    auto add = [&](const Value& v) {
      const std::optional<NodeId> id = as_id(v);
      if (!id) return;
      if (const GraphNode* n = s_.graph().get_node(*id)) list_.push_back(n);
    };
    if (!in_list) {
      add(value);
      return true;
    }
    if (value.is_null()) return true;
    if (!value.is_list()) return false;
    for (const Value& v : value.as_list()) add(v);
    merge_found();
    return true;
  }

  bool seek_property(const std::string& label, const std::string& key, const Value& value,
                     bool in_list, size_t seek) {
    if (seek_memos_.size() < access_.seeks.size()) seek_memos_.resize(access_.seeks.size());
    SeekMemo& memo = seek_memos_[seek];
    if (memo.label != &label) memo = SeekMemo{&label, {}};
    if (!in_list) {
      s_.graph().nodes_with_property_into(label, key, value, list_, memo.memo);
      return true;
    }
    list_.clear();
    if (value.is_null()) return true;
    if (!value.is_list()) return false;
    for (const Value& v : value.as_list()) {
      s_.graph().nodes_with_property_into(label, key, v, found_, memo.memo);
      list_.insert(list_.end(), found_.begin(), found_.end());
    }
    merge_found();
    return true;
  }

  // list_ as one walk would give it: each node once, in the walk's order.
  void merge_found() {
    if (list_.size() < 2) return;
    std::sort(list_.begin(), list_.end());
    list_.erase(std::unique(list_.begin(), list_.end()), list_.end());
    const std::string* label =
        pattern_.labels.empty() ? nullptr : &start_label(s_.graph(), pattern_.labels);
    s_.graph().order_as_scanned(label ? std::string_view(*label) : std::string_view(), list_);
  }

  // The first label of the pattern whose pair with `key` has an index or unique constraint.
  const std::string* indexed_label(const std::string& key) const {
    for (const std::string& label : pattern_.labels)
      if (s_.graph().has_index(label, key) || s_.graph().has_unique_constraint(label, key))
        return &label;
    return nullptr;
  }

  // The explain note of this run's choice, for tests: `how`, then `label`.`key`. Made only while
  // a test keeps notes.
  void note(std::string_view how, std::string_view label = {},
            const std::string* key = nullptr) const {
    std::vector<std::string>* log = start_log();
    if (log == nullptr) return;
    std::string entry = pattern_.variable ? *pattern_.variable : std::string("()");
    entry += ": ";
    entry += how;
    if (!label.empty()) {
      entry += " ";
      entry += label;
    }
    if (key != nullptr) {
      entry += ".";
      entry += *key;
    }
    log->push_back(std::move(entry));
  }

  Search& s_;
  ChainState& chain_;
  const ast::NodePattern& pattern_;
  const Mode mode_;
  StartAccess& access_;
  ConstantEntries constants_;  // of the inline map
  NodeRef bound_;
  std::vector<const GraphNode*> list_;
  std::vector<const GraphNode*> found_;  // one lookup of an IN seek
  struct SeekMemo {
    const std::string* label = nullptr;
    GraphBackend::PropertyLookupMemo memo;
  };
  std::vector<SeekMemo> seek_memos_;  // per seek of access_
  GraphBackend::PropertyLookupMemo memo_;
  const std::string* memo_label_ = nullptr;  // the label memo_ was made for
  bool looked_up_ = false;                   // list_ holds the answer of a property lookup
  // Its nodes equal the first property entry as the tests would have it, and carry
  // lookup_label_ (the other labels are tested).
  bool lookup_settled_ = false;
  const std::string* lookup_label_ = nullptr;
  uint64_t scans_ = 0;  // walks over a label or all nodes so far
  size_t position_ = 0;
  std::unique_ptr<NodeCursor> cursor_;
};

// ---------------------------------------------------------------------------------------------
// Relationship step: a single hop, a variable-length search, or the walk of a bound list.

class StepLevel final : public Level {
 public:
  StepLevel(Search& search, ChainState& chain, const ast::RelationshipPattern& relationship,
            Mode relationship_mode, const ast::NodePattern& node, Mode node_mode,
            std::vector<ast::Slot> reserved, bool read_later, const StepAccess& access)
      : s_(search),
        chain_(chain),
        rel_(relationship),
        node_(node),
        rel_mode_(relationship_mode),
        node_mode_(node_mode),
        reserved_slots_(std::move(reserved)),
        rel_constants_(access.relationship_entries),
        node_constants_(access.node_entries),
        access_(access),
        recorded_(read_later || relationship.length.has_value()) {
    if (rel_.length) {
      candidates_.reserve(16);
    } else {
      hops_.reserve(16);
    }
    for (const std::string& type : rel_.types) type_names_.emplace_back(type);
    // A relationship's far node exists; its record is read only to test or bind it.
    node_checked_ = !node_.labels.empty() || node_.properties.has_value();
    // The node's map may read the step's own relationship: it is bound before the node's test.
    rel_before_node_ = rel_mode_ == Mode::Introduce && map_reads(node_.properties, {rel_.slot});
    extra_by_id_ = recorded_ || rel_before_node_ || node_checked_ || rel_.properties.has_value();
    extra_copied_ = extra_by_id_ || rel_mode_ == Mode::Introduce || node_mode_ == Mode::Introduce;
    edges_read_ = !type_names_.empty() || rel_mode_ != Mode::Anonymous;
    if (rel_.length) {
      const ast::RelationshipLength& len = *rel_.length;
      min_ = len.min ? *len.min : (len.min_explicit ? 0 : 1);
      max_ = len.max ? *len.max : std::numeric_limits<uint32_t>::max();
    }
  }

  void init() override {
    rel_constants_.new_step(s_.runs);
    node_constants_.new_step(s_.runs);
    // Whether this run binds by id is the running statement's (a laid-out search serves others).
    by_id_ = s_.context().stored_entities;
    const bool introduces_node = node_mode_ == Mode::Introduce;
    if (by_id_ != nullptr) {
      node_by_id_ = introduces_node;
      rel_by_id_ = rel_mode_ == Mode::Introduce && single_;
      // A node held by id is read only to test it.
      const bool filtered = introduces_node && access_.node_filter != nullptr;
      far_record_needed_ = node_checked_ || filtered;
    } else {
      node_by_id_ = rel_by_id_ = false;
      far_record_needed_ = node_checked_ || introduces_node;
    }
    base_ = chain_.path.size();
    origin_ = chain_.current;
    hops_.clear();
    hop_count_ = 0;
    position_ = 0;
    dead_ = false;
    want_rel_.reset();
    want_node_.reset();
    if (!single_) {
      // What only a search or the walk of a bound list reads.
      candidates_.clear();
      frames_.clear();
      walk_ = nullptr;
      zero_pending_ = false;
      seen_cycles_.clear();
      reserved_.clear();
      for (ast::Slot slot : reserved_slots_) {
        const Value& v = s_.row[slot];
        if (v.is_relationship()) reserved_.push_back(v.relationship_id());
      }
    }

    if (node_mode_ == Mode::Bound) {
      const Value* v = bound_value(s_, node_.slot);
      if (v == nullptr) return void(dead_ = true);
      if (!v->is_node()) throw_wrong_kind(node_.variable, "a node", *v);
      want_node_ = v->node_id();
    }
    if (rel_mode_ == Mode::Bound) {
      const Value* v = bound_value(s_, rel_.slot);
      if (v == nullptr) return void(dead_ = true);
      if (!rel_.length) {
        if (!v->is_relationship()) throw_wrong_kind(rel_.variable, "a relationship", *v);
        want_rel_ = v->relationship_id();
      } else if (v->is_relationship() || v->is_list()) {
        if (v->is_list())
          for (const Value& e : v->as_list())
            if (!e.is_relationship())
              throw_wrong_kind(rel_.variable, "a list of relationships", *v);
        walk_ = v;
        walk_pending_ = true;
        return;
      } else {
        throw_wrong_kind(rel_.variable, "a list of relationships", *v);
      }
    }
    if (!rel_.length) {
      // A bound relationship is tested directly: its node's list may be long.
      if (want_rel_) {
        bound_candidate(*want_rel_);
      } else {
        collect_relationships(s_.graph(), origin_, rel_.direction, hops_);
      }
      hop_count_ = hops_.size();
      // What this run's hop tests beyond types and uniqueness, and whether it reads the
      // relationships' records at all: most hops test nothing more and bind ids at most.
      extra_ = (by_id_ != nullptr ? extra_by_id_ || far_record_needed_ : extra_copied_) ||
               want_rel_ || want_node_;
      reads_edges_ = edges_read_ || base_ != 0 || extra_;
      return;
    }
    if (min_ > max_) return void(dead_ = true);
    zero_pending_ = min_ == 0;
    frames_.push_back(Frame{origin_, 0, 0});
    if (max_ > 0) expand(origin_);
  }

  bool next() override {
    if (dead_) return false;
    const bool found = single_ ? next_hop() : walk_ ? next_walk() : next_search();
    if (!found) unbind();
    return found;
  }

  // A single hop walks its list here, without a call per fit and with what each candidate reads
  // held in locals (the sink cannot change it).
  bool drain(Row& row, MatchSink sink) override {
    if (!single_ || dead_) return Level::drain(row, sink);
    const HopRun run = hop_run();
    if (position_ == 0 && run.reads_edges) read_ahead_first(run.hops, 0, run.count);
    for (size_t i = position_; i < run.count; ++i) {
      if (run.reads_edges) read_ahead(run.hops, i, run.count);
      if (!take(run.hops[i], run)) continue;
      position_ = i + 1;
      poll_interrupt();
      if (!sink(row)) return false;
    }
    position_ = run.count;
    if (recorded_) chain_.truncate(base_);
    unbind();
    return true;
  }

  void release() override {
    rel_constants_.release();
    node_constants_.release();
    if (single_) {
      release_buffer(hops_);
      if (hops_.capacity() == 0) hops_.reserve(16);
      return;
    }
    release_buffer(candidates_);
    release_buffer(frames_);
    if (candidates_.capacity() == 0) candidates_.reserve(16);
    seen_cycles_.clear();
    reserved_.clear();
    walk_ = nullptr;
  }

 private:
  // Exhausted: the variables read as unbound again (see StartLevel::finish). Out of line, as are
  // the searches: a single hop's road stays short.
  [[gnu::noinline]] void unbind() {
    if (rel_mode_ == Mode::Introduce) s_.row[rel_.slot] = Value::null();
    if (node_mode_ == Mode::Introduce) s_.row[node_.slot] = Value::null();
  }

  // A node of the search: its candidates are candidates_[begin, next), visited last first.
  struct Frame {
    NodeId node;
    size_t begin;
    size_t next;
  };

  // The entry the neighbour list of origin_ would hold for relationship `id`, if any.
  void bound_candidate(RelationshipId id) {
    const std::optional<RelationshipView> r = s_.graph().get_relationship(id);
    if (!r) return;
    const bool out = r->start == origin_ && rel_.direction != ast::Direction::Incoming;
    const bool in = r->end == origin_ && rel_.direction != ast::Direction::Outgoing;
    if (out || in) hops_.push_back(*r);
  }

  // What a single hop reads of each candidate, taken from the level when next() or drain()
  // starts walking.
  struct HopRun {
    const RelationshipView* hops;
    size_t count;
    NodeId origin;
    bool uses_checked;  // the chain's path holds earlier steps
    bool reads_edges;
    bool extra;
    Value* rel_slot;  // bound by id in place, when so
    Value* node_slot;
    const EntitySource* source;
  };

  HopRun hop_run() {
    return HopRun{hops_.data(),
                  hop_count_,
                  origin_,
                  base_ != 0,
                  reads_edges_,
                  extra_,
                  rel_by_id_ ? &s_.row[rel_.slot] : nullptr,
                  node_by_id_ ? &s_.row[node_.slot] : nullptr,
                  by_id_};
  }

  bool next_hop() {
    const HopRun run = hop_run();
    if (position_ == 0 && run.reads_edges) read_ahead_first(run.hops, 0, run.count);
    while (position_ < run.count) {
      if (run.reads_edges) read_ahead(run.hops, position_, run.count);
      if (take(run.hops[position_++], run)) return true;
    }
    if (recorded_) chain_.truncate(base_);
    return false;
  }

  // Tests one candidate of a single hop and binds it when it fits: the one step of next() and
  // drain(). What most hops skip (tests beyond types and uniqueness, a step recorded in the
  // chain's path, copies) is done out of line; ids are bound in place.
  [[gnu::always_inline]] bool take(const RelationshipView& c, const HopRun& run) {
    const GraphEdge& edge = *c.edge;
    if (run.uses_checked && chain_.uses(edge.id)) return false;
    if (!type_of_pattern(edge.rel_type)) return false;
    const NodeId far_id = far_end(c, run.origin);
    if (run.extra) {
      if (!take_extra(c, far_id)) return false;
    } else {
      if (run.rel_slot) bind_stored<RelationshipHandle>(*run.rel_slot, edge.id, *run.source);
      if (run.node_slot) bind_stored<NodeHandle>(*run.node_slot, far_id, *run.source);
    }
    chain_.current = far_id;
    return true;
  }

  // The rest of take() for the hops that need it. The tests come in the order whose first
  // failing expression is the error reported.
  [[gnu::noinline]] bool take_extra(const RelationshipView& c, NodeId far_id) {
    if (want_rel_ && *want_rel_ != c.edge->id) return false;
    if (rel_before_node_) bind_relationship(c);
    const GraphNode* far = nullptr;
    if (far_record_needed_) {
      far = s_.graph().get_node(far_id);
      if (far == nullptr || !node_matches(*far, node_, s_.row, s_.context(), &node_constants_))
        return false;
    }
    if (want_node_ && *want_node_ != far_id) return false;
    if (!stored_properties_match(properties_of(rel_.properties), c.edge->properties, s_.row,
                                 s_.context(), &rel_constants_))
      return false;
    if (access_.node_filter && far && node_mode_ == Mode::Introduce &&
        !access_.node_filter->accepts(*far))
      return false;
    if (recorded_) {
      // The step the last fit recorded goes only now: a neighbour list holds each relationship
      // once, so it never made a later candidate look used.
      chain_.truncate(base_);
      bind_recorded_hop(c, far_id, far);
      return true;
    }
    if (rel_mode_ == Mode::Introduce) bind_relationship(c);
    if (node_by_id_) {
      bind_stored_node(s_.row[node_.slot], far_id, *by_id_);
    } else if (node_mode_ == Mode::Introduce) {
      s_.row[node_.slot] = Value::node(s_.nodes.get(*far));
    }
    return true;
  }

  // The step's relationship variable, by id while the statement reads only.
  void bind_relationship(const RelationshipView& c) {
    if (rel_by_id_) {
      bind_stored_relationship(s_.row[rel_.slot], c.edge->id, *by_id_);
    } else {
      s_.row[rel_.slot] = Value::relationship(make_relationship_ref(*c.edge, c.start, c.end));
    }
  }

  // The bindings of a hop that goes into the chain's path and used-set.
  [[gnu::noinline]] void bind_recorded_hop(const RelationshipView& c, NodeId far_id,
                                           const GraphNode* far) {
    PathRel step{c.edge->id, far_id, c.edge, c.start, c.end, {}, {}};
    if (rel_by_id_) {
      bind_stored_relationship(s_.row[rel_.slot], step.id, *by_id_);
    } else if (rel_mode_ == Mode::Introduce) {
      step.ref = make_relationship_ref(*c.edge, c.start, c.end);
      s_.row[rel_.slot] = Value::relationship(step.ref);
    } else if (rel_mode_ == Mode::Bound) {
      step.ref = s_.row[rel_.slot].relationship_ref();
    }
    if (node_by_id_) {
      bind_stored_node(s_.row[node_.slot], far_id, *by_id_);
    } else if (node_mode_ == Mode::Introduce) {
      step.far_ref = s_.nodes.get(*far);
      s_.row[node_.slot] = Value::node(step.far_ref);
    }
    chain_.push(std::move(step));
  }

  // The candidates of `node` that a path may take from it, appended as the top frame's list.
  void expand(NodeId node) {
    const size_t begin = candidates_.size();
    collect_candidates(s_.graph(), node, rel_.direction, candidates_);
    size_t kept = begin;
    read_ahead_first(candidates_.data(), begin, candidates_.size());
    for (size_t i = begin; i < candidates_.size(); ++i) {
      read_ahead(candidates_.data(), i, candidates_.size());
      const Candidate c = candidates_[i];
      const RelationshipId id = c.edge->id;
      if (chain_.uses(id) || is_reserved(id)) continue;
      if (!type_of_pattern(c.edge->rel_type)) continue;
      if (!stored_properties_match(properties_of(rel_.properties), c.edge->properties, s_.row,
                                   s_.context(), &rel_constants_))
        continue;
      candidates_[kept++] = c;
    }
    candidates_.resize(kept);
    frames_.back().begin = begin;
    frames_.back().next = kept;
  }

  // Whether a stored type is one the pattern names (as type_matches). Names are shared per
  // process, and ours are held for as long as the level lives: equal names are the same.
  bool type_of_pattern(const storage::Name& type) const {
    if (type_names_.empty()) return true;
    for (const storage::Name& t : type_names_)
      if (t.identity() == type.identity()) return true;
    return false;
  }

  bool is_reserved(RelationshipId id) const {
    return std::find(reserved_.begin(), reserved_.end(), id) != reserved_.end();
  }

  // Depth first, each neighbour list from its last entry to its first, a path reported before
  // its extensions; one path and one used-set, extended and cut back as the search moves.
  [[gnu::noinline]] bool next_search() {
    if (zero_pending_) {
      zero_pending_ = false;
      if (end_fits(origin_)) {
        bind_end(origin_);
        return true;
      }
    }
    for (;;) {
      if (frames_.empty()) {
        chain_.truncate(base_);
        return false;
      }
      Frame& top = frames_.back();
      if (top.next == top.begin) {
        candidates_.resize(top.begin);
        frames_.pop_back();
        chain_.truncate(base_ + (frames_.empty() ? 0 : frames_.size() - 1));
        continue;
      }
      const Candidate c = candidates_[--top.next];
      chain_.push(PathRel{c.edge->id, c.far, c.edge, c.start, c.end, {}, {}});
      const size_t depth = chain_.path.size() - base_;
      frames_.push_back(Frame{c.far, candidates_.size(), candidates_.size()});
      const bool fits = depth >= min_ && end_fits(c.far);
      if (depth < max_) expand(c.far);
      if (fits && first_of_cycle(c.far, depth)) {
        bind_end(c.far);
        return true;
      }
    }
  }

  bool end_fits(NodeId id) {
    if (rel_before_node_) bind_walked();
    RecordFilter* const filter = node_mode_ == Mode::Introduce ? access_.node_filter : nullptr;
    if (node_checked_ || filter) {
      const GraphNode* n = s_.graph().get_node(id);
      if (n == nullptr) return false;
      if (node_checked_ && !node_matches(*n, node_, s_.row, s_.context(), &node_constants_))
        return false;
      if (filter && !filter->accepts(*n)) return false;
    }
    return !want_node_ || *want_node_ == id;
  }

  // An undirected search finds each closed path twice, once per direction; the first stands.
  bool first_of_cycle(NodeId end, size_t depth) {
    if (rel_.direction != ast::Direction::Both || end != origin_ || depth < 2) return true;
    std::vector<RelationshipId> ids;
    ids.reserve(depth);
    for (size_t i = base_; i < chain_.path.size(); ++i) ids.push_back(chain_.path[i].id);
    return seen_cycles_.first(std::move(ids));
  }

  // The relationship variable of a variable-length step: the relationships walked so far.
  void bind_walked() {
    ValueList list;
    list.reserve(chain_.path.size() - base_);
    for (size_t i = base_; i < chain_.path.size(); ++i) {
      PathRel& step = chain_.path[i];
      if (!step.ref) step.ref = make_relationship_ref(*step.edge, step.start, step.end);
      list.push_back(Value::relationship(step.ref));
    }
    s_.row[rel_.slot] = Value::list(std::move(list));
  }

  void bind_end(NodeId end) {
    if (rel_mode_ == Mode::Introduce && !rel_before_node_) bind_walked();
    if (node_by_id_) {
      bind_stored_node(s_.row[node_.slot], end, *by_id_);
    } else if (node_mode_ == Mode::Introduce) {
      NodeRef ref = s_.nodes.get(*s_.graph().get_node(end));
      if (chain_.path.size() > base_) chain_.path.back().far_ref = ref;
      s_.row[node_.slot] = Value::node(std::move(ref));
    }
    chain_.current = end;
  }

  // The relationships bound to the variable, followed from the current node: each must fit the
  // step as a searched one would (direction, type, properties, bounds, uniqueness, end node).
  [[gnu::noinline]] bool next_walk() {
    if (!walk_pending_) {
      chain_.truncate(base_);
      return false;
    }
    walk_pending_ = false;
    const Value& bound = *walk_;
    const size_t count = bound.is_list() ? bound.as_list().size() : 1;
    if (count < min_ || count > max_) return false;
    NodeId at = origin_;
    auto step = [&](const Value& v) {
      const RelationshipRef& r = v.relationship_ref();
      if (chain_.uses(r->id) || is_reserved(r->id)) return false;
      if (!type_matches(rel_, r->rel_type)) return false;
      if (!value_properties_match(properties_of(rel_.properties), r->properties, s_.row,
                                  s_.context(), &rel_constants_))
        return false;
      const bool from_start = r->start_node_id == at;
      const bool from_end = r->end_node_id == at;
      switch (rel_.direction) {
        case ast::Direction::Outgoing:
          if (!from_start) return false;
          at = r->end_node_id;
          break;
        case ast::Direction::Incoming:
          if (!from_end) return false;
          at = r->start_node_id;
          break;
        case ast::Direction::Both:
          if (from_start) {
            at = r->end_node_id;
          } else if (from_end) {
            at = r->start_node_id;
          } else {
            return false;
          }
          break;
      }
      chain_.push(PathRel{r->id, at, nullptr, r->start_node_id, r->end_node_id, r, {}});
      return true;
    };
    bool ok = true;
    if (bound.is_list()) {
      for (const Value& v : bound.as_list())
        if (!(ok = step(v))) break;
    } else {
      ok = step(bound);
    }
    if (!ok || !end_fits(at)) {
      chain_.truncate(base_);
      return false;
    }
    bind_end(at);
    return true;
  }

  Search& s_;
  ChainState& chain_;
  const ast::RelationshipPattern& rel_;
  const ast::NodePattern& node_;
  const Mode rel_mode_;
  const Mode node_mode_;
  const std::vector<ast::Slot> reserved_slots_;
  ConstantEntries rel_constants_;   // of the relationship's inline map
  ConstantEntries node_constants_;  // of the node's
  const StepAccess& access_;
  std::vector<RelationshipId> reserved_;
  uint32_t min_ = 1;
  uint32_t max_ = 1;
  bool node_checked_ = false;
  const EntitySource* by_id_ = nullptr;  // this run's QueryContext::stored_entities
  bool node_by_id_ = false;              // the node variable binds the stored node by id
  bool rel_by_id_ = false;               // the relationship variable binds it by id
  bool far_record_needed_ = false;
  bool rel_before_node_ = false;
  const bool recorded_;  // the steps taken go into the chain's path and used-set
  const bool single_ = !rel_.length;
  // A single hop: whether take() leaves work to take_extra() in every run that binds by id, in
  // every run that copies, and whether binding reads the relationships' records.
  bool extra_by_id_ = false;
  bool extra_copied_ = false;
  bool edges_read_ = false;
  // Set per run of a single hop (see init).
  bool extra_ = false;                     // take() calls take_extra()
  bool reads_edges_ = false;               // the loop reads the relationships' records
  std::vector<storage::Name> type_names_;  // the pattern's types, as the store shares them

  size_t base_ = 0;
  NodeId origin_ = 0;
  bool dead_ = false;
  std::optional<RelationshipId> want_rel_;
  std::optional<NodeId> want_node_;
  std::vector<RelationshipView> hops_;  // a single hop's neighbour list
  size_t hop_count_ = 0;
  std::vector<Candidate> candidates_;  // a search's neighbour lists, one per frame
  size_t position_ = 0;
  std::vector<Frame> frames_;
  bool zero_pending_ = false;
  ClosedWalks seen_cycles_;
  const Value* walk_ = nullptr;
  bool walk_pending_ = false;
};

class PartEndLevel final : public Level {
 public:
  PartEndLevel(Search& search, ChainState& chain, const ast::PatternPart& part)
      : s_(search), chain_(chain), part_(part) {}

  void init() override { pending_ = true; }

  bool next() override {
    if (!pending_) {
      s_.row[part_.slot] = Value::null();
      return false;
    }
    pending_ = false;
    s_.row[part_.slot] = Value::path(build_path_value(s_, chain_));
    return true;
  }

 private:
  Search& s_;
  ChainState& chain_;
  const ast::PatternPart& part_;
  bool pending_ = false;
};

}  // namespace

std::unique_ptr<Level> make_start_level(Search& search, ChainState& chain,
                                        const ast::NodePattern& pattern, Mode mode,
                                        StartAccess& access) {
  return std::make_unique<StartLevel>(search, chain, pattern, mode, access);
}

std::unique_ptr<Level> make_step_level(Search& search, ChainState& chain,
                                       const ast::RelationshipPattern& relationship,
                                       Mode relationship_mode, const ast::NodePattern& node,
                                       Mode node_mode, std::vector<ast::Slot> reserved,
                                       bool read_later, const StepAccess& access) {
  return std::make_unique<StepLevel>(search, chain, relationship, relationship_mode, node,
                                     node_mode, std::move(reserved), read_later, access);
}

std::unique_ptr<Level> make_part_end_level(Search& search, ChainState& chain,
                                           const ast::PatternPart& part) {
  return std::make_unique<PartEndLevel>(search, chain, part);
}

}  // namespace zub::matching
