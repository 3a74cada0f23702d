// The JSON writer (float and string texts, both layouts) and reader (messages with positions,
// nesting limit, numbers, strings, streaming from a descriptor, trees).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "persistence/json_reader.h"
#include "persistence/json_writer.h"

namespace zub::persistence {
namespace {

struct FloatCase {
  double value;
  const char* text;
};

class JsonFloatTextTest : public testing::TestWithParam<FloatCase> {};

TEST_P(JsonFloatTextTest, ShortestRoundTripText) {
  std::string out;
  append_json_float(out, GetParam().value);
  EXPECT_EQ(out, GetParam().text);
  // The text reads back to the same bits.
  JsonReader r(out);
  const JsonNumber n = r.read_number("f64");
  EXPECT_EQ(std::signbit(n.f), std::signbit(GetParam().value));
  EXPECT_EQ(n.as_double(), GetParam().value);
}

// These cases pin where the writer switches to exponent form: 1e15 is still written out in full,
// while 1e16 becomes 1e+16. Likewise 0.00001 stays decimal while 1e-6 does not. Whole values keep
// a trailing .0, as in 100.0 and 0.0, and positive exponents carry an explicit +.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonFloatTextTest,
    testing::Values(FloatCase{1e16, "1e+16"}, FloatCase{1e15, "1000000000000000.0"},
                    FloatCase{0.00001, "0.00001"}, FloatCase{1e-6, "1e-6"},
                    FloatCase{0.0, "0.0"}, FloatCase{-0.0, "-0.0"},
                    FloatCase{1.5e300, "1.5e+300"}, FloatCase{2.5e-7, "2.5e-7"},
                    FloatCase{123.456, "123.456"}, FloatCase{100.0, "100.0"},
                    FloatCase{-2.5, "-2.5"}, FloatCase{0.1, "0.1"},
                    FloatCase{5e-324, "5e-324"},
                    FloatCase{1.7976931348623157e308, "1.7976931348623157e+308"},
                    FloatCase{123456789012345.67, "123456789012345.67"}));

TEST(JsonStringText, EscapesOnlyQuoteBackslashAndControls) {
  std::string out;
  append_json_string(out, "a\"b\\c\b\t\n\f\r\x01\x1b\x7f/\xc3\xa9");
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\b\\t\\n\\f\\r\\u0001\\u001b\x7f/\xc3\xa9\"");
}

// Long strings are copied page by page, and a text past a megabyte grows by copies in pieces:
// what is written reads back whole, with escapes on either side of a page's end and escapes that
// make the text outgrow the room made for the string.
TEST(JsonStringText, LongStringsReadBackWholeAcrossPagesAndGrowth) {
  // Three megabytes, so writing passes a megabyte and the text must grow. A different letter every
  // 97 bytes makes any misplaced or repeated chunk show as a mismatch.
  std::string plain(size_t{3} << 20, 'a');
  for (size_t i = 0; i < plain.size(); i += 97) plain[i] = char('b' + i % 23);
  std::string at_page_ends = plain;
  // Every seventh 4096-byte boundary gets a quote just before it and a newline and a control byte
  // just after, so escapes fall on both sides of the edge. The condition keeps end + 1 inside the
  // string.
  for (size_t end = 4096; end + 1 < at_page_ends.size(); end += 4096 * 7) {
    at_page_ends[end - 1] = '"';
    at_page_ends[end] = '\n';
    at_page_ends[end + 1] = '\x01';
  }
  const std::string all_escaped(size_t{1} << 20, '\x1f');
  const std::string* const strings[] = {&plain, &at_page_ends, &all_escaped};
  for (const std::string* s : strings) {
    JsonWriter w(JsonLayout::Compact);
    w.begin_array();
    // Three copies go into one array, so later strings are appended to a text that has already
    // grown.
    for (int i = 0; i < 3; ++i) w.write_string(*s);
    w.end_array();
    const std::string text = w.take();
    JsonReader r(text);
    r.begin_array();
    for (int i = 0; i < 3; ++i) {
      // Exactly three elements must be found, and the check after the loop makes sure no string
      // was split or merged.
      ASSERT_TRUE(r.next_element());
      // EXPECT_TRUE on == reports a mismatch without printing two multi-megabyte strings, which
      // EXPECT_EQ would do.
      EXPECT_TRUE(r.read_string("string") == *s) << i;
    }
    EXPECT_FALSE(r.next_element());
    r.finish();
  }
}

// Pretty layout indents two spaces per level, puts ": " after keys and one element per line, and
// writes an empty object or array as {} or [] in place. The largest u64 is written in full.
TEST(JsonWriterLayout, PrettyNestsTwoSpacesAndWritesEmptyContainersInline) {
  JsonWriter w(JsonLayout::Pretty);
  w.begin_object();
  w.key("a");
  w.begin_array();
  w.write_int(-1);
  w.begin_object();
  w.end_object();
  w.end_array();
  w.key("b");
  w.begin_array();
  w.end_array();
  w.key("c");
  w.write_uint(18446744073709551615ULL);
  w.end_object();
  EXPECT_EQ(w.take(), "{\n  \"a\": [\n    -1,\n    {}\n  ],\n  \"b\": [],\n  \"c\": 18446744073709551615\n}");
}

