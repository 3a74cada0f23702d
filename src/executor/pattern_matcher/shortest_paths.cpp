// shortestPath(...) and allShortestPaths(...) parts: candidates for both ends, then a
// breadth-first search from each start candidate that follows the relationship pattern (types,
// direction, properties) and honours its length bounds.
#include <limits>
#include <set>
#include <unordered_map>

#include "executor/pattern_matcher/levels.h"
#include "executor/pattern_matcher/pattern_checks.h"
#include "result/error.h"
#include "result/interrupt.h"

namespace zub::matching {

namespace {

// Up to this many end candidates, each pair is searched by the store.
constexpr size_t kPairSearchLimit = 4;

struct FoundPath {
  NodeId start;
  std::vector<Candidate> steps;  // in walking order; far is the node each one reaches
};

class ShortestLevel final : public Level {
 public:
  ShortestLevel(Search& search, const ast::PatternPart& part, Mode start_mode, Mode rel_mode,
                Mode end_mode)
      : s_(search),
        part_(part),
        start_mode_(start_mode),
        rel_mode_(rel_mode),
        end_mode_(end_mode) {}

  void init() override {
    found_.clear();
    position_ = 0;
    filter_.reset();
    filter_tried_ = false;
    const ast::PatternElement* inner = nullptr;
    if (const auto* sp = std::get_if<ast::ShortestPath>(&part_.element.node)) {
      inner = &*sp->element;
      all_ = false;
    } else {
      inner = &*std::get<ast::AllShortestPaths>(part_.element.node).element;
      all_ = true;
    }
    if (inner->kind() != ast::PatternElement::Kind::Chain)
      throw Error::Internal("Invalid shortest path element");
    chain_ = &std::get<ast::PatternChain>(inner->node);
    if (chain_->chain.empty())
      throw Error::PathError("shortestPath requires at least one relationship");
    if (chain_->chain.size() > 1)
      throw Error::PathError("shortestPath requires exactly one relationship");
    rel_ = &chain_->chain.front().first;
    end_ = &chain_->chain.front().second;
    if (rel_->length) {
      min_ = rel_->length->min ? *rel_->length->min : (rel_->length->min_explicit ? 0 : 1);
      max_ = rel_->length->max ? *rel_->length->max : std::numeric_limits<uint32_t>::max();
    } else {
      min_ = max_ = 1;
    }

    const std::vector<NodeId> starts = candidates(chain_->start, start_mode_);
    same_node_ =
        end_mode_ == Mode::Bound && chain_->start.variable && end_->slot == chain_->start.slot;
    const std::vector<NodeId> ends =
        same_node_ ? std::vector<NodeId>{} : candidates(*end_, end_mode_);
    if (starts.empty() || (!same_node_ && ends.empty()) || min_ > max_) return;
    for (NodeId s : starts) {
      if (same_node_) {
        if (end_fits(s)) search_pair(s, {s});
      } else {
        search_pair(s, ends);
      }
    }
  }

  void release() override {
    release_buffer(found_);
    filter_.reset();
    filter_tried_ = false;
  }

  bool next() override {
    while (position_ < found_.size()) {
      const FoundPath& path = found_[position_++];
      if (bind(path)) return true;
    }
    // Exhausted: the variables read as unbound again (see the chain levels).
    if (start_mode_ == Mode::Introduce) s_.row[chain_->start.slot] = Value::null();
    if (end_mode_ == Mode::Introduce) s_.row[end_->slot] = Value::null();
    if (rel_mode_ == Mode::Introduce) s_.row[rel_->slot] = Value::null();
    if (part_.variable && part_.slot != ast::kNoSlot) s_.row[part_.slot] = Value::null();
    return false;
  }

 private:
  // Node ids that can stand for `pattern`, in candidate order.
  std::vector<NodeId> candidates(const ast::NodePattern& pattern, Mode mode) {
    ChainState scratch;
    // A key that reads none of the part's own variables is the same for every candidate.
    StartAccess access;
    const ast::ExpressionMap* map = pattern.properties ? pattern.properties->map() : nullptr;
    if (map != nullptr && !map->empty()) {
      const ExpressionReads reads = reads_of(map->entries().front().second);
      access.map_key_constant = !reads.pinned;
      for (ast::Slot slot : reads.slots)
        if (slot == chain_->start.slot || slot == end_->slot || slot == rel_->slot ||
            slot == part_.slot)
          access.map_key_constant = false;
    }
    auto level = make_start_level(s_, scratch, pattern,
                                  mode == Mode::Introduce ? Mode::Anonymous : mode, access);
    level->init();
    std::vector<NodeId> ids;
    while (level->next()) ids.push_back(scratch.current);
    return ids;
  }

