/*
 * Parses the text forms of dates, times, zone offsets and RFC 3339 date-times, and builds calendar
 * dates from fields. date_text_forms tries each accepted date shape in turn and returns the first
 * that gives a valid date; parse_time_text tries the colon patterns and then rewrites compact
 * digit forms into them. The public parsers throw through fail_invalid on bad text, except
 * parse_rfc3339, which returns absent. The digit readers stop at 18 digits, so every value they
 * return fits in 64 bits.
 */
#include "executor/functions/temporal/text_parsers.h"

#include <fmt/format.h>

#include <vector>

#include "executor/functions/temporal/statement_clock.h"
#include "result/error.h"
#include "result/temporal_text.h"

namespace zub::temporal {

// Every validation failure ends here; it throws, so callers treat it as not returning.
void fail_invalid(std::string message) {
  throw Error::InvalidArgument(std::move(message));
}

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!is_digit(c)) return false;
  return true;
}

// Unsigned decimal digits only, at most 18 of them so the value cannot overflow.
std::optional<int64_t> read_digits(std::string_view s) {
  // Eighteen digits stay below 10^18, well under INT64_MAX (about 9.22 * 10^18), while a
  // nineteenth could overflow; any non-digit, a sign included, is rejected.
  if (!all_digits(s) || s.size() > 18) return std::nullopt;
  int64_t v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// A decimal with an optional leading sign, bounded to `limit` in magnitude.
std::optional<int64_t> read_signed(std::string_view s, int64_t limit) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  std::optional<int64_t> v = read_digits(s);
  // The limit bounds the magnitude before the sign is applied: "-5" with limit 3 fails.
  if (!v || *v > limit) return std::nullopt;
  return negative ? -*v : *v;
}

std::optional<int64_t> read_unsigned(std::string_view s, int64_t limit) {
  // Only '+' is allowed, so "-1" is rejected.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  std::optional<int64_t> v = read_digits(s);
  if (!v || *v > limit) return std::nullopt;
  return v;
}

