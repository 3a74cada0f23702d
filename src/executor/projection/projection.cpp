#include "executor/projection/projection.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <utility>

#include "executor/binder/aggregate_names.h"
#include "executor/evaluator/evaluator.h"
#include "executor/projection/aggregate_sites.h"
#include "executor/projection/order_by.h"
#include "executor/projection/paging.h"
#include "executor/projection/projection_items.h"
#include "executor/projection/value_key.h"
#include "result/interrupt.h"

namespace zub {
namespace {

using projection::AggregateSites;
using projection::Aggregator;

bool groups_rows(const ast::Projection& projection) {
  for (const ast::ProjectionItem& item : projection.items.items) {
    if (contains_aggregate_call(item.expression)) return true;
  }
  return false;
}

// The slots of the rows this projection works on: those of its input rows (`input`), and at
// least its own items'.
size_t frame_width(const ast::Projection& projection, size_t input) {
  size_t width = input;
  for (const ast::ProjectionItem& item : projection.items.items) {
    width = std::max(width, size_t(item.slot) + 1);
  }
  return width;
}

// Every input row becomes its output row: the items' values go into their slots, beside the
// input's own values (which ORDER BY may still read).
void project_one(const ast::Projection& projection, Row& row, QueryContext& context) {
  poll_interrupt();
  // An item's slot is fresh, or (WITH n) the slot of the variable it repeats, so writing it
  // never changes what a later item reads.
  for (const ast::ProjectionItem& item : projection.items.items) {
    const auto* same = item.expression.get_if<ast::Variable>();
    if (same != nullptr && same->slot == item.slot) continue;  // WITH n: already in place
    // A computed value moves into its slot; a lent one is copied there.
    Value scratch;
    const Value& v = evaluate_ref(item.expression, row, context, scratch);
    if (&v == &scratch) {
      row[item.slot] = std::move(scratch);
    } else {
      row[item.slot] = v;
    }
  }
}

void project_each_row(const ast::Projection& projection, std::vector<Row>& rows,
                      QueryContext& context) {
  for (Row& row : rows) project_one(projection, row, context);
}

// What a grouping projection's runs share, made once per projection and row width: the
// grouping items, the aggregate calls, and the items and ORDER BY keys with each call replaced by
// a read of its hidden slot.
struct GroupingLayout {
  GroupingLayout(const ast::Projection& projection, size_t width)
      : width(width), sites(ast::Slot(width)), order_slot(projection.order_slot) {
    for (const ast::ProjectionItem& item : projection.items.items) {
      if (contains_aggregate_call(item.expression)) {
        computed.push_back({sites.hoist(item.expression), item.slot});
      } else {
        keys.push_back(&item);
      }
    }
    // An aggregate item that is more than its call (n.x + count(*)) or an ORDER BY key may read
    // the group's input values.
    for (const auto& [expression, slot] : computed) {
      const auto* v = expression.get_if<ast::Variable>();
      if (v == nullptr || v->slot < width) reads_input = true;
    }
    if (projection.order_by) {
      reads_input = true;
      for (const ast::OrderItem& o : *projection.order_by) {
        if (contains_aggregate_call(o.expression)) {
          hoisted.push_back(std::make_unique<ast::Expression>(sites.hoist(o.expression)));
          order_keys.push_back(hoisted.back().get());
        } else {
          order_keys.push_back(&o.expression);
        }
      }
    }
  }

  // The layout kept with `projection`, made (and kept) on the first run at this width.
  static std::shared_ptr<const GroupingLayout> of(const ast::Projection& projection, size_t width) {
    std::shared_ptr<const GroupingLayout> kept = projection.layout.get<GroupingLayout>();
    if (kept && kept->width == width) return kept;
    auto made = std::make_shared<const GroupingLayout>(projection, width);
    projection.layout.set(made);
    return made;
  }