// Compact layout adds no space or newline anywhere, while the space inside the string value is
// kept.
TEST(JsonWriterLayout, CompactHasNoWhitespace) {
  JsonWriter w(JsonLayout::Compact);
  w.begin_object();
  w.key("a");
  w.begin_array();
  w.write_bool(true);
  w.write_null();
  w.end_array();
  w.key("b");
  w.write_string("x y");
  w.end_object();
  EXPECT_EQ(w.take(), "{\"a\":[true,null],\"b\":\"x y\"}");
}

// ---- reader errors -----------------------------------------------------------------------------

struct ErrorCase {
  std::string text;
  std::string message;
};

class JsonReaderErrorTest : public testing::TestWithParam<ErrorCase> {};

// The whole text is parsed as a tree and must throw. The JsonError message must then match
// exactly, position included.
TEST_P(JsonReaderErrorTest, FailsWithMessageAndPosition) {
  JsonReader r(GetParam().text);
  try {
    parse_json_tree(r);
    FAIL() << "no error for " << GetParam().text;
  } catch (const JsonError& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, JsonReaderErrorTest,
    testing::Values(
        ErrorCase{"", "EOF while parsing a value at line 1 column 0"},
        ErrorCase{"{\"a\":1}x", "trailing characters at line 1 column 8"},
        ErrorCase{"[1,]", "trailing comma at line 1 column 4"},
        ErrorCase{"{\"a\":1,}", "trailing comma at line 1 column 8"},
        ErrorCase{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        ErrorCase{"{\"a\" 1}", "expected `:` at line 1 column 6"},
        ErrorCase{"{1:2}", "key must be a string at line 1 column 2"},
        ErrorCase{"{\n  \"a\": [1,\n", "EOF while parsing a list at line 3 column 0"},
        ErrorCase{"\"abc", "EOF while parsing a string at line 1 column 4"},
        ErrorCase{"\"\\x\"", "invalid escape at line 1 column 4"},
        ErrorCase{"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
        ErrorCase{"\"\xff\"", "invalid unicode code point at line 1 column 3"},
        ErrorCase{"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string "
                               "at line 1 column 4"},
        ErrorCase{"01", "invalid number at line 1 column 2"},
        ErrorCase{"-", "EOF while parsing a value at line 1 column 1"},
        ErrorCase{"1e400", "number out of range at line 1 column 5"},
        ErrorCase{"tru", "EOF while parsing a value at line 1 column 3"},
        ErrorCase{"nul!", "expected ident at line 1 column 4"},
        ErrorCase{std::string(128, '[') + std::string(128, ']'),
                  "recursion limit exceeded at line 1 column 128"}));

// Exactly kMaxJsonDepth nested arrays are accepted.
TEST(JsonReaderNesting, AcceptsExactlyTheLimit) {
  const std::string text = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  JsonReader r(text);
  EXPECT_EQ(parse_json_tree(r).kind, JsonValue::Kind::Array);
}

TEST(JsonReaderNesting, SkippingADeepValueNeedsNoStack) {
  // A value nested to the limit is skipped without recursion; one level more is refused.
  const std::string deep = std::string(kMaxJsonDepth - 1, '[') + std::string(kMaxJsonDepth - 1, ']');
  // The object adds one level, so the value under x reaches the limit in total.
  const std::string ok_text = "{\"x\":" + deep + ",\"y\":1}";
  JsonReader ok(ok_text);
  ok.begin_object();
  std::string key;
  ASSERT_TRUE(ok.next_key(key));
  ok.skip_value();
  ASSERT_TRUE(ok.next_key(key));
  // Reading 1 from y shows skip_value stopped right after the deep value.
  EXPECT_EQ(read_u64(ok), 1u);
  // One more array under x passes the limit, so skipping it throws.
  const std::string deep_text = "{\"x\":[" + deep + "]}";
  JsonReader too_deep(deep_text);
  too_deep.begin_object();
  ASSERT_TRUE(too_deep.next_key(key));
  EXPECT_THROW(too_deep.skip_value(), JsonError);
}

// ---- numbers, strings, trees -------------------------------------------------------------------

TEST(JsonReaderNumbers, KeepsIntegerKindsAndRangesApart) {
  // The largest u64 stays U64 and INT64_MIN is I64. 2^64, too big for either, falls back to F64.
  JsonReader r("[18446744073709551615,-9223372036854775808,18446744073709551616,1.5,-0,7]");
  const JsonValue v = parse_json_tree(r);
  ASSERT_EQ(v.items.size(), 6u);
  EXPECT_EQ(v.items[0].number.kind, JsonNumber::Kind::U64);
  EXPECT_EQ(v.items[0].number.u, 18446744073709551615ULL);
  EXPECT_EQ(v.items[1].number.kind, JsonNumber::Kind::I64);
  EXPECT_EQ(v.items[1].number.i, INT64_MIN);
  EXPECT_EQ(v.items[2].number.kind, JsonNumber::Kind::F64);
  EXPECT_EQ(v.items[2].number.f, 18446744073709551616.0);
  // describe names the kind and echoes the number.
  EXPECT_EQ(v.items[3].number.describe(), "floating point `1.5`");
  EXPECT_EQ(v.items[5].number.describe(), "integer `7`");
}

struct IntCase {
  std::string text;
  std::string message;  // empty: accepted
};

class JsonIntegerWidthTest : public testing::TestWithParam<IntCase> {};

// The text before the colon picks the reader and the rest is the JSON, so only one of the four ifs
// matches.
TEST_P(JsonIntegerWidthTest, ChecksKindThenRange) {
  const std::string which = GetParam().text.substr(0, GetParam().text.find(':'));
  const std::string number = GetParam().text.substr(GetParam().text.find(':') + 1);
  JsonReader value(number);
  try {
    if (which == "u32") read_u32(value);
    if (which == "i32") read_i32(value);
    if (which == "i64") read_i64(value);
    if (which == "u64") read_u64(value);
    // This is reached only without a throw, so the case must expect acceptance.
    EXPECT_EQ(GetParam().message, "");
  } catch (const JsonError& e) {
    // Only a prefix is compared, since the thrown message may go on past the expected part.
    EXPECT_EQ(std::string(e.what()).substr(0, GetParam().message.size()), GetParam().message);
    // A throw where acceptance was expected fails here.
    EXPECT_NE(GetParam().message, "");
  }
}

// Kind is checked before range. 1.0 is refused as floating point although its value fits, and a
// quoted 5 is refused as a string. Integers one past each bound are refused with their value
// named.
INSTANTIATE_TEST_SUITE_P(
    Widths, JsonIntegerWidthTest,
    testing::Values(IntCase{"u32:4294967295", ""},
                    IntCase{"u32:4294967296", "invalid value: integer `4294967296`, expected u32"},
                    IntCase{"u64:-1", "invalid value: integer `-1`, expected u64"},
                    IntCase{"i64:9223372036854775807", ""},
                    IntCase{"i64:9223372036854775808",
                            "invalid value: integer `9223372036854775808`, expected i64"},
                    IntCase{"i64:1.0", "invalid type: floating point `1.0`, expected i64"},
                    IntCase{"i32:-2147483649", "invalid value: integer `-2147483649`, expected i32"},
                    IntCase{"i32:\"5\"", "invalid type: string \"5\", expected i32"}));

TEST(JsonReaderStrings, DecodesEscapesAndSurrogatePairs) {
  JsonReader r("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\"");
  EXPECT_EQ(r.read_string("a string"), "\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80");
}

// Members keep text order, and a repeated key stays a separate member, so b appears twice.
// Whitespace around the value is accepted, and describe calls an object map and an array sequence.
TEST(JsonReaderTree, KeepsMemberOrderAndRepetitions) {
  JsonReader r(" {\"b\": 1, \"a\": [true, null, \"x\"], \"b\": {}} \n");
  const JsonValue v = parse_json_tree(r);
  ASSERT_EQ(v.members.size(), 3u);
  EXPECT_EQ(v.members[0].first, "b");
  EXPECT_EQ(v.members[1].second.items[2].string, "x");
  EXPECT_EQ(v.members[2].first, "b");
  EXPECT_EQ(v.members[2].second.describe(), "map");
  EXPECT_EQ(v.members[1].second.describe(), "sequence");
}

TEST(JsonReaderStream, ReadsAcrossBufferBoundariesFromADescriptor) {
  // Strings with multi-byte characters and escapes straddle the reader's buffer edges.
  std::string text = "[";
  std::string expected_joined;
  // 40000 elements of varying length put escapes and multi-byte characters at many different
  // offsets in the file.
  for (int i = 0; i < 40000; ++i) {
    if (i) text += ",\n";
    text += "\"x\\u00e9\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80" + std::to_string(i) + "\"";
  }
  text += "]";
  char path[] = "/tmp/zub_json_streamXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
  // Rewinds, since after write the descriptor stands at the end of the file.
  lseek(fd, 0, SEEK_SET);
  JsonReader r(fd);
  const JsonValue v = parse_json_tree(r);
  close(fd);
  unlink(path);
  ASSERT_EQ(v.items.size(), 40000u);
  EXPECT_EQ(v.items[39999].string, "x\xc3\xa9\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80" "39999");
}

TEST(JsonReaderStream, ErrorLinesCountAcrossBuffers) {
  std::string text = "[";
  for (int i = 0; i < 30000; ++i) text += "\n  1,";
  text += "\n  x]";
  char path[] = "/tmp/zub_json_linesXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
  lseek(fd, 0, SEEK_SET);
  JsonReader r(fd);
  try {
    parse_json_tree(r);
    FAIL();
  } catch (const JsonError& e) {
    EXPECT_EQ(std::string(e.what()), "expected value at line 30002 column 3");
  }
  close(fd);
  unlink(path);
}

}  // namespace
}  // namespace zub::persistence