// A fixed-width field whose first character may be a sign instead of a digit ("+015", "-015",
// "+5"); `allow_minus` admits '-' as that sign.
std::optional<int64_t> read_fixed(std::string_view s, bool allow_minus) {
  // The width is not checked here; callers cut the text to size, and "+5" reads as 5.
  if (s.empty()) return std::nullopt;
  bool negative = false;
  if (s[0] == '+' || (allow_minus && s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  std::optional<int64_t> v = read_digits(s);
  if (!v) return std::nullopt;
  return negative ? -*v : *v;
}

std::optional<int64_t> read_year4(std::string_view s) {
  return read_fixed(s, true);
}
std::optional<int64_t> read_field(std::string_view s) {
  return read_fixed(s, false);
}

bool is_valid_civil(int64_t year, int64_t month, int64_t day) {
  if (month < 1 || month > 12 || day < 1) return false;
  return day <= calendar::days_in_month(year, static_cast<unsigned>(month));
}

std::optional<YearMonthDay> standard_date(int64_t year, int64_t month, int64_t day) {
  if (!in_standard_range(year) || !is_valid_civil(year, month, day)) return std::nullopt;
  return YearMonthDay{year, static_cast<unsigned>(month), static_cast<unsigned>(day)};
}

std::optional<YearMonthDay> standard_from_days(std::optional<int64_t> days) {
  // Day numbers from the ISO week and ordinal helpers may lie in extended years; only
  // standard-range dates pass.
  if (!days) return std::nullopt;
  YearMonthDay c = calendar::civil_from_days(*days);
  if (!in_standard_range(c.year)) return std::nullopt;
  return c;
}

// Cursor over a text for the fixed-width RFC 3339 fields.
struct Cursor {
  std::string_view s;
  size_t pos = 0;
  bool done() const { return pos == s.size(); }
  bool literal(char c) {
    if (pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  // "%.f": an optional '.' and digits, of which the first nine count.
  std::optional<uint32_t> fraction() {
    // No '.' means a zero fraction, but a '.' with no digits fails.
    if (!literal('.')) return 0u;
    size_t start = pos;
    uint32_t v = 0;
    while (pos < s.size() && is_digit(s[pos])) {
      if (pos - start < 9) v = v * 10 + static_cast<uint32_t>(s[pos] - '0');
      ++pos;
    }
    size_t n = pos - start;
    if (n == 0) return std::nullopt;
    // Digits past the ninth are consumed and dropped, not rounded; fewer are scaled up: ".5" gives
    // 5 times 10^8, 500,000,000 nanoseconds.
    for (size_t i = n; i < 9; ++i) v *= 10;
    return v;
  }
};

// "%H:%M:%S%.f", then "%H:%M:%S", then "%H:%M", each over the whole text.
std::optional<TimeOfDay> read_time_pattern(std::string_view text) {
  if (auto t = parse_pattern_time(text, true)) return *t.value;
  if (auto t = parse_pattern_time(text, false)) return *t.value;
  // "%H:%M" is "%H:%M:%S" with the seconds left out.
  if (text.find(':') != text.rfind(':')) return std::nullopt;
  if (auto t = parse_pattern_time(std::string(text) + ":00", false)) return *t.value;
  return std::nullopt;
}

std::optional<YearMonthDay> date_text_forms(std::string_view t) {
  // Signed extended year: "+1000000-01-01", "-0044-03-15".
  if (t.size() >= 6 && (t[0] == '+' || t[0] == '-')) {
    std::string_view rest = t.substr(1);
    size_t dash1 = rest.find('-');
    if (dash1 != std::string_view::npos && dash1 != 0) {
      size_t dash2 = rest.find('-', dash1 + 1);
      if (dash2 != std::string_view::npos) {
        auto year = read_digits(rest.substr(0, dash1));
        auto month = read_unsigned(rest.substr(dash1 + 1, dash2 - dash1 - 1), 255);
        auto day = read_unsigned(rest.substr(dash2 + 1), 255);
        if (year && month && day && *month >= 1 && *month <= 12 && *day >= 1 && *day <= 31) {
          int64_t y = t[0] == '-' ? -*year : *year;
          if (in_standard_range(y)) {
            // A standard-range year that makes no valid date falls through to the forms below
            // rather than ending the search.
            if (auto d = standard_date(y, *month, *day)) return d;
          } else if (y >= -calendar::kMaxExtendedYear && y <= calendar::kMaxExtendedYear &&
                     is_valid_civil(y, *month, *day)) {
            // The day is checked against the month here too: "+1000000-02-31" is no date.
            return YearMonthDay{y, static_cast<unsigned>(*month), static_cast<unsigned>(*day)};
          }
        }
      }
    }
  }
  if (auto d = parse_pattern_date(t)) return d.value->ymd();
  // Basic form "20150714": four-digit year, month, day.
  if (t.size() == 8 && all_digits(t)) {
    if (auto d = standard_date(*read_digits(t.substr(0, 4)), *read_digits(t.substr(4, 2)),
                               *read_digits(t.substr(6, 2))))
      return d;
  }
  // Year and month.
  if (t.size() == 7 && t.find('-') != std::string_view::npos) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
      size_t dash = t.find('-', start);
      pieces.push_back(t.substr(start, dash == std::string_view::npos ? dash : dash - start));
      if (dash == std::string_view::npos) break;
      start = dash + 1;
    }
    if (pieces.size() >= 2) {
      auto y = read_signed(pieces[0], INT32_MAX);
      auto m = read_unsigned(pieces[1], UINT32_MAX);
      if (y && m)
        if (auto d = standard_date(*y, *m, 1)) return d;
    }
  }
  // Basic year and month, "201507", likewise the first of the month.
  if (t.size() == 6 && all_digits(t)) {
    if (auto d = standard_date(*read_digits(t.substr(0, 4)), *read_digits(t.substr(4, 2)), 1))
      return d;
  }
  // ISO week date.
  if (t.find('W') != std::string_view::npos || t.find('w') != std::string_view::npos) {
    std::string u(t);
    for (char& c : u)
      if (c == 'w') c = 'W';
    std::optional<int64_t> year, week;
    int64_t weekday = 1;
    bool shaped = true;
    auto weekday_char = [&](char c) {
      // A weekday character outside 1-7 marks the text as not a week date.
      if (c < '1' || c > '7') shaped = false;
      weekday = c - '0';
    };
    if (u.size() == 7) {
      year = read_year4(std::string_view(u).substr(0, 4));
      week = read_field(std::string_view(u).substr(5, 2));
    } else if (u.size() == 8 && u[4] == '-') {
      year = read_year4(std::string_view(u).substr(0, 4));
      week = read_field(std::string_view(u).substr(6, 2));
    } else if (u.size() == 8) {
      year = read_year4(std::string_view(u).substr(0, 4));
      week = read_field(std::string_view(u).substr(5, 2));
      weekday_char(u[7]);
    } else if (u.size() == 10 && u[4] == '-' && u[8] == '-') {
      year = read_year4(std::string_view(u).substr(0, 4));
      week = read_field(std::string_view(u).substr(6, 2));
      weekday_char(u[9]);
    } else {
      shaped = false;
    }
    // days_from_iso_week rejects week 53 in a 52-week year and standard_from_days rejects years
    // outside the standard range.
    if (shaped && year && week)
      if (auto d = standard_from_days(days_from_iso_week(*year, *week, weekday))) return d;
  }
  // Ordinal date.
  std::optional<int64_t> oyear, oday;
  // Ordinal dates "2015195" and "2015-195": year and day of the year.
  if (t.size() == 7 && all_digits(t)) {
    oyear = read_year4(t.substr(0, 4));
    oday = read_digits(t.substr(4, 3));
  } else if (t.size() == 8 && t[4] == '-') {
    oyear = read_year4(t.substr(0, 4));
    oday = read_field(t.substr(5, 3));
  }
  if (oyear && oday)
    if (auto d = standard_from_days(days_from_ordinal(*oyear, *oday))) return d;
  // A bare four-digit year means 1 January.
  if (t.size() == 4 && all_digits(t)) return standard_date(*read_digits(t), 1, 1);
  return std::nullopt;
}

}  // namespace

bool is_valid_time_fields(int64_t hour, int64_t minute, int64_t second, int64_t nanos) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || nanos < 0)
    return false;
  // A leap second is held as second 59 with one to two seconds of nanoseconds, at the end of any
  // minute.
  return nanos < calendar::kNanosPerSecond ||
         (second == 59 && nanos < 2 * calendar::kNanosPerSecond);
}