  size_t width;
  AggregateSites sites;
  std::vector<const ast::ProjectionItem*> keys;                 // grouping items
  std::vector<std::pair<ast::Expression, ast::Slot>> computed;  // aggregate items, hoisted
  std::vector<std::unique_ptr<ast::Expression>> hoisted;        // ORDER BY keys with aggregates
  std::vector<const ast::Expression*> order_keys;
  bool reads_input = false;  // whether finishing reads a group's input values
  // Where `*` of a grouping projection finds the order of its names: a group's row shows them
  // as its first input row did.
  ast::Slot order_slot;
};

// Empties `v`, and gives back its memory when it grew large.
template <class V>
void clear_keeping_small(V& v) {
  if (v.capacity() > 256) {
    V().swap(v);
  } else {
    v.clear();
  }
}

// A projection with aggregates: rows are grouped by the values of the items without aggregates,
// and each group's aggregate calls are fed row by row as the rows arrive.
class Grouping {
 public:
  Grouping() = default;
  Grouping(const ast::Projection& projection, size_t width) { start(projection, width); }

  // Prepares a run over rows `width` slots wide.
  void start(const ast::Projection& projection, size_t width) {
    if (!layout_ || layout_->width != width) layout_ = GroupingLayout::of(projection, width);
    // A grouping released after its last run has an empty set already.
    if (groups_.size() != 0 || groups_.width() != layout_->keys.size()) {
      groups_ = projection::TupleSet(layout_->keys.size());
    }
    key_.resize(layout_->keys.size());
  }

  // Feeds one input row to its group. A row that starts a group is kept as the group's row:
  // taken when `take`, else copied (the row is then only read).
  void add(Row& row, QueryContext& context, bool take) {
    const GroupingLayout& l = *layout_;
    uint32_t group = 0;
    bool fresh = out_.empty();  // without grouping items every row is of the one group
    if (!l.keys.empty()) std::tie(group, fresh) = find_group(row, context);
    if (fresh) l.sites.start_group(aggregators_, row, context);
    Aggregator* accumulators = aggregators_.data() + size_t(group) * l.sites.size();
    if (l.sites.counts_within(row.size())) {
      l.sites.feed_counts(accumulators, row);
    } else {
      l.sites.feed(accumulators, row, context);
    }
    if (fresh) keep(row, take);
  }

  // One row per group, in the order the groups were first seen. Each is its group's first input
  // row (so ORDER BY can read the input's names) with the items' values in their slots and the
  // aggregate results in the hidden slots past the width.
  std::vector<Row> finish(QueryContext& context) {
    const GroupingLayout& l = *layout_;
    const size_t calls = l.sites.size();
    const size_t width = l.width;
    // Without grouping items there is always one group, also over no rows.
    if (out_.empty() && l.keys.empty()) {
      out_.emplace_back(width);
      l.sites.start_group(aggregators_, out_.back(), context);
    }
    std::vector<Value> key_values;
    if (!l.keys.empty()) key_values = groups_.take_values();
    for (size_t g = 0; g < out_.size(); ++g) {
      Row& row = out_[g];
      row.resize(width + calls);
      for (size_t c = 0; c < calls; ++c) row[width + c] = aggregators_[g * calls + c].finish();
      for (size_t i = 0; i < l.keys.size(); ++i) {
        row[l.keys[i]->slot] = std::move(key_values[g * l.keys.size() + i]);
      }
      for (const auto& [expression, slot] : l.computed) {
        // The commonest item is the aggregate alone: its hidden slot read as it stands.
        const auto* read = expression.get_if<ast::Variable>();
        row[slot] = read != nullptr && read->slot < row.size() ? row[read->slot]
                                                               : evaluate(expression, row, context);
      }
    }
    return std::move(out_);
  }

