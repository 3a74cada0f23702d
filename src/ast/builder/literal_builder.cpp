// Literals: numbers, strings with their escapes, booleans, null, lists, maps; parameter names.
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "ast/builder/builder_internal.h"
#include "grammar/syntax_error.h"
#include "result/error.h"

namespace zub::ast::builder {
namespace {

// A case-insensitive substring search that lowers only the text, so the needle must be lowercase.
// It finds "0x" in "-0X1F" as well as in "0x1f".
bool contains_ci(std::string_view text, std::string_view needle) {
  for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
    bool match = true;
    for (size_t k = 0; k < needle.size() && match; ++k) {
      char c = text[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      match = c == needle[k];
    }
    if (match) return true;
  }
  return false;
}

// The double a decimal text stands for; beyond the double range it is infinite, below the
// smallest subnormal zero.
double parse_double(std::string_view text) {
  double value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A parse that consumes the whole text returns its value. A parse that stops early, or any error
  // other than out of range, throws MissingRequiredElement.
  if (ec == std::errc() && ptr == text.data() + text.size()) return value;
  if (ec != std::errc::result_out_of_range) throw ParseError::MissingRequiredElement("float");
  bool negative = !text.empty() && text.front() == '-';
  // Decimal exponent of the leading significant digit decides between overflow and underflow.
  size_t e = text.find_first_of("eE");
  std::string_view mantissa = text.substr(0, e);
  int64_t exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view exp_text = text.substr(e + 1);
    bool exp_negative = !exp_text.empty() && exp_text.front() == '-';
    if (!exp_text.empty() && (exp_text.front() == '-' || exp_text.front() == '+')) {
      exp_text.remove_prefix(1);
    }
    for (char c : exp_text) {
      // Exponent digits are accumulated with a cap of one billion, so a very long exponent cannot
      // overflow int64_t. Any exponent that large decides overflow or underflow just the same.
      exponent = std::min<int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
    }
    if (exp_negative) exponent = -exponent;
  }
  size_t point = mantissa.find('.');
  if (point == std::string_view::npos) point = mantissa.size();
  int64_t leading = 0;
  bool found = false;
  for (size_t i = 0; i < mantissa.size() && !found; ++i) {
    char c = mantissa[i];
    if (c >= '1' && c <= '9') {
      // leading is the power of ten of the first nonzero digit: 0 for "1", 1 for "12.5", -3 for
      // "0.001".
      leading = i < point ? static_cast<int64_t>(point - i) - 1 : -static_cast<int64_t>(i - point);
      found = true;
    }
  }
  // A positive total means overflow: "1e400" gives 0 + 400 and so infinity, while "0.001e-400"
  // gives -3 - 400 and so zero. The sign is applied afterwards, so "-1e400" is negative infinity.
  double magnitude =
      found && leading + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -magnitude : magnitude;
}

// Encodes the code point in one to four UTF-8 bytes, chosen by its size: U+00E9 becomes 0xC3 0xA9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The code point of the \uXXXX escape at text[i] (pointing at the backslash), if there is one.
std::optional<char32_t> unicode_escape_at(std::string_view text, size_t i) {
  // Needs six characters: a backslash, 'u', and four hex digits of either case. Anything shorter,
  // or a non-hex digit, gives nullopt.
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return std::nullopt;
  char32_t cp = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    char c = text[k];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return std::nullopt;
    cp = cp * 16 + static_cast<char32_t>(digit);
  }
  return cp;
}

