// Stored property values: debug texts, and the conversions to and from query values.
#include "result/property_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "graph/storage/value_table.h"
#include "result/error.h"
#include "result/value.h"

namespace zub {
namespace {

// Builds a calendar date by dereferencing the result of from_ymd without a check, so every caller
// must pass a real date, such as 2024-01-05.
CalendarDate Day(int64_t y, unsigned m, unsigned d) {
  return *CalendarDate::from_ymd(y, m, d);
}
// Builds a time of day the same way, with nanoseconds defaulting to zero; the hours, minutes and
// seconds must form a valid time because the result is dereferenced unchecked.
TimeOfDay Clock(unsigned h, unsigned m, unsigned s, uint32_t ns = 0) {
  return *TimeOfDay::from_hms(h, m, s, ns);
}
// Wraps raw year, month and day fields as a stored extended date. The cases use it for years such
// as 1000000, which the debug text shows under the Extended arm.
PropertyValue StoredExtDate(int64_t y, uint8_t m, uint8_t d) {
  return PropertyValue::extended_date(StoredExtendedDate{ExtendedDate{y, m, d}});
}

// ---- debug text ------------------------------------------------------------------------------

struct TextCase {
  // Suffix of the generated test name, returned by the naming lambda at the end of the
  // instantiation.
  std::string name;
  // A factory rather than a value, so each test builds a fresh PropertyValue;
  // SurvivesCopiesAndMoves moves out of the one it gets.
  std::function<PropertyValue()> make;
  // The exact debug text expected, compared character for character.
  std::string text;
};

class PropertyDebugTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(PropertyDebugTextTest, MatchesExactly) {
  // Exact equality means formatting details count: floating(1.0) must print as "Float(1.0)", not
  // "Float(1)", and string escapes must come out as backslash sequences.
  EXPECT_EQ(GetParam().make().debug_text(), GetParam().text);
}

// The cases cover scalars, strings on both sides of the 15-byte in-place limit (15 digits and 16
// digits), empty and nested containers, and the temporal kinds. Each case's name becomes its test
// name.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PropertyDebugTextTest,
    testing::Values(
        TextCase{"Null", [] { return PropertyValue::null(); }, "Null"},
        TextCase{"Bool", [] { return PropertyValue::boolean(true); }, "Bool(true)"},
        TextCase{"Integer", [] { return PropertyValue::integer(-5); }, "Integer(-5)"},
        TextCase{"Float", [] { return PropertyValue::floating(1.5); }, "Float(1.5)"},
        TextCase{"FloatOne", [] { return PropertyValue::floating(1.0); }, "Float(1.0)"},
        TextCase{"StringOne", [] { return PropertyValue::string("1"); }, "String(\"1\")"},
        TextCase{"StringEscapes", [] { return PropertyValue::string("a\t\"b"); },
                 "String(\"a\\t\\\"b\")"},
        TextCase{"StringEmpty", [] { return PropertyValue::string(""); }, "String(\"\")"},
        TextCase{"StringInPlaceLongest", [] { return PropertyValue::string("123456789012345"); },
                 "String(\"123456789012345\")"},
        TextCase{"StringBoxedShortest", [] { return PropertyValue::string("1234567890123456"); },
                 "String(\"1234567890123456\")"},
        TextCase{"EmptyList", [] { return PropertyValue::list({}); }, "List([])"},
        TextCase{"EmptyMap", [] { return PropertyValue::map({}); }, "Map({})"},
        TextCase{"Nested",
                 [] {
                   // Keys go in as "k" and then "a", and the expected text keeps that order, so
                   // the map keeps insertion order instead of sorting ("a" would come first if it
                   // sorted).
                   PropertyMap m;
                   m.append_unique("k", PropertyValue::list(
                                            {PropertyValue::integer(1), PropertyValue::null()}));
                   m.append_unique("a", PropertyValue::boolean(false));
                   return PropertyValue::map(std::move(m));
                 },
                 "Map({\"k\": List([Integer(1), Null]), \"a\": Bool(false)})"},
        TextCase{"Date", [] { return PropertyValue::date(DateValue{Day(2024, 1, 5)}); },
                 "Date(DateValue { date: 2024-01-05 })"},
        TextCase{"Duration",
                 [] {
                   // The debug text lists months 14 as given, so 14 months are not folded into a
                   // year and two months.
                   return PropertyValue::duration(DurationValue{14, 0, 90, 500000000});
                 },
                 "Duration(DurationValue { months: 14, days: 0, seconds: 90, nanos: 500000000 })"},
        TextCase{"ExtendedDateStandard",
                 [] { return PropertyValue::extended_date(StoredExtendedDate{Day(2024, 1, 5)}); },
                 "ExtendedDate(Standard(2024-01-05))"},
        TextCase{"ExtendedDateExtended", [] { return StoredExtDate(1000000, 1, 1); },
                 "ExtendedDate(Extended(ExtendedDate { year: 1000000, month: 1, day: 1 }))"},
        TextCase{"ExtendedLocalDateTimeStandard",
                 [] {
                   // An ordinary date and time stored through the extended kind prints under the
                   // Standard arm.
                   return PropertyValue::extended_local_datetime(StoredExtendedLocalDateTime{
                       LocalDateTime{Day(2024, 1, 5), Clock(10, 30, 0)}});
                 },
                 "ExtendedLocalDateTime(Standard(2024-01-05T10:30:00))"},
        TextCase{"ExtendedLocalDateTimeExtended",
                 [] {
                   // Year 1000000 lies outside the ordinary calendar, so this one prints under the
                   // Extended arm, with its time shown as 10:30:00.
                   return PropertyValue::extended_local_datetime(StoredExtendedLocalDateTime{
                       ExtendedLocalDateTime{ExtendedDate{1000000, 1, 1}, Clock(10, 30, 0)}});
                 },
                 "ExtendedLocalDateTime(Extended(ExtendedLocalDateTime { date: ExtendedDate { "
                 "year: 1000000, month: 1, day: 1 }, time: 10:30:00 }))"},
        TextCase{"LongString",
                 [] { return PropertyValue::string("a string too long for any inline buffer"); },
                 "String(\"a string too long for any inline buffer\")"},
        TextCase{"Time",
                 [] {
                   // The offset is in seconds: 7200 / 3600 = 2 hours, printed as +02:00.
                   return PropertyValue::time(TimeValue{Clock(9, 30, 0), 7200});
                 },
                 "Time(TimeValue { time: 09:30:00, offset: +02:00 })"},
        TextCase{"LocalTime",
                 [] { return PropertyValue::local_time(LocalTimeValue{Clock(9, 30, 0)}); },
                 "LocalTime(LocalTimeValue { time: 09:30:00 })"},
        TextCase{"DateTime",
                 [] {
                   // The expected text shows 10:15:00+01:00 for a local 09:15, so the date-time
                   // passed in is read as UTC. 09:15 plus the 3600-second offset gives 10:15 local
                   // time, and the zone name is printed as Some(...).
                   return PropertyValue::datetime(DateTimeValue::make(
                       LocalDateTime{Day(2024, 3, 1), Clock(9, 15, 0)}, 3600, "Europe/Berlin"));
                 },
                 "DateTime(DateTimeValue { datetime: 2024-03-01T10:15:00+01:00, timezone_name: "
                 "Some(\"Europe/Berlin\") })"},
        TextCase{"LocalDateTime",
                 [] {
                   // Unlike the DateTime case, a local date-time prints its clock unshifted: 09:15
                   // stays 09:15.
                   return PropertyValue::local_datetime(
                       LocalDateTimeValue{LocalDateTime{Day(2024, 3, 1), Clock(9, 15, 0)}});
                 },
                 "LocalDateTime(LocalDateTimeValue { datetime: 2024-03-01T09:15:00 })"}),
    [](const auto& info) { return info.param.name; });

// Every kind survives copies and moves, by construction and by assignment, and a value moved from
// reads as Null: the wide kinds live in boxes, so a shallow copy or a box read after it moved
// away shows here.
TEST_P(PropertyDebugTextTest, SurvivesCopiesAndMoves) {
  // A reference is enough because the parameter outlives the test body.
  const std::string& text = GetParam().text;
  // Built once so it can be both copied and moved from below.
  PropertyValue original = GetParam().make();
  // The copy is taken before the move, so a copy that shared a box with the original would break
  // when the move empties it.
  PropertyValue copy(original);
  EXPECT_EQ(copy.debug_text(), text);
  PropertyValue moved(std::move(original));
  EXPECT_EQ(moved.debug_text(), text);
  EXPECT_TRUE(original.is_null());  // NOLINT: reading the moved-from value is the point
  // The copy is checked again after the move, to catch a copy that still pointed into the
  // moved-from storage.
  EXPECT_EQ(copy.debug_text(), text);

  // The starting text is longer than 15 bytes, so copy assignment must release a boxed string
  // before it takes the new kind.
  PropertyValue assigned = PropertyValue::string("replaced by the assignments below");
  assigned = moved;
  EXPECT_EQ(assigned.debug_text(), text);
  // Assigning through an alias is a self-assignment without a direct "x = x". The value must
  // survive even when it lives in a box, which a copy that freed its own storage first would not.
  PropertyValue& alias = assigned;
  assigned = alias;
  EXPECT_EQ(assigned.debug_text(), text);
  // The target is switched to a list before the move assignment, so the move also replaces a
  // container of a different kind.
  assigned = PropertyValue::list({PropertyValue::string("replaced by the move below")});
  assigned = std::move(moved);
  EXPECT_EQ(assigned.debug_text(), text);
  // Move assignment, like move construction, leaves its source as Null.
  EXPECT_TRUE(moved.is_null());  // NOLINT
  // Values in a list and a map are copied and dropped with their containers.
  PropertyMap m;
  // The same value goes in once directly and twice inside a list, so three independent copies live
  // in one tree.
  m.append_unique("v", copy);
  m.append_unique("l", PropertyValue::list({copy, copy}));
  // The map is moved into the value; nested_copy then copies the whole tree, and both are
  // destroyed at scope end.
  const PropertyValue nested = PropertyValue::map(std::move(m));
  const PropertyValue nested_copy = nested;
  EXPECT_EQ(nested_copy.debug_text(),
            "Map({\"v\": " + text + ", \"l\": List([" + text + ", " + text + "])})");
}

// ---- strings in place and in boxes ------------------------------------------------------------

// Texts around the 15 bytes a value holds in place: each reads back whole, whichever form and
// whichever road made it, a NUL byte and a split UTF-8 character included.
class PropertyStringTest : public testing::TestWithParam<std::string> {};

TEST_P(PropertyStringTest, ReadsBackWholeFromEveryRoad) {
  // Each parameter is a length or byte pattern chosen to sit at or around the in-place limit.
  const std::string& text = GetParam();
  // Built from a temporary std::string and, next line, from a string_view, so both construction
  // roads are checked.
  const PropertyValue from_string = PropertyValue::string(std::string(text));
  const PropertyValue from_view = PropertyValue::string(std::string_view(text));
  // Each check below runs for both constructions.
  for (const PropertyValue* v : {&from_string, &from_view}) {
    ASSERT_EQ(v->kind(), PropertyKind::String);
    EXPECT_EQ(v->as_string(), text);
    // Equal texts must match as storage keys whether built from a PropertyValue or from
    // FlatKey::string, and their identity hashes must agree too.
    EXPECT_TRUE(storage::same_identity(*v, from_string));
    EXPECT_TRUE(storage::same_identity(*v, storage::FlatKey::string(text)));
    EXPECT_EQ(storage::identity_hash(*v), storage::identity_hash(storage::FlatKey::string(text)));
    // Converts both from a named value and from a temporary copy, covering the copying and the
    // moving conversion.
    EXPECT_EQ(value_from_property(*v).as_string(), text);
    EXPECT_EQ(value_from_property(PropertyValue(*v)).as_string(), text);
    // The reverse direction, a query string turned into a stored value, must also keep every byte,
    // NULs included.
    EXPECT_EQ(value_to_property(Value::string(text)).as_string(), text);
  }
  // Texts that differ only past the first 15 bytes, or only in length, stay apart.
  const PropertyValue longer = PropertyValue::string(text + "x");
  EXPECT_FALSE(storage::same_identity(from_string, longer));
  // For these inputs the hashes are required to differ, not only the identities.
  EXPECT_NE(storage::identity_hash(from_string), storage::identity_hash(longer));
  // "x" and "y" tails differ only in the last byte; for the 200-byte and 1 MiB cases that byte is
  // far past the first 15 bytes.
  const PropertyValue other_tail = PropertyValue::string(text + "y");
  EXPECT_FALSE(storage::same_identity(longer, other_tail));
}

// Assigning across the two forms, both ways, leaves no piece of the old text behind.
TEST_P(PropertyStringTest, AssignmentAcrossFormsReplacesTheText) {
  const std::string& text = GetParam();
  // "s" fits in place and 40 'L' bytes are boxed, so each parameter crosses forms in at least one
  // of the two rounds.
  for (const std::string& before : {std::string("s"), std::string(40, 'L')}) {
    PropertyValue v = PropertyValue::string(before);
    const PropertyValue other = PropertyValue::string(text);
    // Copy assignment of the parameter text over the old one.
    v = other;
    EXPECT_EQ(v.as_string(), text);
    PropertyValue w = PropertyValue::string(before);
    PropertyValue moved = PropertyValue::string(text);
    // Move assignment over the old text; the source must end as Null.
    w = std::move(moved);
    EXPECT_EQ(w.as_string(), text);
    EXPECT_TRUE(moved.is_null());  // NOLINT: reading the moved-from value is the point
    PropertyValue x = PropertyValue::string(text);
    // The opposite direction: the old text is assigned over the parameter text.
    x = PropertyValue::string(before);
    EXPECT_EQ(x.as_string(), before);
  }
}

// The lengths are 0, 1, 7, 8, 14, 15, 16, 17, 200 and 1 << 20 = 1048576 bytes. Then come an inner
// NUL, three NULs, "person123456789" at exactly 15 bytes, and 14 'u' bytes followed by a two-byte
// character, 16 bytes in all. Names use the index because gtest test names must be alphanumeric,
// which these texts are not.
INSTANTIATE_TEST_SUITE_P(Lengths, PropertyStringTest,
                         testing::Values(std::string(), std::string("a"), std::string(7, 'b'),
                                         std::string(8, 'c'), std::string(14, 'd'),
                                         std::string(15, 'e'), std::string(16, 'f'),
                                         std::string(17, 'g'), std::string(200, 'h'),
                                         std::string(1 << 20, 'i'), std::string("nul\0inside", 10),
                                         std::string("\0\0\0", 3), std::string("person123456789"),
                                         // a two-byte character across the 15th and 16th bytes
                                         std::string(14, 'u') + "\xc3\xa9"),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// ---- query value -> stored value ---------------------------------------------------------------

NodeValue MakeNode(uint64_t id, std::vector<std::string> labels, ValueMap props) {
  // Builds a node value field by field; the id, labels and properties become generated map entries
  // once converted.
  NodeValue n;
  n.id = id;
  n.labels = std::move(labels);
  n.properties = std::move(props);
  return n;
}

// Builds a relationship value; s and e are the start and end node ids.
RelationshipValue MakeRel(uint64_t id, std::string type, uint64_t s, uint64_t e, ValueMap props) {
  RelationshipValue r;
  r.id = id;
  r.rel_type = std::move(type);
  r.start_node_id = s;
  r.end_node_id = e;
  r.properties = std::move(props);
  return r;
}

struct ToStoredCase {
  // Suffix of the generated test name.
  std::string name;
  // Builds the query value to convert.
  std::function<Value()> make;
  // Debug text of the stored value that value_to_property must produce.
  std::string stored_text;
};

class ValueToPropertyTest : public testing::TestWithParam<ToStoredCase> {};

TEST_P(ValueToPropertyTest, StoresTheExpectedForm) {
  // Only the stored form's debug text is compared, so kind, order and values all count.
  EXPECT_EQ(value_to_property(GetParam().make()).debug_text(), GetParam().stored_text);
}

// A node is stored as a map of "_id", "_labels" and then its properties. A relationship is stored
// as "_id", "_type", "_start" and "_end". An id of UINT64_MAX is stored as Integer(-1): the same
// 64 bits read as a signed integer.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ValueToPropertyTest,
    testing::Values(
        ToStoredCase{"Null", [] { return Value::null(); }, "Null"},
        ToStoredCase{"Boolean", [] { return Value::boolean(false); }, "Bool(false)"},
        ToStoredCase{"NaNStaysFloat",
                     [] { return Value::floating(std::numeric_limits<double>::quiet_NaN()); },
                     "Float(NaN)"},
        ToStoredCase{"ListInOrder",
                     [] {
                       // List elements keep their order and mixed kinds.
                       return Value::list({Value::integer(2), Value::string("a")});
                     },
                     "List([Integer(2), String(\"a\")])"},
        ToStoredCase{"MapKeepsOrder",
                     [] {
                       // The ValueMap lists "z" before "a", and the stored map keeps that order.
                       return Value::map(ValueMap{{"z", Value::integer(1)}, {"a", Value::null()}});
                     },
                     "Map({\"z\": Integer(1), \"a\": Null})"},
        ToStoredCase{
            "Node",
            [] {
              // Labels become a list of strings, and properties follow the generated keys.
              return Value::node(MakeNode(7, {"A", "B"}, ValueMap{{"name", Value::string("x")}}));
            },
            "Map({\"_id\": Integer(7), \"_labels\": List([String(\"A\"), String(\"B\")]), "
            "\"name\": String(\"x\")})"},
        // A property named like a generated key replaces its value and keeps its first place.
        ToStoredCase{"NodePropertyNamedId",
                     [] {
                       // The property value 99 takes the place of the generated id 7, and
                       // "_labels" still follows it.
                       return Value::node(MakeNode(7, {}, ValueMap{{"_id", Value::integer(99)}}));
                     },
                     "Map({\"_id\": Integer(99), \"_labels\": List([])})"},
        ToStoredCase{"Relationship",
                     [] {
                       // The property "_end" overrides the generated end id 2, so "_end" holds
                       // String("e") in the generated key's position.
                       return Value::relationship(
                           MakeRel(3, "KNOWS", 1, 2, ValueMap{{"_end", Value::string("e")}}));
                     },
                     "Map({\"_id\": Integer(3), \"_type\": String(\"KNOWS\"), \"_start\": "
                     "Integer(1), \"_end\": String(\"e\")})"},
        ToStoredCase{"Path",
                     [] {
                       // Nodes and relationships are held as shared pointers to const. The stored
                       // map has "_nodes" and "_relationships" lists, each element converted as a
                       // lone node or relationship would be.
                       PathValue p;
                       p.nodes = {std::make_shared<const NodeValue>(MakeNode(1, {}, {})),
                                  std::make_shared<const NodeValue>(MakeNode(2, {}, {}))};
                       p.relationships = {
                           std::make_shared<const RelationshipValue>(MakeRel(5, "R", 1, 2, {}))};
                       return Value::path(std::move(p));
                     },
                     "Map({\"_nodes\": List([Map({\"_id\": Integer(1), \"_labels\": List([])}), "
                     "Map({\"_id\": Integer(2), \"_labels\": List([])})]), \"_relationships\": "
                     "List([Map({\"_id\": Integer(5), \"_type\": String(\"R\"), \"_start\": "
                     "Integer(1), \"_end\": Integer(2)})])})"},
        ToStoredCase{"LargeIdKeepsItsBits",
                     [] { return Value::node(MakeNode(UINT64_MAX, {}, {})); },
                     "Map({\"_id\": Integer(-1), \"_labels\": List([])})"},
        ToStoredCase{"Date", [] { return Value::date(DateValue{Day(2024, 1, 5)}); },
                     "Date(DateValue { date: 2024-01-05 })"},
        // Extended values keep their kind instead of turning into text.
        ToStoredCase{"ExtendedDateKeepsItsKind",
                     [] { return Value::extended_date(*ExtendedDateValue::create(1000000, 1, 1)); },
                     "ExtendedDate(Extended(ExtendedDate { year: 1000000, month: 1, day: 1 }))"},
        ToStoredCase{"ExtendedLocalDateTimeKeepsItsKind",
                     [] {
                       // The second field is never set, and the expected text 10:30:00.500 shows
                       // it reads as zero.
                       ExtendedLocalDateTimeValue v;
                       v.date = *ExtendedDateValue::create(-1000000, 12, 31);
                       v.hour = 10;
                       v.minute = 30;
                       // 500000000 nanoseconds print as the fraction .500.
                       v.nanosecond = 500000000;
                       return Value::extended_local_datetime(v);
                     },
                     "ExtendedLocalDateTime(Extended(ExtendedLocalDateTime { date: ExtendedDate { "
                     "year: -1000000, month: 12, day: 31 }, time: 10:30:00.500 }))"},
        // Inside the ordinary calendar the Standard arm is used, as the stored-text reader does.
        ToStoredCase{"ExtendedDateInOrdinaryRangeIsStandard",
                     [] {
                       // Year 2024 is inside the ordinary calendar, so the extended date is stored
                       // under the Standard arm.
                       return Value::extended_date(ExtendedDateValue{2024, 1, 5});
                     },
                     "ExtendedDate(Standard(2024-01-05))"}),
    [](const auto& info) { return info.param.name; });

// ---- stored value -> query value ---------------------------------------------------------------

struct FromStoredCase {
  // Suffix of the generated test name.
  std::string name;
  // Builds the stored value; it is called more than once per test to get independent copies.
  std::function<PropertyValue()> make;
  // Debug text of the query value expected back.
  std::string value_text;
};

class ValueFromPropertyTest : public testing::TestWithParam<FromStoredCase> {};

TEST_P(ValueFromPropertyTest, CopyAndMoveAgree) {
  // Kept const, so the first conversion must take the copying road.
  const PropertyValue stored = GetParam().make();
  EXPECT_EQ(value_from_property(stored).debug_text(), GetParam().value_text);
  // A fresh temporary takes the moving road, and both roads must give the same text.
  EXPECT_EQ(value_from_property(GetParam().make()).debug_text(), GetParam().value_text);
  // Converting a copy leaves the stored value as it was.
  EXPECT_EQ(stored.debug_text(), GetParam().make().debug_text());
}

TEST_P(ValueFromPropertyTest, AssignedOverAnyValueAgrees) {
  const PropertyValue stored = GetParam().make();
  // The targets span scalar, negative zero, in-place and boxed strings, a list and a node, so
  // assign_from_property must release any old content.
  const std::vector<Value> before = {Value::null(),
                                     Value::integer(3),
                                     Value::floating(-0.0),
                                     Value::string("x"),
                                     Value::string("a text too long for the inline buffer"),
                                     Value::list({Value::string("in a list")}),
                                     Value::node(MakeNode(4, {"L"}, {}))};
  for (const Value& old : before) {
    // Each round starts from a fresh copy of one old value.
    Value target = old;
    assign_from_property(target, stored);
    // On failure, the old value's text is streamed so the failing starting kind is visible.
    EXPECT_EQ(target.debug_text(), GetParam().value_text) << old.debug_text();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ValueFromPropertyTest,
    testing::Values(
        FromStoredCase{"Null", [] { return PropertyValue(); }, "Null"},
        FromStoredCase{"Bool", [] { return PropertyValue::boolean(true); }, "Boolean(true)"},
        FromStoredCase{"Integer", [] { return PropertyValue::integer(-7); }, "Integer(-7)"},
        FromStoredCase{"Float", [] { return PropertyValue::floating(-0.0); }, "Float(-0.0)"},
        FromStoredCase{"ShortString", [] { return PropertyValue::string("ab"); }, "String(\"ab\")"},
        FromStoredCase{"EmptyString", [] { return PropertyValue::string(""); }, "String(\"\")"},
        FromStoredCase{"String", [] { return PropertyValue::string("long enough to allocate!!"); },
                       "String(\"long enough to allocate!!\")"},
        FromStoredCase{"MapStaysMap",
                       [] {
                         // A stored map whose keys look like generated node keys still comes back
                         // as a plain map, not a node.
                         PropertyMap m;
                         m.append_unique("_id", PropertyValue::integer(7));
                         m.append_unique("b", PropertyValue::list({PropertyValue::string("s")}));
                         return PropertyValue::map(std::move(m));
                       },
                       "Map({\"_id\": Integer(7), \"b\": List([String(\"s\")])})"},
        FromStoredCase{
            "StandardDateReadsAsDate",
            [] { return PropertyValue::extended_date(StoredExtendedDate{Day(2024, 1, 5)}); },
            "Date(DateValue { date: 2024-01-05 })"},
        FromStoredCase{"ExtendedDate", [] { return StoredExtDate(1000000, 2, 29); },
                       "ExtendedDate(ExtendedDateValue { year: 1000000, month: 2, day: 29 })"},
        FromStoredCase{"StandardLocalDateTime",
                       [] {
                         // An ordinary date-time stored under the extended kind comes back as a
                         // plain LocalDateTime.
                         return PropertyValue::extended_local_datetime(StoredExtendedLocalDateTime{
                             LocalDateTime{Day(2024, 1, 5), Clock(10, 30, 0)}});
                       },
                       "LocalDateTime(LocalDateTimeValue { datetime: 2024-01-05T10:30:00 })"},
        FromStoredCase{"ExtendedLocalDateTimeSplitsTheTime",
                       [] {
                         // On the way back, the extended time is split into separate hour, minute,
                         // second and nanosecond fields: 13, 45, 30 and 250000000.
                         return PropertyValue::extended_local_datetime(
                             StoredExtendedLocalDateTime{ExtendedLocalDateTime{
                                 ExtendedDate{1000000, 1, 1}, Clock(13, 45, 30, 250000000)}});
                       },
                       "ExtendedLocalDateTime(ExtendedLocalDateTimeValue { date: "
                       "ExtendedDateValue { year: 1000000, month: 1, day: 1 }, hour: 13, minute: "
                       "45, second: 30, nanosecond: 250000000 })"}),
    [](const auto& info) { return info.param.name; });

// Converts to the stored form and back, then compares debug texts. Year 1000000 is divisible by
// 400, so it is a leap year and 2 February 29 is valid.
TEST(PropertyValueRoundTrip, ExtendedQueryValuesComeBackUnchanged) {
  ExtendedLocalDateTimeValue dt;
  // A year far before the ordinary calendar, with the last second before midnight and nine
  // nanosecond digits.
  dt.date = *ExtendedDateValue::create(-5000000, 2, 28);
  dt.hour = 23;
  dt.minute = 59;
  dt.second = 58;
  dt.nanosecond = 123456789;
  for (const Value& v : {Value::extended_date(*ExtendedDateValue::create(1000000, 2, 29)),
                         Value::extended_local_datetime(dt)}) {
    EXPECT_EQ(Value::from_property(value_to_property(v)).debug_text(), v.debug_text());
  }
}

// Lists and maps nested 200,000 deep: converting both ways, copying, printing and destroying must
// not recurse once per level.
TEST(PropertyValueDepth, DeepNestingNeedsNoRecursion) {
  Value v = Value::integer(1);
  // Even steps wrap the value in a map under "k" and odd steps wrap it in a list followed by "s".
  // That gives 100000 maps and 100000 lists, and the outermost is a list, since the last i,
  // 199999, is odd.
  for (int i = 0; i < 200000; ++i) {
    if (i % 2) {
      ValueList l;
      l.push_back(std::move(v));
      l.push_back(Value::string("s"));
      v = Value::list(std::move(l));
    } else {
      ValueMap m;
      m.append_unique("k", std::move(v));
      v = Value::map(std::move(m));
    }
  }
  // The debug text of the deep query value itself must also be built without deep recursion.
  const std::string text = v.debug_text();
  PropertyValue stored = value_to_property(v);
  PropertyValue copy = stored;
  // Default-constructed, then copy-assigned, so deep copy assignment is covered apart from copy
  // construction.
  PropertyValue assigned;
  assigned = copy;
  EXPECT_EQ(assigned.debug_text(), text);
  EXPECT_EQ(Value::from_property(stored).debug_text(), text);
  // The moving conversion; copy and stored are then destroyed at scope end, each a full deep tree.
  EXPECT_EQ(Value::from_property(std::move(copy)).debug_text(), text);
}

TEST(PropertyValueKinds, WrongAccessorIsAnInternalError) {
  try {
    // Reading an integer as a string must throw; if it returns, FAIL records the missing error.
    PropertyValue::integer(1).as_string();
    FAIL() << "no error";
  } catch (const Error& e) {
    // The error must be of the Internal kind, not just any Error.
    EXPECT_EQ(e.kind(), Error::Kind::Internal);
  }
}

}  // namespace
}  // namespace zub