  // Lets go of every value of the last run (rows, groups, accumulators), keeping the layout and
  // buffers of a modest size for the next run.
  void release() {
    out_ = {};
    if (groups_.size() != 0) groups_ = projection::TupleSet(groups_.width());
    clear_keeping_small(aggregators_);
    for (Value& v : key_) v = Value();
  }

  const std::vector<const ast::Expression*>& order_keys() const { return layout_->order_keys; }

  // The sites of the one group, and its accumulators, once its first row came, when the group
  // takes further rows by counting alone; else null.
  const AggregateSites* counted_group(Aggregator*& accumulators) {
    const GroupingLayout& l = *layout_;
    if (!l.keys.empty() || out_.size() != 1 || !l.sites.counts_within(l.width)) return nullptr;
    accumulators = aggregators_.data();
    return &l.sites;
  }

 private:
  // The group of the row's grouping values, and whether the row starts it.
  std::pair<uint32_t, bool> find_group(Row& row, QueryContext& context) {
    const GroupingLayout& l = *layout_;
    for (size_t i = 0; i < l.keys.size(); ++i) {
      key_[i] = evaluate(l.keys[i]->expression, row, context);
    }
    return groups_.insert(key_);
  }

  // Keeps the row that starts a group. Out of line: most rows feed a group already started, and
  // their road stays short.
  [[gnu::noinline]] void keep(Row& row, bool take) {
    if (take) {
      out_.push_back(std::move(row));
      return;
    }
    // Room for the aggregate results that finish() appends.
    Row& kept = out_.emplace_back();
    kept.reserve(layout_->width + layout_->sites.size());
    // The grouping values and aggregate results are all written when the grouping finishes:
    // the input's own values are kept only for what reads them there.
    if (!layout_->reads_input) {
      kept.resize(row.size());
      if (layout_->order_slot != ast::kNoSlot) kept[layout_->order_slot] = row[layout_->order_slot];
    } else {
      kept.assign(row.begin(), row.end());
    }
  }