// The string a quoted literal stands for. A surrogate pair written as two \u escapes is one
// character; a surrogate without its partner is refused as a syntax error at the escape.
std::string unescape_string(const RuleToken& token) {
  std::string_view text = token.text();
  // Drops the first and last characters, the quotes, and decodes what lies between them.
  std::string_view content = text.substr(1, text.size() >= 2 ? text.size() - 2 : 0);
  std::string out;
  out.reserve(content.size());
  size_t i = 0;
  while (i < content.size()) {
    char c = content[i];
    // A backslash at the very end of the content is copied as an ordinary character.
    if (c != '\\' || i + 1 >= content.size()) {
      out += c;
      ++i;
      continue;
    }
    char e = content[i + 1];
    switch (e) {
      case '\'':
      case '"':
      case '\\':
      case '/':
        out += e;
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        std::optional<char32_t> cp = unicode_escape_at(content, i);
        if (!cp) {
          out += content.substr(i, 2);
          break;
        }
        // A surrogate is never encoded alone: it either pairs with its partner or throws.
        if (*cp >= 0xD800 && *cp <= 0xDFFF) {
          std::optional<char32_t> low = unicode_escape_at(content, i + 6);
          if (*cp <= 0xDBFF && low && *low >= 0xDC00 && *low <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00));
            i += 12;
            continue;
          }
          // The error position adds one for the opening quote to the offset within the content.
          size_t position = token.start() + 1 + i;
          std::string message = "unpaired surrogate in escape " + std::string(content.substr(i, 6));
          throw ParseError::Syntax(grammar::make_syntax_error(token.source(), position, message));
        }
        append_utf8(out, *cp);
        i += 6;
        continue;
      }
      default:  // the grammar admits no other escape
        out += content.substr(i, 2);
    }
    i += 2;
  }
  return out;
}

// The hex and octal prefixes are checked first because hex digits may include 'e' or 'E'. So
// "0x1E" is an integer, while "1e3" and "1.5" are floats.
Expression build_number(std::string_view text) {
  bool integer = contains_ci(text, "0x") || contains_ci(text, "0o") ||
                 text.find_first_of(".eE") == std::string_view::npos;
  if (integer) return Literal::integer(parse_integer_literal(text));
  return Literal::floating(parse_double(text));
}

// A list literal; [x IN list] is the list comprehension over list.
Expression build_list_literal(const RuleToken& token) {
  std::vector<Expression> items;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::expression) items.push_back(build_expression(child));
  }
  // A single item that is an IN predicate with a variable on its left is read as a comprehension.
  // [x IN list] yields the variable name and the list, with no filter and no projection; any other
  // content stays a plain list.
  if (items.size() == 1) {
    if (InPredicate* in = items[0].get_if<InPredicate>()) {
      if (Variable* v = in->element->get_if<Variable>()) {
        return ListComprehension{std::move(v->name), std::move(*in->list.release_owned()),
                                 std::nullopt, std::nullopt};
      }
    }
  }
  return ListExpression{std::move(items)};
}

}  // namespace

// Reads an optional minus, then an optional 0x or 0o prefix in either case, then the digits in
// that base, checking each step for uint64_t overflow.
int64_t parse_integer_literal(std::string_view text) {
  bool negative = !text.empty() && text.front() == '-';
  std::string_view body = negative ? text.substr(1) : text;
  int base = 10;
  std::string_view digits = body;
  if (body.size() >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
    base = 16;
    digits = body.substr(2);
  } else if (body.size() >= 2 && body[0] == '0' && (body[1] == 'o' || body[1] == 'O')) {
    base = 8;
    digits = body.substr(2);
  }
  constexpr uint64_t kMinMagnitude = uint64_t{1} << 63;
  uint64_t value = 0;
  // No digits after a prefix, as in "0x", counts as overflow and throws.
  bool overflow = digits.empty();
  for (char c : digits) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : 99;
    // A character that is not a digit gets 99, which no base admits. So "0o8" or a stray letter
    // fails the same way as an overflow.
    if (digit >= base || __builtin_mul_overflow(value, static_cast<uint64_t>(base), &value) ||
        __builtin_add_overflow(value, static_cast<uint64_t>(digit), &value)) {
      overflow = true;
      break;
    }
  }
  // A value up to INT64_MAX is negated directly when a minus was read.
  if (!overflow && value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    int64_t v = static_cast<int64_t>(value);
    return negative ? -v : v;
  }
  // The magnitude 2^63 fits only as the negative minimum; in decimal only when written exactly.
  if (!overflow && negative && value == kMinMagnitude &&
      (base != 10 || body == "9223372036854775808")) {
    // "-0x8000000000000000" and "-9223372036854775808" both reach here. "-09223372036854775808"
    // does not match the exact text and throws, as does the unsigned "9223372036854775808".
    return std::numeric_limits<int64_t>::min();
  }
  throw ParseError::IntegerOverflow(std::string(text));
}

