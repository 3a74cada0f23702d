/*
 * Builds syntax error records by sorting and de-duplicating the rule lists, turning the byte
 * position into a line, a column in characters and the line's text, and rendering a six-line
 * display with a caret marker. Both make_syntax_error overloads call locate before
 * render_syntax_error, because rendering reads the line, column and line text that locate fills.
 */
#include "grammar/syntax_error.h"

#include <fmt/format.h>

#include <algorithm>

#include "grammar/rule.h"

namespace zub::grammar {

namespace {

// UTF-8 continuation bytes (10xxxxxx) are not counted, so columns count characters rather than
// bytes.
bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

void sort_unique(std::vector<uint16_t>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

std::string name_list(const std::vector<uint16_t>& rules) {
  std::string out;
  for (size_t i = 0; i < rules.size(); ++i) {
    if (i > 0) {
      // Two names read "A or B"; three or more read "A, B, or C".
      if (rules.size() == 2) {
        out += " or ";
      } else if (i + 1 == rules.size()) {
        out += ", or ";
      } else {
        out += ", ";
      }
    }
    out += rule_debug_name(static_cast<Rule>(rules[i]));
  }
  return out;
}

// Fills line, column and line text for `position`.
void locate(std::string_view text, size_t position, SyntaxErrorRecord& r) {
  r.position = position;
  size_t line = 1;
  size_t column = 1;
  for (size_t i = 0; i < position; ++i) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      column = 1;
    } else if (c == '\r' && i + 1 < position && text[i + 1] == '\n') {
      ++line;
      column = 1;
      ++i;
    } else if (!is_continuation(c)) {
      ++column;
    }
  }
  r.line = line;
  r.column = column;

  size_t line_start = 0;
  // The line starts one past the last '\n' before position, or at 0 when there is none.
  if (position > 0) {
    size_t nl = text.rfind('\n', position - 1);
    if (nl != std::string_view::npos) line_start = nl + 1;
  }
  size_t line_end;
  if (text.empty()) {
    line_end = 0;
  } else if (position + 1 == text.size()) {
    line_end = text.size();
  } else {
    size_t nl = text.find('\n', position);
    line_end = nl == std::string_view::npos ? text.size() : nl + 1;
  }
  std::string_view raw = text.substr(line_start, line_end - line_start);
  // Line breaks are dropped from the shown line unless the error sits on one, where they appear as
  // visible symbols so the caret has a character to point at.
  bool on_break = position < text.size() && (text[position] == '\n' || text[position] == '\r');
  r.line_text.clear();
  for (char c : raw) {
    if (c == '\r') {
      if (on_break) r.line_text += "\u240D";
    } else if (c == '\n') {
      if (on_break) r.line_text += "\u240A";
    } else {
      r.line_text += c;
    }
  }
}

}  // namespace

std::string syntax_error_message(const std::vector<uint16_t>& expected,
                                 const std::vector<uint16_t>& unexpected) {
  // Rule lists that are both empty give a fixed fallback message.
  if (!expected.empty() && !unexpected.empty()) {
    return fmt::format("unexpected {}; expected {}", name_list(unexpected), name_list(expected));
  }
  if (!unexpected.empty()) return "unexpected " + name_list(unexpected);
  if (!expected.empty()) return "expected " + name_list(expected);
  return "unknown parsing error";
}

std::string render_syntax_error(const SyntaxErrorRecord& r, std::string_view message) {
  std::string l = std::to_string(r.line);
  std::string gutter(l.size(), ' ');
  std::string marker;
  size_t chars = 0;
  // Pads one character per column before the error and copies tabs, so the caret lines up under
  // tabbed text; for example, column 3 on "\tx…" gives "\t ^---".
  for (size_t i = 0; i < r.line_text.size() && chars + 1 < r.column; ++i) {
    char c = r.line_text[i];
    if (is_continuation(c)) continue;
    marker += c == '\t' ? '\t' : ' ';
    ++chars;
  }
  marker += "^---";
  return fmt::format("{0}--> {1}:{2}\n{0} |\n{1} | {3}\n{0} | {4}\n{0} |\n{0} = {5}", gutter, l,
                     r.column, r.line_text, marker, message);
}

SyntaxErrorRecord make_syntax_error(std::string_view text, size_t position,
                                    std::vector<uint16_t> expected,
                                    std::vector<uint16_t> unexpected) {
  SyntaxErrorRecord r;
  sort_unique(expected);
  sort_unique(unexpected);
  r.expected = std::move(expected);
  r.unexpected = std::move(unexpected);
  locate(text, position, r);
  r.rendered = render_syntax_error(r, syntax_error_message(r.expected, r.unexpected));
  return r;
}

SyntaxErrorRecord make_syntax_error(std::string_view text, size_t position,
                                    std::string_view message) {
  SyntaxErrorRecord r;
  locate(text, position, r);
  r.rendered = render_syntax_error(r, message);
  return r;
}

}  // namespace zub::grammar