  std::shared_ptr<const GroupingLayout> layout_;
  // The groups so far.
  projection::TupleSet groups_{0};
  std::vector<Row> out_;                 // one row per group
  std::vector<Aggregator> aggregators_;  // sites.size() per group
  std::vector<Value> key_;               // scratch: the grouping values of one row
};

// Removes every row that equals an earlier one; the first stays, and the order. `along` (when
// given and not empty) keeps one number per row in step.
template <class Hash, class Same>
void keep_first_rows(std::vector<Row>& rows, Hash&& hash, Same&& same,
                     std::vector<uint32_t>* along = nullptr) {
  if (along != nullptr && along->empty()) along = nullptr;
  projection::HashIndex seen;
  size_t kept = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    poll_interrupt();
    const bool fresh =
        seen.find_or_add(hash(rows[i]), [&](uint32_t k) { return same(rows[k], rows[i]); }).second;
    if (!fresh) continue;
    if (kept != i) {
      rows[kept] = std::move(rows[i]);  // a new number is the count kept so far
      if (along != nullptr) (*along)[kept] = (*along)[i];
    }
    ++kept;
  }
  rows.resize(kept);
  if (along != nullptr) along->resize(kept);
}

// SKIP and LIMIT see no row's names: an empty row of the frame serves their evaluation (made
// only when needed: the frame is as wide as every slot before it, and a long chain of WITH
// clauses would pay for it once per clause).
Paging paging_of(const ast::Projection& projection, size_t width, QueryContext& context) {
  Paging paging;
  if (!projection.skip && !projection.limit) return paging;
  Row no_row(width);
  if (projection.skip)
    paging.skip = projection::skip_count(evaluate(*projection.skip, no_row, context));
  if (projection.limit) {
    paging.limit = projection::limit_count(evaluate(*projection.limit, no_row, context));
  }
  return paging;
}

// ORDER BY, then SKIP and LIMIT. Keys are computed once per row; with a LIMIT only the rows that
// can survive it are ordered.
void order_and_page(const ast::Projection& projection, std::vector<Row>& rows,
                    QueryContext& context, size_t width,
                    std::span<const ast::Expression* const> order_keys) {
  if (order_keys.empty() && !projection.skip && !projection.limit) return;
  // A key that the evaluator lends (a slot, a property) is read where it stands; computed keys
  // are kept here, in storage that never moves.
  std::vector<std::vector<const Value*>> keys(order_keys.size());
  std::vector<std::vector<Value>> computed(order_keys.size());
  for (size_t i = 0; i < order_keys.size(); ++i) {
    keys[i].reserve(rows.size());
    Value scratch;
    for (Row& row : rows) {
      const Value& v = evaluate_ref(*order_keys[i], row, context, scratch);
      if (&v != &scratch) {
        keys[i].push_back(&v);
        continue;
      }
      if (computed[i].empty()) computed[i].reserve(rows.size());
      computed[i].push_back(std::move(scratch));
      keys[i].push_back(&computed[i].back());
    }
  }
  const auto [skip, limit] = paging_of(projection, width, context);
  const size_t n = rows.size();
  if (!order_keys.empty() && n > 1) {
    std::vector<projection::SortColumn> columns;
    for (size_t i = 0; i < keys.size(); ++i) {
      columns.push_back(
          {keys[i], (*projection.order_by)[i].direction == ast::SortDirection::Descending});
    }
    size_t wanted = n;
    if (limit) wanted = skip >= n ? 0 : size_t(skip + std::min<uint64_t>(*limit, n - skip));
    projection::apply_order(rows, wanted < n ? projection::top_order(columns, n, wanted)
                                             : projection::sort_order(columns, n));
  }
  if (skip > 0) {
    rows.erase(rows.begin(), rows.begin() + std::ptrdiff_t(std::min<uint64_t>(skip, rows.size())));
  }
  if (limit && *limit < rows.size()) rows.resize(size_t(*limit));
}

// What follows the grouping: DISTINCT, ORDER BY, SKIP and LIMIT over the groups' rows, then the
// hidden aggregate slots are dropped.
std::vector<Row> finish_grouped(const ast::Projection& projection, Grouping& grouping,
                                QueryContext& context, size_t width, bool apply_distinct) {
  std::vector<Row> rows = grouping.finish(context);
  if (apply_distinct && projection.distinct) distinct_rows(rows, projection);
  order_and_page(projection, rows, context, width, grouping.order_keys());
  for (Row& row : rows) row.resize(width);
  return rows;
}

}  // namespace

bool projection_groups(const ast::Projection& projection) {
  return groups_rows(projection);
}

std::vector<Row> execute_projection(const ast::Projection& projection, std::vector<Row> rows,
                                    QueryContext& context, bool apply_distinct) {
  const size_t width =
      frame_width(projection, rows.empty() ? context.row_width : rows.front().size());
  if (groups_rows(projection)) {
    Grouping grouping(projection, width);
    for (Row& row : rows) {
      poll_interrupt();
      grouping.add(row, context, /*take=*/true);
    }
    rows = std::vector<Row>();  // the rows of later groups are not needed any more
    return finish_grouped(projection, grouping, context, width, apply_distinct);
  }
  project_each_row(projection, rows, context);
  std::vector<const ast::Expression*> order_keys;
  if (projection.order_by) {
    for (const ast::OrderItem& o : *projection.order_by) order_keys.push_back(&o.expression);
  }
  if (apply_distinct && projection.distinct) distinct_rows(rows, projection);
  order_and_page(projection, rows, context, width, order_keys);
  return rows;
}

// What a stream works with. Kept with the projection between runs once a run finished well,
// with no value of that run left in it.
struct GroupingStream::State {
  size_t width = 0;
  bool started = false;  // the grouping is laid out (at the first row, as wide as it)
  bool done = false;     // finish() ended well
  std::exception_ptr held;
  Grouping grouping;
};