// Dispatches on the literal's kind token; a boolean token that is neither TRUE nor FALSE throws.
Expression build_literal(const RuleToken& token) {
  RuleToken child = first_child(token);
  switch (child.rule()) {
    case Rule::number_literal:
      return build_number(child.text());
    case Rule::string_literal:
      return Literal::string(unescape_string(child));
    case Rule::boolean_literal: {
      RuleToken b = first_child(child);
      if (b.rule() == Rule::TRUE) return Literal::boolean(true);
      if (b.rule() == Rule::FALSE) return Literal::boolean(false);
      throw_unexpected("boolean", b.rule());
    }
    case Rule::null_literal:
      return Literal::null();
    case Rule::map_literal:
      return MapExpression{build_map_literal(child)};
    case Rule::list_literal:
      return build_list_literal(child);
    default:
      throw_unexpected("literal", child.rule());
  }
}

// Collects the map_entry children as key and value pairs; an entry missing either part throws.
ExpressionMap build_map_literal(const RuleToken& token) {
  // A repeated key keeps its first position and takes the last value.
  std::vector<ExpressionMap::Entry> entries;
  std::unordered_map<std::string, size_t> index;  // used once the map is no longer small
  // Up to eight existing entries are searched linearly. Past that, a hash index is built from the
  // existing entries the first time it is needed and kept in step afterwards.
  constexpr size_t kLinearLimit = 8;
  for (RuleToken entry : token.children()) {
    if (entry.rule() != Rule::map_entry) continue;
    RuleTokens parts = entry.children();
    std::optional<RuleToken> key_token = parts.next();
    std::optional<RuleToken> value_token = parts.next();
    if (!key_token || !value_token) throw_missing("map entry");
    std::string key = symbol_name(*key_token);
    // The value is built even when the key repeats, and it then replaces the earlier value: {a: 1,
    // b: 2, a: 3} ends as a: 3, b: 2.
    Expression value = build_expression(*value_token);
    size_t found = entries.size();
    if (entries.size() <= kLinearLimit) {
      for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].first == key) found = i;
      }
    } else {
      if (index.empty()) {
        for (size_t i = 0; i < entries.size(); ++i) index.emplace(entries[i].first, i);
      }
      auto it = index.find(key);
      if (it != index.end()) found = it->second;
    }
    if (found < entries.size()) {
      entries[found].second = std::move(value);
    } else {
      // A non-empty index means the hash path is active, so the new key is recorded at the
      // position it is about to take.
      if (!index.empty()) index.emplace(key, entries.size());
      entries.emplace_back(std::move(key), std::move(value));
    }
  }
  return ExpressionMap(std::move(entries));
}

std::string build_parameter(const RuleToken& token) {
  // A named parameter takes the name of the symbol found inside it; otherwise the name is numeric.
  if (std::optional<RuleToken> symbol = find_inner(token, Rule::symbol)) {
    return symbol_name(*symbol);
  }
  // A numeric name: from its first digit to its last. The token may run on over blanks and
  // comments after the digits ("$1 AS x" has the text "$1 "), and those are not part of the name.
  std::string_view text = token.text();
  auto is_digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  auto skip = [&](size_t i) { return skip_blanks(text, i); };
  // Starts after a leading '$', past any blanks.
  size_t begin = skip(text.empty() || text.front() != '$' ? 0 : 1);
  size_t end = begin;
  // For "$12 ", begin is 1 and the digits end at 3. The blank after them is left out, giving "12".
  for (size_t i = begin; is_digit(i); i = skip(end)) {
    while (is_digit(i)) ++i;
    end = i;
  }
  return std::string(text.substr(begin, end - begin));
}

}  // namespace zub::ast::builder