YearMonthDay parse_date_text(std::string_view text) {
  if (auto d = date_text_forms(text)) return *d;
  fail_invalid(fmt::format("Invalid date string '{}'", text));
}

TimeOfDay parse_time_text(std::string_view text) {
  if (auto t = read_time_pattern(text)) return *t;
  // Compact forms are rewritten into the colon patterns when the part before any '.' is all
  // digits: "14" to "14:00", "1430" to "14:30", "143015" to "14:30:15", "143015.5" to
  // "14:30:15.5".
  std::string_view head = text.substr(0, text.find('.'));
  if (all_digits(head)) {
    std::string rewritten;
    if (text.size() == 2) {
      rewritten = fmt::format("{}:00", text);
    } else if (text.size() == 4) {
      rewritten = fmt::format("{}:{}", text.substr(0, 2), text.substr(2, 2));
    } else if (text.size() == 6) {
      rewritten = fmt::format("{}:{}:{}", text.substr(0, 2), text.substr(2, 2), text.substr(4, 2));
    } else if (text.size() > 6 && text[6] == '.') {
      rewritten = fmt::format("{}:{}:{}{}", text.substr(0, 2), text.substr(2, 2), text.substr(4, 2),
                              text.substr(6));
    }
    if (!rewritten.empty())
      if (auto t = read_time_pattern(rewritten)) return *t;
  }
  fail_invalid(fmt::format("Invalid time string '{}'", text));
}

ZoneSpec parse_zone_spec(std::string_view text) {
  // The UTC spellings return the default ZoneSpec without further parsing.
  if (text == "Z" || text == "+00:00" || text == "-00:00") return ZoneSpec{};
  // Text not starting with a sign is looked up as a named zone; an unknown name fails.
  if (text.empty() || (text[0] != '+' && text[0] != '-')) {
    const TimeZone* zone = find_time_zone(text);
    if (!zone) fail_invalid(fmt::format("Invalid timezone offset: {}", text));
    return ZoneSpec{zone, 0};
  }
  int64_t sign = text[0] == '-' ? -1 : 1;
  std::string_view body = text.substr(1);
  int64_t hours = 0, minutes = 0, seconds = 0;
  std::vector<std::string_view> pieces;
  // Colon forms "+05:30" and "+05:30:15"; each piece may carry its own sign, and the range checks
  // below turn a negative piece away.
  if (body.find(':') != std::string_view::npos) {
    size_t start = 0;
    while (true) {
      size_t colon = body.find(':', start);
      pieces.push_back(body.substr(start, colon == std::string_view::npos ? colon : colon - start));
      if (colon == std::string_view::npos) break;
      start = colon + 1;
    }
  }
  if (pieces.size() == 2 || pieces.size() == 3) {
    const char* names[] = {"hours", "minutes", "seconds"};
    int64_t* fields[] = {&hours, &minutes, &seconds};
    for (size_t i = 0; i < pieces.size(); ++i) {
      // The INT32_MAX bound keeps hours * 3600 and the total within 64 bits.
      auto v = read_signed(pieces[i], INT32_MAX);
      if (!v) fail_invalid(fmt::format("Invalid timezone offset {}: {}", names[i], pieces[i]));
      *fields[i] = *v;
    }
  } else if (text.size() == 3 || text.size() == 5) {
    auto h = read_field(text.substr(1, 2));
    if (!h) fail_invalid(fmt::format("Invalid timezone offset hours: {}", text.substr(1, 2)));
    hours = *h;
    if (text.size() == 5) {
      auto m = read_field(text.substr(3, 2));
      if (!m) fail_invalid(fmt::format("Invalid timezone offset minutes: {}", text.substr(3, 2)));
      minutes = *m;
    }
  } else {
    fail_invalid(fmt::format("Invalid timezone offset format: {}", text));
  }
  // Minutes and seconds are clock fields: "+01:75" is no offset.
  int64_t total = hours * 3600 + minutes * 60 + seconds;
  // Hours are bounded only through the total against kMaxOffsetSeconds; the sign applies last, so
  // "-05:30" gives -19800.
  if (hours < 0 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 ||
      total > kMaxOffsetSeconds)
    fail_invalid(fmt::format("Invalid timezone offset: {}", text));
  return ZoneSpec{nullptr, static_cast<int32_t>(sign * total)};
}