GroupingStream::GroupingStream(const ast::Projection& projection, QueryContext& context)
    : projection_(projection), context_(context), state_(projection.grouping.take<State>()) {
  if (!state_) state_ = std::make_shared<State>();
}

GroupingStream::~GroupingStream() {
  // A run cut short by an error leaves a state that is not lent again.
  if (!state_->done) return;
  state_->started = false;
  state_->done = false;
  state_->grouping.release();
  projection_.grouping.give(std::move(state_));
}

void GroupingStream::start(size_t width) {
  State& s = *state_;
  s.width = frame_width(projection_, width);
  s.grouping.start(projection_, s.width);
  s.started = true;
}

void GroupingStream::add_row(Row& row) {
  State& s = *state_;
  if (s.held) return;
  try {
    if (!s.started) start(row.size());
    s.grouping.add(row, context_, /*take=*/false);
    if (counts_ == nullptr) {
      counts_ = s.grouping.counted_group(counted_);
      counts_width_ = counts_ != nullptr ? counts_->count_slots_end() : 0;
    }
  } catch (...) {
    s.held = std::current_exception();
  }
}

std::vector<Row> GroupingStream::finish(bool apply_distinct) {
  counts_ = nullptr;
  State& s = *state_;
  if (s.held) std::rethrow_exception(s.held);
  if (!s.started) start(context_.row_width);
  std::vector<Row> rows =
      finish_grouped(projection_, s.grouping, context_, s.width, apply_distinct);
  s.done = true;
  return rows;
}

void distinct_rows(std::vector<Row>& rows, const ast::Projection& projection) {
  std::vector<ast::Slot> slots;
  for (const ProjectedColumn& c : projection_columns(projection)) slots.push_back(c.slot);
  keep_first_rows(
      rows,
      [&](const Row& row) {
        projection::KeyHasher hash;
        for (ast::Slot s : slots) hash.add(row[s]);
        return hash.value();
      },
      [&](const Row& a, const Row& b) {
        for (ast::Slot s : slots) {
          if (!projection::same_key(a[s], b[s])) return false;
        }
        return true;
      });
}

void distinct_whole_rows(std::vector<Row>& rows, std::vector<uint32_t>* along) {
  keep_first_rows(
      rows, [](const Row& row) { return projection::keys_hash(row); },
      [](const Row& a, const Row& b) { return projection::same_keys(a, b); }, along);
}

std::vector<ProjectedColumn> projection_columns(const ast::Projection& projection,
                                                const std::vector<uint32_t>* order) {
  std::vector<ProjectedColumn> columns;
  auto add = [&columns](const ast::ProjectionItem& item) {
    std::string name = projection::column_name(item);
    auto same = std::find_if(columns.begin(), columns.end(),
                             [&](const ProjectedColumn& c) { return c.name == name; });
    if (same != columns.end()) {
      same->slot = item.slot;
    } else {
      columns.push_back({std::move(name), item.slot});
    }
  };
  const auto& written = projection.items.items;
  std::vector<const ast::ProjectionItem*> items;
  items.reserve(written.size());
  for (size_t i = 0; i < written.size(); ++i) items.push_back(&written[order ? (*order)[i] : i]);
  if (!groups_rows(projection)) {
    for (const ast::ProjectionItem* item : items) add(*item);
    return columns;
  }
  for (const ast::ProjectionItem* item : items)
    if (!contains_aggregate_call(item->expression)) add(*item);
  for (const ast::ProjectionItem* item : items)
    if (contains_aggregate_call(item->expression)) add(*item);
  return columns;
}

