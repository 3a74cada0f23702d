#include "executor/projection/grouping.h"

#include <algorithm>

#include "executor/binder/aggregate_names.h"
#include "executor/evaluator/evaluator.h"

namespace zub::projection {

namespace {

// Empties `v`, and gives back its memory when it grew large.
template <class V>
void clear_keeping_small(V& v) {
  if (v.capacity() > 256) {
    V().swap(v);
  } else {
    v.clear();
  }
}

}  // namespace

GroupingLayout::GroupingLayout(const ast::Projection& projection, size_t width)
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

Grouping::Grouping() = default;
Grouping::~Grouping() = default;

void Grouping::start(const ast::Projection& projection, size_t width, bool counting) {
  if (!layout_ || layout_->width != width || layout_->projection != &projection) {
    auto made = std::make_unique<GroupingLayout>(projection, width);
    made->projection = &projection;
    layout_ = std::move(made);
  }
  const GroupingLayout& l = *layout_;
  sites_ = &l.sites;
  one_group_ = l.keys.empty();
  counts_end_ =
      counting && l.sites.counts_within(SIZE_MAX) ? l.sites.count_slots_end() : SIZE_MAX;
  counted_bytes_ = SIZE_MAX;
  // A grouping released after its last run has an empty set already.
  if (groups_.size() != 0 || groups_.width() != l.keys.size()) groups_ = TupleSet(l.keys.size());
  key_.resize(l.keys.size());
}

std::vector<Row> Grouping::finish(QueryContext& context) {
  const GroupingLayout& l = *layout_;
  counted_bytes_ = SIZE_MAX;  // the one group's row leaves with the result
  const size_t calls = l.sites.size();
  const size_t width = l.width;
  // Without grouping items there is always one group, also over no rows.
  if (out_.empty() && l.keys.empty()) {
    out_ = context.spare_rows.rows(1);
    out_.push_back(context.spare_rows.row(width + calls));
    out_.back().resize(width);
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

void Grouping::release() {
  out_ = {};
  counted_bytes_ = SIZE_MAX;
  if (groups_.size() != 0) groups_ = TupleSet(groups_.width());
  clear_keeping_small(aggregators_);
  for (Value& v : key_) v = Value();
}

size_t Grouping::width() const {
  return layout_->width;
}

const std::vector<const ast::Expression*>& Grouping::order_keys() const {
  return layout_->order_keys;
}

// Out of line: most rows feed a group already started, and their road stays short.
[[gnu::noinline]] void Grouping::keep(Row& row, bool take, SpareRows& spare) {
  // The rows go on to the result: their buffers come from what the last result gave back.
  if (out_.capacity() == 0) out_ = spare.rows(1);
  if (take) {
    out_.push_back(std::move(row));
    return;
  }
  // Room for the aggregate results that finish() appends.
  Row& kept = out_.emplace_back(spare.row(layout_->width + layout_->sites.size()));
  // The grouping values and aggregate results are all written when the grouping finishes:
  // the input's own values are kept only for what reads them there.
  if (!layout_->reads_input) {
    kept.resize(row.size());
    if (layout_->order_slot != ast::kNoSlot) kept[layout_->order_slot] = row[layout_->order_slot];
  } else {
    kept.assign(row.begin(), row.end());
  }
}

}  // namespace zub::projection
