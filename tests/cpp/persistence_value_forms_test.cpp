// JSON forms of stored values: exact compact and pretty texts, round trips on both reading roads
// (text and tree), the readers' messages, and the nesting limit for stored values.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "persistence/json_reader.h"
#include "persistence/json_writer.h"
#include "persistence/value_forms.h"
#include "result/error.h"

namespace zub::persistence {
namespace {

// Used with valid dates only, since the result of from_ymd is dereferenced directly.
CalendarDate Day(int64_t y, unsigned m, unsigned d) {
  return *CalendarDate::from_ymd(y, m, d);
}
// Same for times; ns is nanoseconds and defaults to none.
TimeOfDay Clock(unsigned h, unsigned m, unsigned s, uint32_t ns = 0) {
  return *TimeOfDay::from_hms(h, m, s, ns);
}

// Writes v into a fresh compact writer and returns its text; pretty below does the same in the
// pretty layout.
std::string compact(const PropertyValue& v) {
  JsonWriter w(JsonLayout::Compact);
  write_property_value(w, v);
  return w.take();
}
std::string pretty(const PropertyValue& v) {
  JsonWriter w(JsonLayout::Pretty);
  write_property_value(w, v);
  return w.take();
}
// The text road reads the value straight from the JSON text, then calls finish on the reader.
PropertyValue read_text(const std::string& text) {
  JsonReader r(text);
  PropertyValue v = read_property_value(r);
  r.finish();
  return v;
}
// The tree road parses the whole text into a JsonValue first, then reads the value from that tree
// through JsonTreeReader. Its messages are compared without any position.
PropertyValue read_tree(const std::string& text) {
  JsonReader r(text);
  const JsonValue tree = parse_json_tree(r);
  JsonTreeReader t(tree);
  return read_property_value(t);
}

// name labels the generated test, make builds the value anew for each use, and text is the
// expected compact text.
struct FormCase {
  std::string name;
  std::function<PropertyValue()> make;
  std::string text;
};

class ValueFormTest : public testing::TestWithParam<FormCase> {};

TEST_P(ValueFormTest, CompactTextAndRoundTripOnBothRoads) {
  const PropertyValue v = GetParam().make();
  EXPECT_EQ(compact(v), GetParam().text);
  // Both roads give back a value that writes the same text, from either layout.
  EXPECT_EQ(compact(read_tree(compact(v))), GetParam().text);
  EXPECT_EQ(compact(read_text(pretty(v))), GetParam().text);
  // Equal debug texts stand in for value equality after a text-road read.
  EXPECT_EQ(read_text(compact(v)).debug_text(), v.debug_text());
}

DateTimeValue AtOffset(int64_t y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s,
                       uint32_t ns, int32_t offset, const char* zone = nullptr) {
  // The instant whose local time at `offset` is the given one.
  const LocalDateTime utc = shift_local(LocalDateTime{Day(y, mo, d), Clock(h, mi, s, ns)}, -offset);
  if (zone) return DateTimeValue::make(utc, offset, std::string(zone));
  return DateTimeValue::make(utc, offset);
}

// Null is a bare string and every other kind is a one-key object. NaN and the infinities become
// strings, and Date, Time and the datetime kinds are records with named fields. Years from 10000
// on get a leading +, and negative years a - with at least four digits, as in +10000 and -0001.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ValueFormTest,
    testing::Values(
        FormCase{"Null", [] { return PropertyValue::null(); }, "\"Null\""},
        FormCase{"Bool", [] { return PropertyValue::boolean(false); }, "{\"Bool\":false}"},
        FormCase{"Integer", [] { return PropertyValue::integer(INT64_MIN); },
                 "{\"Integer\":-9223372036854775808}"},
        FormCase{"Float", [] { return PropertyValue::floating(1e16); }, "{\"Float\":1e+16}"},
        FormCase{"NaN", [] { return PropertyValue::floating(std::nan("")); },
                 "{\"Float\":\"NaN\"}"},
        FormCase{"Inf", [] { return PropertyValue::floating(INFINITY); }, "{\"Float\":\"inf\"}"},
        FormCase{"NegInf", [] { return PropertyValue::floating(-INFINITY); },
                 "{\"Float\":\"-inf\"}"},
        FormCase{"String", [] { return PropertyValue::string("a\"\n\xc3\xa9"); },
                 "{\"String\":\"a\\\"\\n\xc3\xa9\"}"},
        // The longest string kept in place, and the shortest kept apart.
        FormCase{"String15", [] { return PropertyValue::string("fifteen bytes!!"); },
                 "{\"String\":\"fifteen bytes!!\"}"},
        FormCase{"String16", [] { return PropertyValue::string("sixteen bytes!!!"); },
                 "{\"String\":\"sixteen bytes!!!\"}"},
        FormCase{"EmptyString", [] { return PropertyValue::string(""); }, "{\"String\":\"\"}"},
        FormCase{"List",
                 [] {
                   // A list writes each element in its own form, with Null still bare.
                   return PropertyValue::list({PropertyValue::integer(1),
                                               PropertyValue::string("a"), PropertyValue::null()});
                 },
                 "{\"List\":[{\"Integer\":1},{\"String\":\"a\"},\"Null\"]}"},
        FormCase{"EmptyMap", [] { return PropertyValue::map({}); }, "{\"Map\":{}}"},
        FormCase{"NestedMap",
                 [] {
                   // Map members are written in the order given, b before a, not sorted.
                   PropertyMap inner{{"z", PropertyValue::list({})}};
                   return PropertyValue::map(
                       {{"b", PropertyValue::map(inner)}, {"a", PropertyValue::integer(2)}});
                 },
                 "{\"Map\":{\"b\":{\"Map\":{\"z\":{\"List\":[]}}},\"a\":{\"Integer\":2}}}"},
        FormCase{"Date", [] { return PropertyValue::date({Day(2020, 5, 17)}); },
                 "{\"Date\":{\"date\":\"2020-05-17\"}}"},
        FormCase{"Year10000", [] { return PropertyValue::date({Day(10000, 1, 1)}); },
                 "{\"Date\":{\"date\":\"+10000-01-01\"}}"},
        FormCase{"YearMinus1", [] { return PropertyValue::date({Day(-1, 12, 31)}); },
                 "{\"Date\":{\"date\":\"-0001-12-31\"}}"},
        FormCase{"Time",
                 [] {
                   // Fractions use three, six or nine digits, as few as the value needs. 500000000
                   // ns prints as .500, 5000000 ns as .005, 1500000 ns as .001500 and 1 ns as
                   // .000000001; 0 ns prints no fraction.
                   return PropertyValue::time({Clock(9, 30, 0, 500000000), 7200});
                 },
                 "{\"Time\":{\"time\":\"09:30:00.500\",\"offset\":7200}}"},
        FormCase{"LocalTime", [] { return PropertyValue::local_time({Clock(12, 30, 0, 5000000)}); },
                 "{\"LocalTime\":{\"time\":\"12:30:00.005\"}}"},
        FormCase{"DateTimeUtc",
                 [] { return PropertyValue::datetime(AtOffset(2024, 3, 1, 10, 15, 0, 0, 0)); },
                 "{\"DateTime\":{\"datetime\":\"2024-03-01T10:15:00+00:00\"}}"},
        FormCase{"DateTimeZone",
                 [] {
                   // A zone name adds a timezone_name field after datetime, while the written
                   // offset still comes from the number passed. An offset with seconds, 3630, is
                   // written as +01:00:30.
                   return PropertyValue::datetime(
                       AtOffset(2024, 3, 1, 10, 15, 0, 250000000, 3600, "Europe/Berlin"));
                 },
                 "{\"DateTime\":{\"datetime\":\"2024-03-01T10:15:00.250+01:00\","
                 "\"timezone_name\":\"Europe/Berlin\"}}"},
        FormCase{"DateTimeOffsetSeconds",
                 [] { return PropertyValue::datetime(AtOffset(2024, 3, 1, 10, 15, 0, 0, 3630)); },
                 "{\"DateTime\":{\"datetime\":\"2024-03-01T10:15:00+01:00:30\"}}"},
        FormCase{"DateTimeYear12000",
                 [] { return PropertyValue::datetime(AtOffset(12000, 1, 1, 0, 0, 0, 1, -3600)); },
                 "{\"DateTime\":{\"datetime\":\"+12000-01-01T00:00:00.000000001-01:00\"}}"},
        FormCase{
            "LocalDateTime",
            [] {
              // Local kinds carry no offset field, so the record holds the datetime text alone.
              return PropertyValue::local_datetime({{Day(2024, 1, 5), Clock(10, 30, 0, 1500000)}});
            },
            "{\"LocalDateTime\":{\"datetime\":\"2024-01-05T10:30:00.001500\"}}"},
        FormCase{"Duration",
                 [] {
                   // Fields are written as given: 14 months and 3661 seconds are not carried into
                   // years or hours, and their signs may differ.
                   return PropertyValue::duration({14, -3, 3661, -5});
                 },
                 "{\"Duration\":{\"months\":14,\"days\":-3,\"seconds\":3661,\"nanos\":-5}}"},
        FormCase{"ExtendedDate",
                 [] {
                   // Unlike Date, the extended kinds are written as a bare string rather than a
                   // record.
                   return PropertyValue::extended_date({ExtendedDate{1000000, 1, 1}});
                 },
                 "{\"ExtendedDate\":\"+1000000-01-01\"}"},
        FormCase{"ExtendedLocalDateTime",
                 [] {
                   // A negative extended year keeps all its digits after the -.
                   return PropertyValue::extended_local_datetime(
                       {ExtendedLocalDateTime{ExtendedDate{-1000000, 1, 1}, Clock(10, 30, 0)}});
                 },
                 "{\"ExtendedLocalDateTime\":\"-1000000-01-01T10:30:00\"}"}),
    [](const auto& info) { return info.param.name; });

// Outer object, key, inner record with two fields and two closing braces make six lines.
TEST(ValueFormPretty, TimeAtTopLevelIsSixLines) {
  EXPECT_EQ(pretty(PropertyValue::time({Clock(12, 0, 0), 3600})),
            "{\n  \"Time\": {\n    \"time\": \"12:00:00\",\n    \"offset\": 3600\n  }\n}");
}

// List elements sit one level below the List key, and the inner empty list stays on one line.
TEST(ValueFormPretty, ListElementsOneLevelDeeperNullBare) {
  EXPECT_EQ(pretty(PropertyValue::list({PropertyValue::null(), PropertyValue::list({})})),
            "{\n  \"List\": [\n    \"Null\",\n    {\n      \"List\": []\n    }\n  ]\n}");
}

// A long value's text grows past a megabyte several times, copied over in pieces each time: it is
// the text a buffer large enough from the start receives, in both layouts, and reads back.
TEST(ValueFormLongText, GrowingTextIsTheTextWrittenWithoutGrowth) {
  // Every third item is a string of up to 39 quotes, each one escaped, and the rest are
  // one-element lists. This gives a text over 4 MiB in both layouts.
  PropertyList items;
  for (int64_t i = 0; i < 200000; ++i) {
    items.push_back(i % 3 == 0 ? PropertyValue::string(std::string(size_t(i % 40), '"'))
                               : PropertyValue::list({PropertyValue::integer(i * 7919)}));
  }
  const PropertyValue v = PropertyValue::list(std::move(items));
  for (const JsonLayout layout : {JsonLayout::Compact, JsonLayout::Pretty}) {
    JsonWriter grown(layout);
    write_property_value(grown, v);
    // Makes sure the growth under test really happened.
    ASSERT_GT(grown.text().size(), size_t{4} << 20);
    JsonWriter roomy(layout);
    // Reserving twice the final size means roomy never grows, and the capacity check after writing
    // proves it. The comparison then sets a grown buffer against one written in place.
    roomy.buffer().reserve(2 * grown.text().size());
    const size_t capacity = roomy.text().capacity();
    write_property_value(roomy, v);
    ASSERT_EQ(roomy.text().capacity(), capacity);
    // EXPECT_TRUE keeps a failure from printing two multi-megabyte texts.
    EXPECT_TRUE(grown.text() == roomy.text());
    EXPECT_TRUE(read_text(grown.text()).debug_text() == v.debug_text());
  }
}

// ---- reading -----------------------------------------------------------------------------------

struct ReadCase {
  std::string text;
  std::string text_road;  // message prefix (empty: the value reads, as `value`)
  // The exact message from the tree road, which has no position.
  std::string tree_road;
  std::string value = "";  // debug text of the value read
};

class ValueReadTest : public testing::TestWithParam<ReadCase> {};

// Turns a read into comparable text: "ok " plus the debug text, or the JsonError message.
std::string outcome(const std::function<PropertyValue()>& read) {
  try {
    return "ok " + read().debug_text();
  } catch (const JsonError& e) {
    return e.what();
  }
}

TEST_P(ValueReadTest, BothRoads) {
  const ReadCase& c = GetParam();
  const std::string text = outcome([&] { return read_text(c.text); });
  const std::string tree = outcome([&] { return read_tree(c.text); });
  if (c.text_road.empty()) {
    EXPECT_EQ(text, "ok " + c.value);
    EXPECT_EQ(tree, "ok " + c.value);
    return;
  }
  // The text road's message is matched by prefix and must carry a position, while the tree road's
  // message must match exactly.
  EXPECT_EQ(text.substr(0, c.text_road.size()), c.text_road) << text;
  EXPECT_NE(text.find(" at line 1 column "), std::string::npos) << text;
  EXPECT_EQ(tree, c.tree_road);
}

// Variant names in the order the unknown-variant message lists them.
const std::string kVariantList =
    "`Null`, `Bool`, `Integer`, `Float`, `String`, `List`, `Map`, `Date`, `Time`, `LocalTime`, "
    "`DateTime`, `LocalDateTime`, `Duration`, `ExtendedDate`, `ExtendedLocalDateTime`";

// Unknown fields are ignored, integers fill Float and null reads as NaN. A repeated field is
// refused in records, while in a Map the later value wins at the first key's place. Where the text
// road stops at a token, such as a second key, a second array element or a bare number, its
// message differs from the tree road's, which sees the whole value. Lowercase t and z are
// accepted, .5 becomes .500, and fields may come in any order.
INSTANTIATE_TEST_SUITE_P(
    Messages, ValueReadTest,
    testing::Values(
        ReadCase{
            "{\"Duration\":{\"months\":1,\"days\":2,\"seconds\":3,\"nanos\":4,\"extra\":true}}", "",
            "", "Duration(DurationValue { months: 1, days: 2, seconds: 3, nanos: 4 })"},
        ReadCase{"{\"Duration\":{\"months\":1,\"days\":2,\"seconds\":3}}", "missing field `nanos`",
                 "missing field `nanos`"},
        ReadCase{"{\"Time\":{\"time\":\"12:00:00\",\"offset\":86400}}", "invalid timezone offset",
                 "invalid timezone offset"},
        ReadCase{"{\"Time\":{\"time\":\"12:30\",\"offset\":0}}", "premature end of input",
                 "premature end of input"},
        ReadCase{"{\"Integer\":1.5}", "invalid type: floating point `1.5`, expected i64",
                 "invalid type: floating point `1.5`, expected i64"},
        ReadCase{"{\"Float\":3}", "", "", "Float(3.0)"},
        ReadCase{"{\"Float\":null}", "", "", "Float(NaN)"},
        ReadCase{"{\"Bool\":true,\"Integer\":1}", "expected value",
                 "invalid value: map, expected map with a single key"},
        ReadCase{"{}", "expected value", "invalid value: map, expected map with a single key"},
        ReadCase{"\"Integer\"", "invalid type: unit variant, expected newtype variant",
                 "invalid type: unit variant, expected newtype variant"},
        ReadCase{"{\"integer\":1}", "unknown variant `integer`, expected one of " + kVariantList,
                 "unknown variant `integer`, expected one of " + kVariantList},
        ReadCase{"5", "expected value", "invalid type: integer `5`, expected string or map"},
        ReadCase{"{\"DateTime\":[\"2024-03-01T10:15:00Z\"]}",
                 "invalid length 1, expected struct DateTimeValue with 2 elements",
                 "invalid length 1, expected struct DateTimeValue with 2 elements"},
        ReadCase{"{\"Date\":[\"2024-01-01\",1]}", "trailing characters",
                 "invalid length 2, expected 1 element in sequence"},
        ReadCase{"{\"Date\":{\"date\":\"2024-01-01\",\"date\":\"2024-01-02\"}}",
                 "duplicate field `date`", "duplicate field `date`"},
        ReadCase{"{\"Date\":\"2024-01-01\"}",
                 "invalid type: string \"2024-01-01\", expected struct DateValue",
                 "invalid type: string \"2024-01-01\", expected struct DateValue"},
        ReadCase{"{\"Date\":{\"date\":\"2023-02-29\"}}", "input is out of range",
                 "input is out of range"},
        ReadCase{"{\"ExtendedDate\":\"x\"}", "Invalid date: x", "Invalid date: x"},
        ReadCase{"{\"Float\":\"nan\"}", "invalid value: string \"nan\", expected f64",
                 "invalid value: string \"nan\", expected f64"},
        ReadCase{"{\"DateTime\":{\"timezone_name\":null,\"datetime\":\"2024-03-01t10:15:00.5z\"}}",
                 "", "",
                 "DateTime(DateTimeValue { datetime: 2024-03-01T10:15:00.500+00:00, timezone_name: "
                 "None })"},
        ReadCase{"{\"Map\":{\"a\":{\"Integer\":1},\"b\":\"Null\",\"a\":{\"Integer\":3}}}", "", "",
                 "Map({\"a\": Integer(3), \"b\": Null})"}));

// The array form holds the datetime text, then the zone name. +05:30 is 18000 + 1800 = 19800
// seconds, so 10:15 local is kept as 04:45 UTC.
TEST(ValueReadDateTime, ArrayFormAndZoneRules) {
  const PropertyValue v =
      read_text("{\"DateTime\":[\"2024-03-01T10:15:00+05:30\",\"Asia/Kolkata\"]}");
  ASSERT_EQ(v.kind(), PropertyKind::DateTime);
  EXPECT_EQ(v.as_datetime().offset, 19800);
  EXPECT_EQ(*v.as_datetime().timezone_name, "Asia/Kolkata");
  EXPECT_EQ(v.as_datetime().datetime.time, Clock(4, 45, 0));
  // The tree road accepts a space in place of T, and a missing timezone_name leaves none.
  const PropertyValue no_zone = read_tree("{\"DateTime\":{\"datetime\":\"2024-03-01 10:15:00Z\"}}");
  EXPECT_FALSE(no_zone.as_datetime().has_timezone_name());
}

struct Rfc3339Case {
  std::string text;
  const char* error;  // null: accepted
};

class Rfc3339Test : public testing::TestWithParam<Rfc3339Case> {};

// Accepted texts must be written back exactly by rfc3339_text, so parsing and writing agree.
// Failures are named through pattern_error_message.
TEST_P(Rfc3339Test, ReadsOrNamesTheFailure) {
  const auto r = parse_rfc3339(GetParam().text);
  if (GetParam().error == nullptr) {
    ASSERT_TRUE(r) << GetParam().text;
    EXPECT_EQ(rfc3339_text(DateTimeValue::make(r.value->first, r.value->second)), GetParam().text);
  } else {
    ASSERT_FALSE(r);
    EXPECT_STREQ(pattern_error_message(r.error), GetParam().error);
  }
}

// A missing offset or seconds field is a premature end and a wrong separator is an invalid
// character. Text after Z is trailing input, and month 13 or offset 24:00 is out of range.
// Negative and five-digit years and offsets with seconds are accepted.
INSTANTIATE_TEST_SUITE_P(
    Texts, Rfc3339Test,
    testing::Values(Rfc3339Case{"2024-03-01T10:15:00+00:00", nullptr},
                    Rfc3339Case{"2024-03-01T10:15:00.123456789-23:59", nullptr},
                    Rfc3339Case{"-0044-03-15T12:00:00+01:00:30", nullptr},
                    Rfc3339Case{"+12000-01-01T00:00:00+00:00", nullptr},
                    Rfc3339Case{"2024-03-01T10:15", "premature end of input"},
                    Rfc3339Case{"2024-03-01T10:15:00", "premature end of input"},
                    Rfc3339Case{"2024-03-01X10:15:00Z", "input contains invalid characters"},
                    Rfc3339Case{"2024-03-01T10:15:00Zx", "trailing input"},
                    Rfc3339Case{"2024-13-01T10:15:00Z", "input is out of range"},
                    Rfc3339Case{"2024-03-01T10:15:00+24:00", "input is out of range"}));

// ---- nesting -----------------------------------------------------------------------------------

// Moves each level into the next (an initializer list would copy the whole value every time).
PropertyValue wrap_in_list(PropertyValue v) {
  PropertyList l;
  l.push_back(std::move(v));
  return PropertyValue::list(std::move(l));
}

// Builds levels lists around the integer 1.
PropertyValue nested_lists(size_t levels) {
  PropertyValue v = PropertyValue::integer(1);
  for (size_t i = 0; i < levels; ++i) v = wrap_in_list(std::move(v));
  return v;
}

TEST(StorableNesting, TheDeepestStorableValueStillReadsBack) {
  // The deepest allowed value passes the check inside a map and on its own.
  const PropertyValue deepest = nested_lists(kMaxStoredNesting);
  EXPECT_NO_THROW(
      check_storable_nesting(PropertyMap{{"k", deepest}, {"s", PropertyValue::list({})}}));
  EXPECT_NO_THROW(check_storable_nesting(deepest));
  // One more level is refused with Error, not JsonError.
  EXPECT_THROW(check_storable_nesting(nested_lists(kMaxStoredNesting + 1)), Error);
  // Within a document five levels deep (a dump's relationship properties) it still reads, also
  // with a record as the innermost value (two JSON levels where a scalar takes one).
  PropertyValue worst = PropertyValue::time({Clock(1, 2, 3), 0});
  // Each stored list is written as {"List":[...]}, two JSON levels, and the Time record also takes
  // two. The document therefore reaches 5 + 2 * kMaxStoredNesting + 2 levels, which
  // parse_json_tree must accept.
  for (size_t i = 0; i < kMaxStoredNesting; ++i) worst = wrap_in_list(std::move(worst));
  EXPECT_NO_THROW(check_storable_nesting(worst));
  const std::string doc = "[[[[{\"k\":" + compact(worst) + "}]]]]";
  JsonReader r(doc);
  EXPECT_EQ(parse_json_tree(r).kind, JsonValue::Kind::Array);
}

TEST(StorableNesting, DeepValuesAreWrittenAndReadWithoutRecursion) {
  // Far deeper than the reader accepts: writing must not recurse; reading stops cleanly.
  const PropertyValue very_deep = nested_lists(100000);
  const std::string text = compact(very_deep);
  // Each level adds the eleven bytes of {"List":[]} around the innermost {"Integer":1}.
  EXPECT_EQ(text.size(), 100000 * std::string("{\"List\":[]}").size() +
                             compact(PropertyValue::integer(1)).size());
  // The reader throws JsonError once the nesting passes its limit.
  EXPECT_THROW(read_text(text), JsonError);
}

}  // namespace
}  // namespace zub::persistence
