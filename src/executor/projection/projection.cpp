#include "executor/projection/projection.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "executor/binder/aggregate_names.h"
#include "executor/evaluator/evaluator.h"
#include "executor/projection/aggregate_sites.h"
#include "executor/projection/order_by.h"
#include "executor/projection/paging.h"
#include "executor/projection/projection_items.h"
#include "executor/projection/value_key.h"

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

// The slots of the rows this projection works on: those of its input, and at least its own items'.
size_t frame_width(const ast::Projection& projection, const std::vector<Row>& rows,
                   const QueryContext& context) {
  size_t width = rows.empty() ? context.row_width : rows.front().size();
  for (const ast::ProjectionItem& item : projection.items.items) {
    width = std::max(width, size_t(item.slot) + 1);
  }
  return width;
}

// Every input row becomes its output row: the items' values go into their slots, beside the
// input's own values (which ORDER BY may still read).
void project_each_row(const ast::Projection& projection, std::vector<Row>& rows,
                      QueryContext& context) {
  const auto& items = projection.items.items;
  for (Row& row : rows) {
    // An item's slot is fresh, or (WITH n) the slot of the variable it repeats, so writing it
    // never changes what a later item reads.
    for (const ast::ProjectionItem& item : items) {
      const auto* same = item.expression.get_if<ast::Variable>();
      if (same != nullptr && same->slot == item.slot) continue;  // WITH n: already in place
      row[item.slot] = evaluate(item.expression, row, context);
    }
  }
}

// A projection with aggregates: rows are grouped by the values of the items without aggregates,
// and each group's aggregate calls are fed row by row as the rows arrive.
class Grouping {
 public:
  Grouping(const ast::Projection& projection, size_t width)
      : width_(width), sites_(ast::Slot(width)) {
    for (const ast::ProjectionItem& item : projection.items.items) {
      if (contains_aggregate_call(item.expression)) {
        computed_.push_back({sites_.hoist(item.expression), item.slot});
      } else {
        keys_.push_back(&item);
      }
    }
    if (projection.order_by) {
      for (const ast::OrderItem& o : *projection.order_by) {
        if (contains_aggregate_call(o.expression)) {
          hoisted_.push_back(std::make_unique<ast::Expression>(sites_.hoist(o.expression)));
          order_keys_.push_back(hoisted_.back().get());
        } else {
          order_keys_.push_back(&o.expression);
        }
      }
    }
  }

  // One row per group, in the order the groups were first seen. Each is its group's first input
  // row (so ORDER BY can read the input's names) with the items' values in their slots and the
  // aggregate results in the hidden slots past `width`.
  std::vector<Row> run(std::vector<Row> rows, QueryContext& context) {
    const size_t calls = sites_.size();
    projection::TupleSet groups(keys_.size());
    std::vector<Row> out;
    std::vector<Aggregator> aggregators;  // `calls` per group
    std::vector<Value> key(keys_.size());
    for (Row& row : rows) {
      for (size_t i = 0; i < keys_.size(); ++i) {
        key[i] = evaluate(keys_[i]->expression, row, context);
      }
      const auto [group, fresh] = groups.insert(key);
      if (fresh) sites_.start_group(aggregators, row, context);
      sites_.feed(aggregators.data() + size_t(group) * calls, row, context);
      if (fresh) out.push_back(std::move(row));
    }
    // Without grouping items there is always one group, also over no rows.
    if (out.empty() && keys_.empty()) {
      out.emplace_back(width_);
      sites_.start_group(aggregators, out.back(), context);
    }
    rows.clear();
    std::vector<Value> key_values = groups.take_values();
    for (size_t g = 0; g < out.size(); ++g) {
      Row& row = out[g];
      row.resize(width_ + calls);
      for (size_t c = 0; c < calls; ++c) row[width_ + c] = aggregators[g * calls + c].finish();
      for (size_t i = 0; i < keys_.size(); ++i) {
        row[keys_[i]->slot] = std::move(key_values[g * keys_.size() + i]);
      }
      for (const auto& [expression, slot] : computed_) {
        row[slot] = evaluate(expression, row, context);
      }
    }
    return out;
  }