  // The same-variable case checks the one node against the end pattern as well.
  bool end_fits(NodeId id) {
    const GraphNode* n = s_.graph().get_node(id);
    return n != nullptr && node_matches(*n, *end_, s_.row, s_.context());
  }

  bool admits(const Candidate& c) {
    return type_matches(*rel_, c.edge->rel_type) &&
           stored_properties_match(properties_of(rel_->properties), c.edge->properties, s_.row,
                                   s_.context());
  }

  struct Pred {
    NodeId from;
    Candidate step;
  };
  using PredMap = std::unordered_map<NodeId, std::vector<Pred>>;

  // Breadth-first search from `start` over admitted relationships (never `excluded`), until every
  // node of `targets` other than `start` has its distance and its predecessors are complete.
  std::unordered_map<NodeId, uint32_t> bfs(NodeId start, const std::vector<NodeId>& targets,
                                           const GraphEdge* excluded, PredMap& preds) {
    std::unordered_map<NodeId, uint32_t> dist;
    std::vector<NodeId> queue{start};
    dist[start] = 0;
    size_t missing = 0;
    std::set<NodeId> wanted;
    for (NodeId e : targets)
      if (e != start && wanted.insert(e).second) ++missing;
    uint32_t farthest = 0;
    std::vector<Candidate> buffer;
    for (size_t head = 0; head < queue.size(); ++head) {
      poll_interrupt();
      const NodeId c = queue[head];
      const uint32_t d = dist[c];
      if (missing == 0 && d >= farthest) break;
      if (d >= max_) break;
      buffer.clear();
      collect_candidates(s_.graph(), c, rel_->direction, buffer);
      for (const Candidate& step : buffer) {
        if (step.edge == excluded || !admits(step)) continue;
        auto [it, fresh] = dist.try_emplace(step.far, d + 1);
        if (fresh) {
          preds[step.far].push_back(Pred{c, step});
          queue.push_back(step.far);
          if (wanted.count(step.far)) {
            --missing;
            farthest = std::max(farthest, d + 1);
          }
        } else if (it->second == d + 1 && all_) {
          preds[step.far].push_back(Pred{c, step});
        }
      }
    }
    return dist;
  }

  // Shortest paths from `start` to each of `ends`, appended in end order. Below the lower bound,
  // the shortest relationship-unique walks of an admitted length are searched for instead.
  void search_pair(NodeId start, const std::vector<NodeId>& ends) {
    // Few end candidates: the store's own search (from both ends at once) per pair; many: one
    // search from the start serves them all. Both give the same paths in the same order.
    if (ends.size() <= kPairSearchLimit && min_ <= 1 && store_filter()) {
      for (NodeId e : ends) {
        if (e == start) {
          if (min_ == 0) {
            found_.push_back(FoundPath{start, {}});
          } else {
            closed_walks(start);
          }
          continue;
        }
        for (const IdPath& path : s_.graph().shortest_paths(start, e, *filter_, all_)) {
          FoundPath found{start, {}};
          for (size_t i = 0; i < path.relationships.size(); ++i) {
            const std::optional<RelationshipView> r =
                s_.graph().get_relationship(path.relationships[i]);
            if (!r) throw Error::RelationshipNotFound(path.relationships[i]);
            found.steps.push_back(Candidate{r->edge, r->start, r->end, path.nodes[i + 1]});
          }
          found_.push_back(std::move(found));
        }
      }
      return;
    }
    PredMap preds;
    const auto dist = bfs(start, ends, nullptr, preds);
    for (NodeId e : ends) {
      if (e == start) {
        if (min_ == 0) {
          found_.push_back(FoundPath{start, {}});
        } else {
          closed_walks(start);
        }
        continue;
      }
      auto it = dist.find(e);
      if (it == dist.end() || it->second > max_) continue;
      if (it->second >= min_) {
        enumerate(start, e, preds, {});
      } else {
        walks_of_least_length(start, e);
      }
    }
  }