std::shared_ptr<const ResultColumns> result_columns(const ast::Projection& projection) {
  if (auto kept = projection.columns.get<ResultColumns>()) return kept;
  auto made = std::make_shared<ResultColumns>();
  std::vector<std::string> names;
  for (ProjectedColumn& c : projection_columns(projection)) {
    made->ascending = made->ascending && (made->slots.empty() || c.slot > made->slots.back());
    names.push_back(std::move(c.name));
    made->slots.push_back(c.slot);
  }
  made->names = std::make_shared<const RecordColumns>(std::move(names));
  for (const ast::ProjectionItem& item : projection.items.items) {
    const auto shown = std::find(made->slots.begin(), made->slots.end(), item.slot);
    made->item_column.push_back(shown == made->slots.end() ? ResultColumns::kNotShown
                                                           : uint32_t(shown - made->slots.begin()));
  }
  std::shared_ptr<const ResultColumns> result = std::move(made);
  projection.columns.set(result);
  return result;
}

namespace {

// The orders of a projection's columns met so far, by the bits that select them.
struct ColumnOrders {
  std::vector<std::pair<uint64_t, std::shared_ptr<const ColumnOrder>>> known;
};

std::shared_ptr<const ColumnOrder> make_column_order(const ast::Projection& projection,
                                                     uint64_t bits) {
  std::vector<uint32_t> order(projection.items.items.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  for (const ast::Projection::ItemOrder& o : projection.item_orders) {
    if ((bits & o.bit) == 0) continue;
    for (size_t k = 0; k < o.positions.size(); ++k) order[o.positions[k]] = o.items[k];
  }
  const std::shared_ptr<const ResultColumns> usual = result_columns(projection);
  const std::vector<std::string>& usual_names = usual->names->names();
  auto made = std::make_shared<ColumnOrder>();
  std::vector<std::string> names;
  for (ProjectedColumn& c : projection_columns(projection, &order)) {
    const auto at = std::find(usual_names.begin(), usual_names.end(), c.name);
    made->from.push_back(uint32_t(at - usual_names.begin()));
    names.push_back(std::move(c.name));
  }
  if (names == usual_names) return nullptr;
  made->names = std::make_shared<const RecordColumns>(std::move(names));
  return made;
}

}  // namespace

std::shared_ptr<const ColumnOrder> column_order(const ast::Projection& projection, uint64_t bits) {
  uint64_t relevant = 0;
  for (const ast::Projection::ItemOrder& o : projection.item_orders) relevant |= o.bit;
  bits &= relevant;
  if (bits == 0) return nullptr;
  std::shared_ptr<const ColumnOrders> kept = projection.column_orders.get<ColumnOrders>();
  if (kept) {
    for (const auto& [b, order] : kept->known)
      if (b == bits) return order;
  }
  // Kept lists never change: a new order comes with a new list.
  auto grown = std::make_shared<ColumnOrders>();
  if (kept) grown->known = kept->known;
  std::shared_ptr<const ColumnOrder> made = make_column_order(projection, bits);
  grown->known.emplace_back(bits, made);
  projection.column_orders.set(std::shared_ptr<const ColumnOrders>(std::move(grown)));
  return made;
}

size_t projection_width(const ast::Projection& projection, size_t input_width) {
  return frame_width(projection, input_width);
}

void project_row(const ast::Projection& projection, Row& row, QueryContext& context) {
  project_one(projection, row, context);
}

Paging evaluate_paging(const ast::Projection& projection, size_t width, QueryContext& context) {
  return paging_of(projection, width, context);
}

void order_and_page_rows(const ast::Projection& projection, std::vector<Row>& rows,
                         QueryContext& context, size_t width) {
  std::vector<const ast::Expression*> order_keys;
  if (projection.order_by) {
    for (const ast::OrderItem& o : *projection.order_by) order_keys.push_back(&o.expression);
  }
  order_and_page(projection, rows, context, width, order_keys);
}

std::vector<std::string> projection_column_names(const ast::Projection& projection) {
  std::vector<std::string> names;
  for (ProjectedColumn& c : projection_columns(projection)) names.push_back(std::move(c.name));
  return names;
}

}  // namespace zub