int32_t parse_timezone_offset(std::string_view text, const StatementClock& clock) {
  ZoneSpec spec = parse_zone_spec(text);
  if (!spec.zone) return spec.offset;
  // A named zone takes the offset in force at the statement's instant, so every call in one
  // statement agrees.
  return zone_offset_at(*spec.zone, clock.now().unix_seconds);
}

YearMonthDay build_calendar_date(int64_t year, int64_t month, int64_t day) {
  // Standard-range years get the single "Invalid date" message; extended years are checked field
  // by field, with the year bound last.
  if (in_standard_range(year)) {
    if (auto d = standard_date(year, month, day)) return *d;
    fail_invalid(fmt::format("Invalid date: year={}, month={}, day={}", year, month, day));
  }
  if (month < 1 || month > 12) fail_invalid(fmt::format("Invalid month: {}", month));
  if (day < 1 || day > calendar::days_in_month(year, static_cast<unsigned>(month)))
    fail_invalid(fmt::format("Invalid day {} for year {} month {}", day, year, month));
  if (year < -calendar::kMaxExtendedYear || year > calendar::kMaxExtendedYear)
    fail_invalid(fmt::format("Invalid year: {}", year));
  return YearMonthDay{year, static_cast<unsigned>(month), static_cast<unsigned>(day)};
}

std::optional<Rfc3339> parse_rfc3339(std::string_view text) {
  // Strict: "YYYY-MM-DDTHH:MM:SS" with 'T', 't' or a space between, an optional fraction, then
  // 'Z', 'z' or "±HH:MM", and nothing after; returns absent rather than throwing.
  Cursor c{text};
  // Reads exactly n digits and advances only on success.
  auto fixed = [&](size_t n) -> std::optional<int64_t> {
    if (c.pos + n > text.size()) return std::nullopt;
    auto v = read_digits(text.substr(c.pos, n));
    if (v) c.pos += n;
    return v;
  };
  auto y = fixed(4);
  if (!y || !c.literal('-')) return std::nullopt;
  auto mo = fixed(2);
  if (!mo || !c.literal('-')) return std::nullopt;
  auto d = fixed(2);
  if (!d || !(c.literal('T') || c.literal('t') || c.literal(' '))) return std::nullopt;
  auto h = fixed(2);
  if (!h || !c.literal(':')) return std::nullopt;
  auto mi = fixed(2);
  if (!mi || !c.literal(':')) return std::nullopt;
  auto s = fixed(2);
  if (!s) return std::nullopt;
  auto f = c.fraction();
  if (!f) return std::nullopt;
  int32_t offset = 0;
  if (c.literal('Z') || c.literal('z')) {
    offset = 0;
  } else if (c.pos < text.size() && (text[c.pos] == '+' || text[c.pos] == '-')) {
    int32_t sign = text[c.pos] == '-' ? -1 : 1;
    ++c.pos;
    auto oh = fixed(2);
    if (!oh || !c.literal(':')) return std::nullopt;
    auto om = fixed(2);
    // Offset hours run to 23 and minutes to 59.
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    offset = sign * static_cast<int32_t>(*oh * 3600 + *om * 60);
  } else {
    return std::nullopt;
  }
  if (!c.done()) return std::nullopt;
  auto date = standard_date(*y, *mo, *d);
  // Second 60 is accepted as a leap second.
  if (!date || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;
  uint32_t nanos = *f;
  int64_t sec = *s;
  // A leap second folds into second 59 with a second added to the nanoseconds: "23:59:60.5Z" gives
  // 59 and 1,500,000,000, the span is_valid_time_fields allows.
  if (sec == 60) {
    sec = 59;
    nanos += static_cast<uint32_t>(calendar::kNanosPerSecond);
  }
  return Rfc3339{*date, TimeOfDay{static_cast<uint32_t>(*h * 3600 + *mi * 60 + sec), nanos},
                 offset};
}

}  // namespace zub::temporal