  const std::vector<const ast::Expression*>& order_keys() const { return order_keys_; }

 private:
  size_t width_;
  AggregateSites sites_;
  std::vector<const ast::ProjectionItem*> keys_;                 // grouping items
  std::vector<std::pair<ast::Expression, ast::Slot>> computed_;  // aggregate items, hoisted
  std::vector<std::unique_ptr<ast::Expression>> hoisted_;        // ORDER BY keys with aggregates
  std::vector<const ast::Expression*> order_keys_;
};

// Removes every row that equals an earlier one; the first stays, and the order.
template <class Hash, class Same>
void keep_first_rows(std::vector<Row>& rows, Hash&& hash, Same&& same) {
  projection::HashIndex seen;
  size_t kept = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const bool fresh =
        seen.find_or_add(hash(rows[i]), [&](uint32_t k) { return same(rows[k], rows[i]); }).second;
    if (!fresh) continue;
    if (kept != i) rows[kept] = std::move(rows[i]);  // a new number is the count kept so far
    ++kept;
  }
  rows.resize(kept);
}

// ORDER BY, then SKIP and LIMIT. Keys are computed once per row; with a LIMIT only the rows that
// can survive it are ordered.
void order_and_page(const ast::Projection& projection, std::vector<Row>& rows,
                    QueryContext& context, size_t width,
                    std::span<const ast::Expression* const> order_keys) {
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
  // SKIP and LIMIT see no row's names: an empty row of the frame serves their evaluation (made
  // only when needed: the frame is as wide as every slot before it, and a long chain of WITH
  // clauses would pay for it once per clause).
  Row no_row;
  if (projection.skip || projection.limit) no_row.resize(width);
  const uint64_t skip =
      projection.skip ? projection::skip_count(evaluate(*projection.skip, no_row, context)) : 0;
  std::optional<uint64_t> limit;
  if (projection.limit)
    limit = projection::limit_count(evaluate(*projection.limit, no_row, context));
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

}  // namespace

std::vector<Row> execute_projection(const ast::Projection& projection, std::vector<Row> rows,
                                    QueryContext& context, bool apply_distinct) {
  const size_t width = frame_width(projection, rows, context);
  std::optional<Grouping> grouping;
  std::vector<const ast::Expression*> order_keys;
  if (groups_rows(projection)) {
    grouping.emplace(projection, width);
    rows = grouping->run(std::move(rows), context);
    order_keys = grouping->order_keys();
  } else {
    project_each_row(projection, rows, context);
    if (projection.order_by) {
      for (const ast::OrderItem& o : *projection.order_by) order_keys.push_back(&o.expression);
    }
  }
  if (apply_distinct && projection.distinct) distinct_rows(rows, projection);
  order_and_page(projection, rows, context, width, order_keys);
  // Drop the hidden aggregate slots.
  if (grouping) {
    for (Row& row : rows) row.resize(width);
  }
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

void distinct_whole_rows(std::vector<Row>& rows) {
  keep_first_rows(
      rows, [](const Row& row) { return projection::keys_hash(row); },
      [](const Row& a, const Row& b) { return projection::same_keys(a, b); });
}

std::vector<ProjectedColumn> projection_columns(const ast::Projection& projection) {
  std::vector<ProjectedColumn> columns;
  for (const ast::ProjectionItem& item : projection.items.items) {
    std::string name = projection::column_name(item);
    auto same = std::find_if(columns.begin(), columns.end(),
                             [&](const ProjectedColumn& c) { return c.name == name; });
    if (same != columns.end()) {
      same->slot = item.slot;
    } else {
      columns.push_back({std::move(name), item.slot});
    }
  }
  return columns;
}

std::vector<std::string> projection_column_names(const ast::Projection& projection) {
  std::vector<std::string> names;
  for (ProjectedColumn& c : projection_columns(projection)) names.push_back(std::move(c.name));
  return names;
}

}  // namespace zub