  // The relationship pattern as the store's search filter, when its property map is known
  // without evaluating anything per relationship (literals, parameters).
  bool store_filter() {
    if (filter_tried_) return filter_.has_value();
    filter_tried_ = true;
    PathFilter filter;
    filter.types = rel_->types;
    filter.direction = rel_->direction == ast::Direction::Outgoing   ? PathDirection::Outgoing
                       : rel_->direction == ast::Direction::Incoming ? PathDirection::Incoming
                                                                     : PathDirection::Both;
    filter.min_length = min_;
    if (max_ != std::numeric_limits<uint32_t>::max()) filter.max_length = max_;
    if (rel_->properties) {
      const ast::Properties& props = *rel_->properties;
      if (const ast::ExpressionMap* map = props.map()) {
        for (const auto& [key, expression] : *map) {
          const Value* value = nullptr;
          if (const auto* literal = expression.get_if<ast::Literal>()) {
            value = &literal->value;
          } else if (const auto* parameter = expression.get_if<ast::Parameter>()) {
            if (parameter->slot < s_.context().parameters.size())
              value = s_.context().parameters[parameter->slot];
          }
          if (value == nullptr) return false;
          filter.properties.insert_or_assign(key, *value);
        }
      } else {
        const Value* map_value = props.parameter_slot < s_.context().parameters.size()
                                     ? s_.context().parameters[props.parameter_slot]
                                     : nullptr;
        if (map_value == nullptr || !map_value->is_map()) return false;
        filter.properties = map_value->as_map();
      }
    }
    filter_ = std::move(filter);
    return true;
  }

  // The shortest closed walks from `start` back to itself: a first relationship, then a
  // shortest way back that does not take it again.
  void closed_walks(NodeId start) {
    std::vector<Candidate> firsts;
    collect_candidates(s_.graph(), start, rel_->direction, firsts);
    struct Way {
      Candidate first;
      uint32_t length;
      PredMap preds;
    };
    std::vector<Way> ways;
    uint32_t best = std::numeric_limits<uint32_t>::max();
    for (const Candidate& first : firsts) {
      if (!admits(first)) continue;
      Way way{first, 1, {}};
      if (first.far != start) {
        const auto dist = bfs(first.far, {start}, first.edge, way.preds);
        auto it = dist.find(start);
        if (it == dist.end()) continue;
        way.length = it->second + 1;
      }
      best = std::min(best, way.length);
      ways.push_back(std::move(way));
    }
    if (ways.empty() || best > max_) return;
    if (best < min_) {
      walks_of_least_length(start, start);
      return;
    }
    ClosedWalks seen;
    for (const Way& way : ways) {
      if (way.length != best) continue;
      const size_t before = found_.size();
      if (way.first.far == start) {
        found_.push_back(FoundPath{start, {way.first}});
      } else {
        enumerate(way.first.far, start, way.preds, {way.first});
        for (size_t i = before; i < found_.size(); ++i) found_[i].start = start;
      }
      // Undirected, each cycle is found from both of its ends; the first stands.
      size_t kept = before;
      for (size_t i = before; i < found_.size(); ++i)
        if (first_of_cycle(start, start, found_[i].steps, seen)) {
          if (kept != i) found_[kept] = std::move(found_[i]);
          ++kept;
        }
      found_.resize(kept);
      if (!all_ && kept > before) {
        found_.resize(before + 1);
        return;
      }
    }
  }

  // Every shortest path to `end` through the predecessor lists, grouped by the last step in the
  // order the search found them, then by the step before, and so on (one path unless all_).
  void enumerate(NodeId start, NodeId end, const PredMap& preds,
                 const std::vector<Candidate>& prefix) {
    struct Entry {
      NodeId node;
      size_t next;  // index of the next predecessor to try
    };
    std::vector<Entry> stack{{end, 0}};
    std::vector<Candidate> steps;  // steps[i] leads into stack[i].node
    while (!stack.empty()) {
      Entry& top = stack.back();
      if (top.node == start) {
        FoundPath p{start, prefix};
        p.steps.insert(p.steps.end(), steps.rbegin(), steps.rend());
        found_.push_back(std::move(p));
        if (!all_) return;
        stack.pop_back();
        if (!steps.empty()) steps.pop_back();
        continue;
      }
      const std::vector<Pred>& list = preds.at(top.node);
      const size_t limit = all_ ? list.size() : 1;
      if (top.next >= limit) {
        stack.pop_back();
        if (!steps.empty()) steps.pop_back();
        continue;
      }
      const Pred& p = list[top.next++];
      steps.push_back(p.step);
      stack.push_back(Entry{p.from, 0});
    }
  }

  // Relationship-unique walks from `start` to `end` of the least length within the bounds that
  // has any, when the unrestricted shortest path is too short (a closed walk for start == end).
  void walks_of_least_length(NodeId start, NodeId end) {
    const uint32_t from = std::max<uint32_t>(min_, 1);
    for (uint64_t length = from; length <= max_; ++length) {
      bool deep_enough = false;
      const size_t before = found_.size();
      walks_of_length(start, end, static_cast<uint32_t>(length), deep_enough);
      if (found_.size() > before || !deep_enough) return;
    }
  }

