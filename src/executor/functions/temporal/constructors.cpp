/*
 * Implements the five temporal constructors date(), time(), localtime(), datetime() and
 * localdatetime(). Each accepts no argument (the statement clock's instant, read in UTC), Null
 * (giving Null), a text, a map of fields, or another temporal value, which it converts to its own
 * kind. The map forms first fix a base from the "date", "datetime" or "time" entries and then let
 * the named fields override it. The shared date helpers choose among the week, ordinal, quarter
 * and year/month/day forms. Zoned results go through place_in_zone and datetime_at_offset, and
 * every rejection is thrown through fail_invalid.
 */
#include "executor/functions/temporal/constructors.h"

#include <fmt/format.h>

#include "executor/functions/temporal/temporal_support.h"
#include "result/error.h"

namespace zub::temporal {
namespace {

// ---------------------------------------------------------------------------------------------
// Shared pieces of the map forms

// The date fields over a base date: ISO week, or year/month/day ("Invalid ISO week date" carries
// the weekday only where `week_message_with_weekday`).
CalendarDate date_fields_over_base(const ValueMap& map, CalendarDate base,
                                   bool week_message_with_weekday) {
  // A "week" entry takes precedence over year/month/day; a missing year or dayOfWeek comes from
  // the base's ISO week, not its calendar date.
  if (const Value* week = map_entry(map, "week")) {
    if (!week->is_int()) fail_invalid("week must be an integer");
    IsoWeek iso = iso_week_of(base.days());
    // Example: base 2024-01-01 is ISO 2024-W01 Monday, so {week: 10} gives 2024-W10 Monday, which
    // is 2024-03-04.
    int64_t year = int_entry(map, "year").value_or(iso.year);
    int64_t weekday = int_entry(map, "dayOfWeek").value_or(iso.weekday);
    if (weekday < 1 || weekday > 7)
      fail_invalid(fmt::format("dayOfWeek must be 1-7, got {}", weekday));
    auto days = days_from_iso_week(year, week->as_int(), weekday);
    // Fails both when the week does not exist in that year and when the day lies outside
    // CalendarDate's range.
    if (!days || !CalendarDate::from_days(*days)) {
      if (week_message_with_weekday)
        fail_invalid(fmt::format("Invalid ISO week date: year={}, week={}, dayOfWeek={}", year,
                                 week->as_int(), weekday));
      fail_invalid(fmt::format("Invalid ISO week date: year={}, week={}", year, week->as_int()));
    }
    // from_days has just accepted *days.
    return CalendarDate::from_days_unchecked(*days);
  }
  auto ymd = base.ymd();
  int64_t year = int_entry(map, "year").value_or(ymd.year);
  int64_t month = int_entry(map, "month").value_or(ymd.month);
  int64_t day = int_entry(map, "day").value_or(ymd.day);
  // The range tests run before the casts, so a negative or huge month or day cannot wrap into a
  // valid unsigned value; the year must be in the standard range here.
  if (month < 1 || month > 12 || day < 1 || day > 31 || !in_standard_range(year) ||
      !CalendarDate::from_ymd(year, static_cast<unsigned>(month), static_cast<unsigned>(day)))
    fail_invalid(fmt::format("Invalid date: year={}, month={}, day={}", year, month, day));
  return *CalendarDate::from_ymd(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
}

// The date fields of a map without a base: week, ordinal or quarter form, else year/month/day
// with the current year and January 1 as defaults (standard range only).
CalendarDate date_fields_without_base(const ValueMap& map, const StatementClock& clock) {
  // Among the special forms, week comes first, then ordinalDay, then quarter; each is read without
  // a base by its own helper.
  if (map_entry(map, "week")) return week_date_from_map(map);
  if (map_entry(map, "ordinalDay")) return ordinal_date_from_map(map);
  if (map_entry(map, "quarter")) return quarter_date_from_map(map);
  // The year defaults to the statement's current UTC year.
  int64_t year = int_entry(map, "year").value_or(clock_utc(clock).date.year());
  int64_t month = int_entry(map, "month").value_or(1);
  int64_t day = int_entry(map, "day").value_or(1);
  std::optional<CalendarDate> date;
  // The bounds are tested before the unsigned casts; from_ymd still rejects days the month lacks,
  // such as 31 April.
  if (month >= 1 && month <= 12 && day >= 1 && day <= 31)
    date = CalendarDate::from_ymd(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  if (!date) fail_invalid(fmt::format("Invalid date: year={}, month={}, day={}", year, month, day));
  return *date;
}

const char* kDateKinds = "date parameter must be a Date, DateTime, or LocalDateTime";

CalendarDate base_date_of(const Value& v) {
  if (v.is_date()) return v.as_date().date;
  if (v.is_local_datetime()) return v.as_local_datetime().datetime.date;
  // A DateTime contributes its local date at its own offset, not its UTC date.
  if (v.is_datetime()) return v.as_datetime().local().date;
  fail_invalid(kDateKinds);
}

// ---------------------------------------------------------------------------------------------
// date()

Value date_from_map(const ValueMap& map, const StatementClock& clock) {
  const Value* base_value = map_entry(map, "date");
  if (base_value == nullptr) {
    // These three forms build only a Date, while the plain year/month/day form below goes through
    // date_or_extended.
    if (map_entry(map, "week") || map_entry(map, "ordinalDay") || map_entry(map, "quarter"))
      return Value::date(DateValue{date_fields_without_base(map, clock)});
    int64_t year = int_entry(map, "year").value_or(clock_utc(clock).date.year());
    return date_or_extended(build_calendar_date(year, int_entry(map, "month").value_or(1),
                                                int_entry(map, "day").value_or(1)));
  }
  // A base of a kind other than Date, DateTime or LocalDateTime is rejected before any field is
  // read.
  CalendarDate base = base_date_of(*base_value);
  auto ymd = base.ymd();
  // The week form over the base, with dayOfWeek included in its error text.
  if (map_entry(map, "week")) return Value::date(DateValue{date_fields_over_base(map, base, true)});
  if (const Value* ordinal = map_entry(map, "ordinalDay")) {
    if (!ordinal->is_int()) fail_invalid("ordinalDay must be an integer");
    // ordinalDay replaces both month and day; the year still defaults to the base's year.
    int64_t year = int_entry(map, "year").value_or(ymd.year);
    auto days = days_from_ordinal(year, ordinal->as_int());
    if (!days || !CalendarDate::from_days(*days))
      fail_invalid(
          fmt::format("Invalid ordinal date: year={}, ordinalDay={}", year, ordinal->as_int()));
    return Value::date(DateValue{CalendarDate::from_days_unchecked(*days)});
  }
  if (const Value* quarter = map_entry(map, "quarter")) {
    if (!quarter->is_int()) fail_invalid("quarter must be an integer");
    int64_t year = int_entry(map, "year").value_or(ymd.year);
    int64_t q = quarter->as_int();
    // The month keeps the base's place within its quarter.
    __int128 month = static_cast<__int128>(ymd.month - 1) % 3 + static_cast<__int128>(q) * 3 - 2;
    int64_t day = int_entry(map, "day").value_or(ymd.day);
    std::optional<CalendarDate> date;
    if (month >= 1 && month <= 12 && day >= 1 && day <= 31)
      date = CalendarDate::from_ymd(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    if (!date) {
      // Only a month outside the 64-bit range gets the overflow message; any other month is
      // reported as computed.
      if (month < INT64_MIN || month > INT64_MAX)
        fail_invalid(fmt::format("integer overflow: quarter {} is out of range", q));
      fail_invalid(fmt::format("Invalid date: year={}, month={}, day={}", year,
                               static_cast<int64_t>(month), day));
    }
    return Value::date(DateValue{*date});
  }
  // With no special form, each given field overrides the base's, through the same build as the
  // baseless year/month/day form.
  return date_or_extended(build_calendar_date(int_entry(map, "year").value_or(ymd.year),
                                              int_entry(map, "month").value_or(ymd.month),
                                              int_entry(map, "day").value_or(ymd.day)));
}

// ---------------------------------------------------------------------------------------------
// time() and localtime()

Value time_from_text(const std::string& text, const StatementClock& clock) {
  // The last '+', '-' or 'Z' at index 2 or beyond splits off the offset: "12:30+02:00" gives the
  // time "12:30" and the offset "+02:00". A text without one is read at offset +00:00.
  size_t at = text.find_last_of("+-Z");
  std::string_view time_part = text;
  std::string offset_text = "+00:00";
  if (at != std::string::npos && at >= 2) {
    time_part = std::string_view(text).substr(0, at);
    offset_text = text[at] == 'Z' ? "Z" : text.substr(at);
  }
  TimeOfDay time = parse_time_text(time_part);
  int32_t offset = parse_timezone_offset(offset_text, clock);
  return Value::time(TimeValue{time, offset});
}

Value time_from_map(const ValueMap& map, const StatementClock& clock) {
  TimeOfDay base;
  int32_t base_offset = 0;
  bool carries_offset = false;
  // A zone name gives its offset at the base's instant (a DateTime), at the base's wall-clock
  // date-time (a LocalDateTime), else at the statement's "now": a time of day has no date.
  std::optional<int64_t> base_instant;
  std::optional<LocalDateTime> base_local;
  if (const Value* t = map_entry(map, "time")) {
    // Time and DateTime bases carry an offset; the local kinds do not, and stay at offset 0 unless
    // a timezone is given.
    if (t->is_time()) {
      base = t->as_time().time;
      base_offset = t->as_time().offset;
      carries_offset = true;
    } else if (t->is_local_time()) {
      base = t->as_local_time().time;
    } else if (t->is_local_datetime()) {
      base = t->as_local_datetime().datetime.time;
      // Kept so that a named zone is resolved at this wall-clock date-time.
      base_local = t->as_local_datetime().datetime;
    } else if (t->is_datetime()) {
      base = t->as_datetime().local().time;
      base_offset = t->as_datetime().offset;
      carries_offset = true;
      // Kept so that a named zone is resolved at this instant.
      base_instant = instant_seconds(t->as_datetime());
    } else {
      fail_invalid("time parameter must be a Time, DateTime, LocalTime, or LocalDateTime");
    }
  }
  int32_t offset = base_offset;
  if (const Value* tz = map_entry(map, "timezone")) {
    if (!tz->is_string()) fail_invalid("timezone must be a string");
    ZoneSpec spec = parse_zone_spec(tz->as_string());
    // A fixed offset has no zone and is used directly.
    if (spec.zone == nullptr) {
      offset = spec.offset;
    } else if (base_local) {
      offset = zone_offset_for_local(*spec.zone, *base_local);
    } else {
      offset =
          zone_offset_at(*spec.zone, base_instant.value_or(clock.now().unix_seconds));
    }
  }
  // When the offset changes and no "hour" is given, the time of day is shifted by the difference
  // so that it shows the same moment: 23:00 at +01:00 with timezone "+03:00" is shifted by 7200
  // seconds through wrap_time. With an explicit hour, the fields set the wall-clock time in the
  // new offset instead.
  if (carries_offset && offset != base_offset && !map_entry(map, "hour"))
    base = wrap_time(base, int64_t{offset} - base_offset);
  // The remaining fields override the base; the result carries the chosen offset.
  return Value::time(TimeValue{time_fields_from_map(map, base), offset});
}

// Every accepted base gives its wall-clock time; any offset or zone is dropped, and no timezone
// entry is read.
Value localtime_from_map(const ValueMap& map) {
  TimeOfDay base;
  if (const Value* t = map_entry(map, "time")) {
    if (t->is_time()) {
      base = t->as_time().time;
    } else if (t->is_datetime()) {
      base = t->as_datetime().local().time;
    } else if (t->is_local_time()) {
      base = t->as_local_time().time;
    } else if (t->is_local_datetime()) {
      base = t->as_local_datetime().datetime.time;
    } else {
      fail_invalid("time parameter must be a LocalTime, Time, DateTime, or LocalDateTime");
    }
  }
  return Value::local_time(LocalTimeValue{time_fields_from_map(map, base)});
}

// ---------------------------------------------------------------------------------------------
// datetime()

[[noreturn]] void fail_extended_datetime(const std::string& text) {
  fail_invalid(fmt::format(
      "Invalid datetime string '{}': a date beyond the standard range cannot carry a timezone",
      text));
}

// A fixed offset written in a text ("+01:00", "Z"), absent when the text is no valid offset.
std::optional<int32_t> written_offset(std::string_view text) {
  // Only a text that begins with a sign or is exactly "Z" is tried. A parse error becomes an
  // absent value, so an unreadable offset written before the zone does not fail the call by
  // itself.
  if (text != "Z" && text.front() != '+' && text.front() != '-') return std::nullopt;
  try {
    return parse_zone_spec(text).offset;
  } catch (const Error&) {
    return std::nullopt;
  }
}

Value datetime_from_text(const std::string& text, const StatementClock& clock) {
  // The RFC 3339 form is tried first; when it does not parse or its instant cannot be built, the
  // text falls through to the zoned and offset forms.
  if (auto r = parse_rfc3339(text)) {
    if (auto v = datetime_at_offset(LocalDateTime{to_date(r->date), r->time}, r->offset))
      return Value::datetime(std::move(*v));
  }
  size_t open = text.rfind('[');
  // A trailing "[...]" names the zone, and an unknown name fails at once.
  if (!text.empty() && text.back() == ']' && open != std::string::npos) {
    std::string name = text.substr(open + 1, text.size() - open - 2);
    const TimeZone* zone = find_time_zone(name);
    if (zone == nullptr) fail_invalid(fmt::format("Unknown timezone: {}", name));
    std::string_view head = std::string_view(text).substr(0, open);
    size_t t = head.find('T');
    // A zoned text without a 'T' is not handled here and falls through to the offset form below.
    if (t != std::string_view::npos) {
      std::string_view time_part = head.substr(t + 1);
      // An offset written before the zone does not override it: the zone decides. It only
      // tells apart the two instants of a repeated wall-clock time, so that the display text of
      // any value reads back. "Z" counts as an offset too ("...T12:00Z[Europe/London]").
      std::optional<int32_t> written;
      size_t sign = time_part.find_last_of("+-Z");
      if (sign != std::string_view::npos) {
        written = written_offset(time_part.substr(sign));
        time_part = time_part.substr(0, sign);
      }
      YearMonthDay date = parse_date_text(head.substr(0, t));
      TimeOfDay time = parse_time_text(time_part);
      // Dates beyond the standard range exist only as extended local kinds, which carry no zone.
      if (!in_standard_range(date.year)) fail_extended_datetime(text);
      LocalDateTime local{to_date(date), time};
      ZonedPlacement p = place_in_zone(*zone, local, written);
      std::optional<DateTimeValue> v;
      // A unique placement is taken as is. In a repeated hour, the written offset must equal the
      // one place_in_zone picked; a gap is always rejected.
      if (p.outcome == ZonedPlacement::Outcome::Unique ||
          (p.outcome == ZonedPlacement::Outcome::Ambiguous && written == p.offset))
        v = datetime_at_offset(local, p.offset, name);
      if (!v)
        fail_invalid(fmt::format("Ambiguous or invalid datetime for timezone {}: {}", name, text));
      return Value::datetime(std::move(*v));
    }
  }
  size_t at = text.find_last_of("+-Z");
  // A text with no '+', '-' or 'Z', or with the last one among its first five characters, counts
  // as having no timezone.
  if (at == std::string::npos || at < 5)
    fail_invalid(fmt::format("Invalid datetime string '{}': missing timezone", text));
  std::string offset_text = "+00:00";
  if (text[at] != 'Z') {
    offset_text = text.substr(at);
    size_t bracket = offset_text.find('[');
    // A bracketed suffix after the offset is cut off; this path does not look up the zone.
    if (bracket != std::string::npos) offset_text.resize(bracket);
    std::string_view digits = std::string_view(offset_text).substr(1);
    bool all_digits = !digits.empty();
    for (char c : digits) all_digits &= c >= '0' && c <= '9';
    // Compact offsets are widened: "+01" becomes "+01:00" and "+0130" becomes "+01:30".
    if (all_digits && digits.size() == 2) {
      offset_text += ":00";
    } else if (all_digits && digits.size() == 4) {
      offset_text = fmt::format("{}{}:{}", offset_text[0], digits.substr(0, 2), digits.substr(2));
    }
  }
  std::string_view head = std::string_view(text).substr(0, at);
  size_t t = head.find('T');
  // A date-only text is rejected here, because the offset form needs both a date and a time.
  if (t == std::string_view::npos)
    fail_invalid(fmt::format("Invalid datetime string '{}': must contain 'T' separator", text));
  YearMonthDay date = parse_date_text(head.substr(0, t));
  TimeOfDay time = parse_time_text(head.substr(t + 1));
  int32_t offset = parse_timezone_offset(offset_text, clock);
  // The standard-range check follows the parses, so a malformed date or time reports its own error
  // first.
  if (!in_standard_range(date.year)) fail_extended_datetime(text);
  auto v = datetime_at_offset(LocalDateTime{to_date(date), time}, offset);
  if (!v) fail_invalid(fmt::format("Ambiguous datetime for timezone: {}", text));
  return Value::datetime(std::move(*v));
}

// Places a local date-time in a named zone: a gap fails, a repeated time takes the earlier
// instant unless `keep` (a base on the later side of that repeated hour) names the later one.
DateTimeValue resolve_named(const TimeZone& zone, const LocalDateTime& local, std::string name,
                            std::optional<int32_t> keep = std::nullopt) {
  // keep, when set, tells place_in_zone which side of a repeated hour to take.
  ZonedPlacement p = place_in_zone(zone, local, keep);
  if (p.outcome == ZonedPlacement::Outcome::Gap)
    fail_invalid("Invalid datetime for timezone (DST gap)");
  auto v = datetime_at_offset(local, p.offset, std::move(name));
  if (!v) {
    if (p.outcome == ZonedPlacement::Outcome::Ambiguous)
      fail_invalid("Ambiguous datetime during DST transition");
    fail_invalid("Ambiguous or invalid datetime for timezone");
  }
  return std::move(*v);
}

Value datetime_from_map(const ValueMap& map, const StatementClock& clock) {
  LocalDateTime base{clock_utc(clock).date, TimeOfDay{}};
  int32_t base_offset = 0;
  std::shared_ptr<const std::string> base_zone;
  bool zoned = false;
  bool has_base = false;
  const Value* dt = map_entry(map, "datetime");
  if (dt != nullptr) {
    has_base = true;
    // A DateTime base supplies its local fields, its offset and any zone name, and zoned records
    // that it denotes an instant.
    if (dt->is_datetime()) {
      base = dt->as_datetime().local();
      base_offset = dt->as_datetime().offset;
      base_zone = dt->as_datetime().timezone_name;
      zoned = true;
    } else if (dt->is_local_datetime()) {
      base = dt->as_local_datetime().datetime;
    } else {
      fail_invalid("datetime parameter must be a DateTime or LocalDateTime");
    }
  } else if (const Value* d = map_entry(map, "date")) {
    has_base = true;
    // A date base starts at midnight.
    base = LocalDateTime{base_date_of(*d), TimeOfDay{}};
  } else {
    // With no base, the fields start from 1 January of the statement's current UTC year at
    // midnight, and has_base stays false so that the baseless date helper applies.
    base = LocalDateTime{CalendarDate::from_ymd(clock_utc(clock).date.year(), 1, 1).value(), {}};
  }
  const Value* t = map_entry(map, "time");
  // A time entry replaces only the time of day. A Time or DateTime also replaces the offset, so it
  // wins over the datetime entry's offset; only a DateTime replaces the zone name.
  if (t != nullptr) {
    has_base = true;
    if (t->is_time()) {
      base.time = t->as_time().time;
      base_offset = t->as_time().offset;
      zoned = true;
    } else if (t->is_local_time()) {
      base.time = t->as_local_time().time;
    } else if (t->is_local_datetime()) {
      base.time = t->as_local_datetime().datetime.time;
    } else if (t->is_datetime()) {
      base.time = t->as_datetime().local().time;
      base_offset = t->as_datetime().offset;
      base_zone = t->as_datetime().timezone_name;
      zoned = true;
    } else {
      fail_invalid("time parameter must be a Time, LocalTime, DateTime, or LocalDateTime");
    }
  }

  // The target zone, read before the fields so that a zoned base is first seen in it: the
  // instant stays and the fields then set the local date and time there.
  std::optional<ZoneSpec> target;
  std::string target_text;
  if (const Value* tz = map_entry(map, "timezone")) {
    if (!tz->is_string()) fail_invalid("timezone must be a string");
    target_text = tz->as_string();
    target = parse_zone_spec(target_text);
  }
  // The offset the zoned base has in the target zone: in the hour a zone repeats, a base on the
  // later side stays there.
  std::optional<int32_t> target_keep;
  // Only a base that denotes an instant is converted; a local base keeps its wall-clock fields in
  // the target zone.
  if (target && zoned) {
    // A base whose instant lies before or after the calendar has no place in another zone.
    auto instant = datetime_at_offset(base, base_offset);
    if (!instant) fail_invalid("Ambiguous or invalid datetime for timezone");
    if (target->zone) {
      int32_t offset = zone_offset_at(*target->zone, instant_seconds(*instant));
      // Example: a base of 12:00 at +00:00 with target "+02:00" becomes local 14:00 there, and the
      // fields below then set the date and time in the target.
      base = shift_local(instant->datetime, offset);
      target_keep = later_side_offset(*target->zone, base, offset);
    } else {
      base = shift_local(instant->datetime, target->offset);
    }
  }

  // has_base is set by any datetime, date or time entry. With a base, only the week form or
  // year/month/day apply over it; the ordinal and quarter forms are read only by the baseless
  // helper.
  CalendarDate date =
      has_base ? date_fields_over_base(map, base.date, false) : date_fields_without_base(map, clock);
  LocalDateTime local{date, time_fields_from_map(map, base.time)};

  // A timezone entry decides the result's zone, over any zone of the base.
  if (target) {
    if (target->zone)
      return Value::datetime(resolve_named(*target->zone, local, target_text, target_keep));
    auto v = datetime_at_offset(local, target->offset);
    if (!v) fail_invalid("Ambiguous or invalid datetime for timezone");
    return Value::datetime(std::move(*v));
  }
  // A base zone name that is found re-resolves the new local fields in that zone and keeps the
  // later side of a repeated hour when the base was there. An unknown name falls back to the
  // base's fixed offset.
  if (base_zone) {
    if (const TimeZone* zone = find_time_zone(*base_zone))
      return Value::datetime(
          resolve_named(*zone, local, *base_zone, later_side_offset(*zone, base, base_offset)));
  }
  // Local bases reach this point with offset 0.
  auto v = datetime_at_offset(local, base_offset);
  if (!v) fail_invalid("Ambiguous or invalid datetime for timezone");
  return Value::datetime(std::move(*v));
}

// ---------------------------------------------------------------------------------------------
// localdatetime()

Value localdatetime_from_text(const std::string& text) {
  // Without a 'T', the whole text is the date and the time is midnight.
  size_t t = text.find('T');
  YearMonthDay date = parse_date_text(std::string_view(text).substr(0, t));
  TimeOfDay time;
  if (t != std::string::npos) time = parse_time_text(std::string_view(text).substr(t + 1));
  if (in_standard_range(date.year))
    return Value::local_datetime(LocalDateTimeValue{LocalDateTime{to_date(date), time}});
  // Years outside the standard range give an extended value, with the seconds of the day split up:
  // 45296 seconds becomes 12:34:56.
  ExtendedLocalDateTimeValue v;
  v.date = ExtendedDateValue{date.year, static_cast<uint8_t>(date.month),
                             static_cast<uint8_t>(date.day)};
  v.hour = static_cast<uint8_t>(time.seconds / 3600);
  v.minute = static_cast<uint8_t>(time.seconds / 60 % 60);
  v.second = static_cast<uint8_t>(time.seconds % 60);
  v.nanosecond = time.nanos;
  return Value::extended_local_datetime(v);
}

Value localdatetime_from_map(const ValueMap& map, const StatementClock& clock) {
  LocalDateTime base;
  bool has_base = false;
  if (const Value* dt = map_entry(map, "datetime")) {
    has_base = true;
    // Only the local fields of a DateTime are kept; its offset and zone are dropped.
    if (dt->is_datetime()) {
      base = dt->as_datetime().local();
    } else if (dt->is_local_datetime()) {
      base = dt->as_local_datetime().datetime;
    } else {
      fail_invalid("datetime parameter must be a LocalDateTime or DateTime");
    }
  } else if (const Value* d = map_entry(map, "date")) {
    has_base = true;
    base = LocalDateTime{base_date_of(*d), TimeOfDay{}};
  } else {
    base = LocalDateTime{CalendarDate::from_ymd(clock_utc(clock).date.year(), 1, 1).value(), {}};
  }
  if (const Value* t = map_entry(map, "time")) {
    if (t->is_time()) {
      base.time = t->as_time().time;
    } else if (t->is_local_time()) {
      base.time = t->as_local_time().time;
    } else if (t->is_local_datetime()) {
      base.time = t->as_local_datetime().datetime.time;
    } else if (t->is_datetime()) {
      base.time = t->as_datetime().local().time;
    } else {
      fail_invalid("time parameter must be a Time, LocalTime, DateTime, or LocalDateTime");
    }
  }
  // The same base rule as datetime(): any datetime, date or time entry makes the date fields apply
  // over the base.
  CalendarDate date =
      has_base ? date_fields_over_base(map, base.date, false) : date_fields_without_base(map, clock);
  return Value::local_datetime(
      LocalDateTimeValue{LocalDateTime{date, time_fields_from_map(map, base.time)}});
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The five constructors

Value date_function(FunctionArgs args, const FunctionContext& context) {
  const StatementClock& clock = context.clock;
  require_count(args, 0, 1, "date() takes 0 or 1 arguments");
  // With no argument, the statement's instant is read in UTC, so every "now" within one statement
  // sees the same day.
  if (args.empty()) return Value::date(DateValue{clock_utc(clock).date});
  const Value& v = args[0];
  if (v.is_null()) return Value::null();
  if (v.is_string()) return date_or_extended(parse_date_text(v.as_string()));
  if (v.is_map()) return date_from_map(v.as_map(), clock);
  // A Date is returned as given.
  if (v.is_date()) return v;
  // The local date of the DateTime at its own offset.
  if (v.is_datetime()) return Value::date(DateValue{v.as_datetime().local().date});
  if (v.is_local_datetime()) return Value::date(DateValue{v.as_local_datetime().datetime.date});
  fail_invalid("date() requires a string, map, Date, DateTime, or LocalDateTime");
}

Value time_function(FunctionArgs args, const FunctionContext& context) {
  const StatementClock& clock = context.clock;
  require_count(args, 0, 1, "time() takes 0 or 1 arguments");
  // The current UTC time of day, at offset 0.
  if (args.empty()) return Value::time(TimeValue{clock_utc(clock).time, 0});
  const Value& v = args[0];
  if (v.is_null()) return Value::null();
  if (v.is_string()) return time_from_text(v.as_string(), clock);
  if (v.is_map()) return time_from_map(v.as_map(), clock);
  if (v.is_time()) return v;
  // A LocalTime or LocalDateTime becomes a Time at offset 0.
  if (v.is_local_time()) return Value::time(TimeValue{v.as_local_time().time, 0});
  if (v.is_datetime())
    return Value::time(TimeValue{v.as_datetime().local().time, v.as_datetime().offset});
  if (v.is_local_datetime()) return Value::time(TimeValue{v.as_local_datetime().datetime.time, 0});
  fail_invalid("time() requires a string, map, Time, DateTime, LocalTime, or LocalDateTime");
}

Value localtime_function(FunctionArgs args, const FunctionContext& context) {
  const StatementClock& clock = context.clock;
  require_count(args, 0, 1, "localtime() takes 0 or 1 arguments");
  if (args.empty()) return Value::local_time(LocalTimeValue{clock_utc(clock).time});
  const Value& v = args[0];
  if (v.is_null()) return Value::null();
  if (v.is_string()) return Value::local_time(LocalTimeValue{parse_time_text(v.as_string())});
  if (v.is_map()) return localtime_from_map(v.as_map());
  if (v.is_local_time()) return v;
  if (v.is_time()) return Value::local_time(LocalTimeValue{v.as_time().time});
  if (v.is_datetime()) return Value::local_time(LocalTimeValue{v.as_datetime().local().time});
  if (v.is_local_datetime())
    return Value::local_time(LocalTimeValue{v.as_local_datetime().datetime.time});
  fail_invalid("localtime() requires a string, map, LocalTime, Time, DateTime, or LocalDateTime");
}

Value datetime_function(FunctionArgs args, const FunctionContext& context) {
  const StatementClock& clock = context.clock;
  require_count(args, 0, 1, "datetime() takes 0 or 1 arguments");
  if (args.empty()) return Value::datetime(DateTimeValue::make(clock_utc(clock), 0));
  const Value& v = args[0];
  if (v.is_null()) return Value::null();
  if (v.is_string()) return datetime_from_text(v.as_string(), clock);
  if (v.is_map()) return datetime_from_map(v.as_map(), clock);
  if (v.is_datetime()) return v;
  // A LocalDateTime is read as UTC: its fields are kept, with offset 0.
  if (v.is_local_datetime())
    return Value::datetime(DateTimeValue::make(v.as_local_datetime().datetime, 0));
  fail_invalid("datetime() requires a string, map, DateTime, or LocalDateTime");
}

Value localdatetime_function(FunctionArgs args, const FunctionContext& context) {
  const StatementClock& clock = context.clock;
  require_count(args, 0, 1, "localdatetime() takes 0 or 1 arguments");
  if (args.empty()) return Value::local_datetime(LocalDateTimeValue{clock_utc(clock)});
  const Value& v = args[0];
  if (v.is_null()) return Value::null();
  if (v.is_string()) return localdatetime_from_text(v.as_string());
  if (v.is_map()) return localdatetime_from_map(v.as_map(), clock);
  if (v.is_local_datetime()) return v;
  // The DateTime's wall-clock fields at its own offset.
  if (v.is_datetime()) return Value::local_datetime(LocalDateTimeValue{v.as_datetime().local()});
  fail_invalid("localdatetime() requires a string, map, LocalDateTime, or DateTime");
}

}  // namespace zub::temporal
