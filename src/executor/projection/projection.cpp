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
#include "executor/projection/grouping.h"
#include "executor/projection/order_by.h"
#include "executor/projection/paging.h"
#include "executor/projection/projection_items.h"
#include "executor/projection/value_key.h"
#include "result/interrupt.h"
#include "result/polled_copy.h"

namespace zub {
namespace {

using projection::Grouping;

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
// input's own values (which ORDER BY may still read). Inlined into the loop over gathered rows,
// whose rows often need no work at all (WITH n).
[[gnu::always_inline]] inline void project_one(const ast::Projection& projection, Row& row,
                                               QueryContext& context) {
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
      row[item.slot] = polled_copy(v);
    }
  }
}

void project_each_row(const ast::Projection& projection, std::vector<Row>& rows,
                      QueryContext& context) {
  for (Row& row : rows) project_one(projection, row, context);
}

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
                                QueryContext& context, bool apply_distinct) {
  const size_t width = grouping.width();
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
    Grouping grouping;
    grouping.start(projection, width);
    for (Row& row : rows) {
      poll_interrupt();
      grouping.add(row, context, /*take=*/true);
    }
    rows = std::vector<Row>();  // the rows of later groups are not needed any more
    return finish_grouped(projection, grouping, context, apply_distinct);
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

std::vector<Row> finish_grouping(const ast::Projection& projection, Grouping& grouping,
                                 QueryContext& context, bool apply_distinct) {
  return finish_grouped(projection, grouping, context, apply_distinct);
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

std::shared_ptr<const ResultColumns> make_result_columns(const ast::Projection& projection) {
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
  return made;
}

namespace {

std::shared_ptr<const ColumnOrder> make_column_order(const ast::Projection& projection,
                                                     const ResultColumns& usual, uint64_t bits) {
  std::vector<uint32_t> order(projection.items.items.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  for (const ast::Projection::ItemOrder& o : projection.item_orders) {
    if ((bits & o.bit) == 0) continue;
    for (size_t k = 0; k < o.positions.size(); ++k) order[o.positions[k]] = o.items[k];
  }
  const std::vector<std::string>& usual_names = usual.names->names();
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

ColumnOrders::ColumnOrders(const ast::Projection& projection,
                           std::shared_ptr<const ResultColumns> usual)
    : projection_(projection), usual_(std::move(usual)) {
  for (const ast::Projection::ItemOrder& o : projection.item_orders) relevant_ |= o.bit;
}

std::shared_ptr<const ColumnOrder> ColumnOrders::of(uint64_t bits) const {
  bits &= relevant_;
  if (bits == 0) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [b, order] : known_)
    if (b == bits) return order;
  std::shared_ptr<const ColumnOrder> made = make_column_order(projection_, *usual_, bits);
  known_.emplace_back(bits, made);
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
