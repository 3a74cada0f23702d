/*
 * Tests the ordered value map, value copying and kinds, records, and deeply nested values. The map
 * test runs one scenario at several sizes: it fills a map, replaces one entry, erases some keys,
 * then copies the map, checking order, positions and lookups at each stage. Record tests check
 * that rows built on one shared column list keep sharing it until a row adds a column. The
 * deep-nesting tests run on a thread with a small stack, so any operation that recursed once per
 * level would crash the test.
 */
#include "result/record.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "result/error.h"
#include "result/ordered_map.h"
#include "result/value.h"
#include "result/value_order.h"

namespace zub {
namespace {

// Returns the keys in iteration order, so tests can compare order and not just membership.
std::vector<std::string> keys(const ValueMap& m) {
  std::vector<std::string> out;
  for (const auto& [k, v] : m) out.push_back(k);
  return out;
}

// Small maps scan; larger ones use the position index. Both must behave the same.
class OrderedMapSizes : public testing::TestWithParam<int> {};

TEST_P(OrderedMapSizes, InsertReplaceEraseKeepOrder) {
  const int n = GetParam();
  ValueMap m;
  std::vector<std::string> expected;
  // Keys go in from the highest number down, so insertion order is the reverse of numeric order;
  // for n = 3 the order is k2, k1, k0, which shows the map keeps insertion order rather than
  // sorting.
  for (int i = n - 1; i >= 0; --i) {
    const std::string k = "k" + std::to_string(i);
    EXPECT_TRUE(m.insert_or_assign(k, Value::integer(i)));
    expected.push_back(k);
  }
  // Replacing keeps the first position.
  EXPECT_FALSE(m.insert_or_assign("k0", Value::string("again")));
  EXPECT_EQ(keys(m), expected);
  EXPECT_EQ(m.find("k0")->as_string(), "again");
  // Erasing keeps the rest in order and lookups still find every key.
  for (int i = 0; i < n; i += 3) {
    const std::string k = "k" + std::to_string(i);
    EXPECT_TRUE(m.erase(k));
    EXPECT_FALSE(m.erase(k));
    expected.erase(std::find(expected.begin(), expected.end(), k));
  }
  EXPECT_EQ(keys(m), expected);
  // Positions are renumbered after erasures: each remaining key's position equals its index among
  // the survivors.
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(m.position(expected[i]), i) << expected[i];
  }
  EXPECT_EQ(m.find("absent"), nullptr);
  // k0 is always erased by the first pass of the loop above.
  EXPECT_FALSE(m.contains("k0"));
  // A copy is independent of its source.
  ValueMap copy = m;
  m.insert_or_assign("new", Value());
  // Overwrites an entry in the source only; the copy must still hold the old integer.
  if (!expected.empty()) m.insert_or_assign(expected.front(), Value::boolean(true));
  EXPECT_EQ(keys(copy), expected);
  EXPECT_FALSE(copy.contains("new"));
  if (!expected.empty()) {
    EXPECT_FALSE(copy.find(expected.front())->is_bool());
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, OrderedMapSizes, testing::Values(1, 8, 9, 40, 1000));

TEST(ValueCopy, DeepCopyOfMapIsUnaffectedByLaterChanges) {
  Value original = Value::map({{"a", Value::list({Value::integer(1)})}});
  const Value copy = original.clone();
  original.as_map().find("a")->as_list().push_back(Value::integer(2));
  original.as_map().insert_or_assign("b", Value());
  // The text holds neither the pushed Integer(2) nor key "b", so clone copies nested lists and
  // maps and does not share them.
  EXPECT_EQ(copy.debug_text(), "Map({\"a\": List([Integer(1)])})");
}

TEST(ValueCopy, NodePayloadIsSharedNotCopied) {
  const Value node =
      Value::node(NodeValue{1, {"A"}, {{"big", Value::string(std::string(1000, 'x'))}}});
  const Value copy = node;
  // Equal addresses show that a plain copy of a node refers to the same payload.
  EXPECT_EQ(&copy.as_node(), &node.as_node());
  EXPECT_EQ(copy.debug_text(), node.debug_text());
}

TEST(ValueKinds, TypeNamesAndWrongKindAccess) {
  // An extended date reports the same type name as an ordinary date.
  EXPECT_STREQ(value_type_name(Value::extended_date(*ExtendedDateValue::create(1, 1, 1))), "DATE");
  EXPECT_STREQ(value_type_name(Value::local_time({})), "LOCAL TIME");
  EXPECT_STREQ(value_type_name(Value::datetime({})), "DATE TIME");
  EXPECT_STREQ(value_type_name(Value::extended_local_datetime({})), "LOCAL DATE TIME");
  EXPECT_STREQ(value_type_name(Value()), "NULL");
  EXPECT_THROW(Value::integer(1).as_string(), Error);
  // number() widens an integer to a double.
  EXPECT_EQ(Value::integer(3).number(), 3.0);
}

// One value of every kind, in kind order, with the type name its messages use.
TEST(ValueKinds, EveryKindHasItsTypeName) {
  const std::vector<std::pair<Value, const char*>> table = {
      {Value(), "NULL"},
      {Value::boolean(false), "BOOLEAN"},
      {Value::integer(0), "INTEGER"},
      {Value::floating(0.5), "FLOAT"},
      {Value::string(""), "STRING"},
      {Value::list({}), "LIST"},
      {Value::map({}), "MAP"},
      {Value::node(NodeValue{}), "NODE"},
      {Value::relationship(RelationshipValue{}), "RELATIONSHIP"},
      {Value::path(PathValue{}), "PATH"},
      {Value::date({}), "DATE"},
      {Value::time({}), "TIME"},
      {Value::local_time({}), "LOCAL TIME"},
      {Value::datetime({}), "DATE TIME"},
      {Value::local_datetime({}), "LOCAL DATE TIME"},
      {Value::duration({}), "DURATION"},
      {Value::extended_date(*ExtendedDateValue::create(1000000, 1, 1)), "DATE"},
      {Value::extended_local_datetime({}), "LOCAL DATE TIME"},
  };
  for (size_t i = 0; i < table.size(); ++i) {
    // A row's index must equal its kind(), so the table has to follow the order of the Data
    // variant's alternatives.
    EXPECT_EQ(size_t(table[i].first.kind()), i) << table[i].second;
    EXPECT_STREQ(value_type_name(table[i].first), table[i].second) << "kind " << i;
  }
  // Together with the loop, this checks that every variant alternative has a row.
  EXPECT_EQ(table.size(), std::variant_size_v<Value::Data>);
}

TEST(Record, InsertKeepsFirstPositionAndTakesLastValue) {
  Record r;
  r.insert("a", Value::integer(1));
  r.insert("b", Value::integer(2));
  // Re-inserting "a" keeps its first column position but takes the new value.
  r.insert("a", Value::integer(3));
  EXPECT_EQ(r.columns(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(r.get("a")->as_int(), 3);
  EXPECT_EQ(r.get("missing"), nullptr);
  const auto entries = r.clone_values();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, "a");
  EXPECT_EQ(entries[0].second.as_int(), 3);
}

TEST(Record, RowsSharingColumnsDivergeOnlyWhenOneAddsAColumn) {
  auto cols = std::make_shared<const RecordColumns>(std::vector<std::string>{"x", "y"});
  Record r1(cols, {Value::integer(1), Value::integer(2)});
  Record r2(cols, {Value::integer(3)});  // missing values are Null
  EXPECT_EQ(r2.debug_text(),
            "Record { columns: [\"x\", \"y\"], values: {\"x\": Integer(3), \"y\": Null} }");
  EXPECT_EQ(r1.shared_columns(), r2.shared_columns());
  r2.insert("x", Value::integer(4));  // existing column: still shared
  EXPECT_EQ(r1.shared_columns(), r2.shared_columns());
  // Adding a new column gives r2 its own column list; r1's columns and values are unchanged.
  r2.insert("z", Value::integer(5));
  EXPECT_EQ(r1.columns(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(r2.columns(), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(r1.index_of("z"), std::nullopt);
  EXPECT_EQ(r2.index_of("z"), 2u);
  EXPECT_EQ(r1.get("x")->as_int(), 1);
  // Passing more values than there are columns throws, while passing fewer pads with Null.
  EXPECT_THROW(Record(cols, {Value(), Value(), Value()}), Error);
}

}  // namespace
}  // namespace zub

namespace zub {
namespace {

// A list (or map) nested `depth` deep around `leaf`, built without copying.
Value nested(size_t depth, Value leaf, bool maps) {
  // Each level is moved in, not copied, so building stays linear in depth.
  Value v = std::move(leaf);
  for (size_t i = 0; i < depth; ++i) {
    if (maps) {
      ValueMap m;
      m.insert_or_assign("k", std::move(v));
      v = Value::map(std::move(m));
    } else {
      ValueList l;
      l.push_back(std::move(v));
      v = Value::list(std::move(l));
    }
  }
  return v;
}

// Runs `body` on a thread with a 512 KiB stack: an operation that recursed once per nesting
// level would overflow it long before the depth used below.
void run_on_small_stack(const std::function<void()>& body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 512 * 1024), 0);
  pthread_t thread;
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  // The thread gets a pointer to body, and body stays alive because the join below waits for the
  // thread.
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&body)),
            0);
  // Joining before returning lets the body's EXPECTs finish before the test goes on.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

class DeepNesting : public testing::TestWithParam<bool> {};

// Copying, comparing, printing and destroying deeply nested values never recurse per level.
TEST_P(DeepNesting, EveryOperationHandlesDepth) {
  run_on_small_stack([maps = GetParam()] {
    constexpr size_t kDepth = 20000;
    const Value a = nested(kDepth, Value::integer(1), maps);
    const Value copy = a;
    const Value b = nested(kDepth, Value::integer(2), maps);
    EXPECT_TRUE(a.eq(copy));
    EXPECT_FALSE(a.eq(b));
    EXPECT_EQ(order_values(a, copy), Ordering::Equal);
    // The two values differ only in their innermost leaves, 1 against 2, so the order is decided
    // at the bottom.
    EXPECT_EQ(order_values(a, b), Ordering::Less);
    EXPECT_EQ(order_values(b, a), Ordering::Greater);
    if (!maps) {
      EXPECT_EQ(compare_values(a, b), Ordering::Less);
    } else {
      // The two functions differ on maps: order_values orders them, but compare_values gives no
      // result.
      EXPECT_EQ(compare_values(a, b), std::nullopt);
    }
    const std::string text = a.debug_text();
    const std::string open = maps ? "Map({\"k\": " : "List([";
    // Checks that the text starts with the first two levels opened.
    EXPECT_EQ(text.substr(0, 2 * open.size()), open + open);
    // Each level adds its opening text plus two closing characters. For one list level this gives
    // "List([" + "Integer(1)" + "])" = 6 + 10 + 2 = 18 characters.
    EXPECT_EQ(text.size(), kDepth * (open.size() + 2) + std::string("Integer(1)").size());
    EXPECT_EQ(copy.debug_text(), text);
    Value assigned;
    // Copy assignment into an existing value must also handle the full depth.
    assigned = b;
    EXPECT_TRUE(assigned.eq(b));
  });
}

// false runs the test with nested lists, true with nested maps.
INSTANTIATE_TEST_SUITE_P(ListsAndMaps, DeepNesting, testing::Values(false, true));

}  // namespace
}  // namespace zub