  void walks_of_length(NodeId start, NodeId end, uint32_t length, bool& deep_enough) {
    struct Frame {
      size_t begin;
      size_t next;
    };
    std::vector<Candidate> candidates;
    std::vector<Frame> frames;
    std::vector<Candidate> path;
    IdSet used;
    ClosedWalks seen;
    auto push_frame = [&](NodeId node) {
      const size_t begin = candidates.size();
      if (path.size() < length) collect_candidates(s_.graph(), node, rel_->direction, candidates);
      size_t kept = begin;
      for (size_t i = begin; i < candidates.size(); ++i)
        if (!used.contains(candidates[i].edge->id) && admits(candidates[i]))
          candidates[kept++] = candidates[i];
      candidates.resize(kept);
      frames.push_back(Frame{begin, begin});
    };
    push_frame(start);
    // The top frame's list runs to the end of the candidate stack.
    while (!frames.empty()) {
      Frame& top = frames.back();
      if (top.next >= candidates.size()) {
        candidates.resize(top.begin);
        frames.pop_back();
        if (!path.empty()) {
          used.erase(path.back().edge->id);
          path.pop_back();
        }
        continue;
      }
      const Candidate c = candidates[top.next++];
      used.insert(c.edge->id);
      path.push_back(c);
      if (path.size() == length) {
        deep_enough = true;
        if (c.far == end && first_of_cycle(start, end, path, seen)) {
          found_.push_back(FoundPath{start, path});
          if (!all_) return;
        }
        used.erase(c.edge->id);
        path.pop_back();
        continue;
      }
      push_frame(c.far);
    }
  }

  bool first_of_cycle(NodeId start, NodeId end, const std::vector<Candidate>& path,
                      ClosedWalks& seen) {
    if (rel_->direction != ast::Direction::Both || start != end || path.size() < 2) return true;
    std::vector<RelationshipId> ids;
    for (const Candidate& c : path) ids.push_back(c.edge->id);
    return seen.first(std::move(ids));
  }

  bool bind(const FoundPath& path) {
    const NodeId end = path.steps.empty() ? path.start : path.steps.back().far;
    const GraphNode* start_node = s_.graph().get_node(path.start);
    const GraphNode* end_node = s_.graph().get_node(end);
    if (start_node == nullptr || end_node == nullptr) return false;
    if (rel_mode_ == Mode::Bound) {
      const Value& v = s_.row[rel_->slot];
      if (!v.is_list() || v.as_list().size() != path.steps.size()) return false;
      for (size_t i = 0; i < path.steps.size(); ++i) {
        const Value& e = v.as_list()[i];
        if (!e.is_relationship() || e.relationship_id() != path.steps[i].edge->id) return false;
      }
    }
    ChainState chain;
    chain.start_id = path.start;
    if (start_mode_ == Mode::Bound) {
      chain.start_ref = s_.row[chain_->start.slot].node_ref();
    } else {
      chain.start_ref = s_.nodes.get(*start_node);
    }
    for (const Candidate& c : path.steps)
      chain.path.push_back(PathRel{c.edge->id,
                                   c.far,
                                   c.edge,
                                   c.start,
                                   c.end,
                                   make_relationship_ref(*c.edge, c.start, c.end),
                                   {}});
    if (start_mode_ == Mode::Introduce) s_.row[chain_->start.slot] = Value::node(chain.start_ref);
    if (end_mode_ == Mode::Introduce) {
      NodeRef ref = chain.path.empty() ? chain.start_ref : s_.nodes.get(*end_node);
      if (!chain.path.empty()) chain.path.back().far_ref = ref;
      s_.row[end_->slot] = Value::node(std::move(ref));
    }
    if (rel_mode_ == Mode::Introduce) {
      ValueList list;
      for (const PathRel& r : chain.path) list.push_back(Value::relationship(r.ref));
      s_.row[rel_->slot] = Value::list(std::move(list));
    }
    if (part_.variable && part_.slot != ast::kNoSlot)
      s_.row[part_.slot] = Value::path(build_path_value(s_, chain));
    return true;
  }

  Search& s_;
  const ast::PatternPart& part_;
  const Mode start_mode_;
  const Mode rel_mode_;
  const Mode end_mode_;
  bool all_ = false;
  bool same_node_ = false;
  const ast::PatternChain* chain_ = nullptr;
  const ast::RelationshipPattern* rel_ = nullptr;
  const ast::NodePattern* end_ = nullptr;
  uint32_t min_ = 1;
  uint32_t max_ = 1;
  std::vector<FoundPath> found_;
  size_t position_ = 0;
  std::optional<PathFilter> filter_;
  bool filter_tried_ = false;
};

}  // namespace

std::unique_ptr<Level> make_shortest_level(Search& search, const ast::PatternPart& part,
                                           Mode start_mode, Mode relationship_mode, Mode end_mode) {
  return std::make_unique<ShortestLevel>(search, part, start_mode, relationship_mode, end_mode);
}

}  // namespace zub::matching
