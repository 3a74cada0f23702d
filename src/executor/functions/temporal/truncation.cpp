/*
 * Implements the six truncate functions, which cut a temporal value down to a unit and then
 * overwrite fields from an optional map. Each entry point runs check_call, takes the date, time or
 * local date-time out of the accepted value kinds, and passes it with the unit text to one of the
 * truncate_* routines. unit_of maps the text to a Unit, truncate_date_to or truncate_time_to does
 * the cutting, and apply_date_overrides and apply_time_overrides then set the map's fields. For
 * DateTime results, a final zone step places the local result at an offset or in a named zone.
 * Every failure goes through fail_invalid.
 */
#include "executor/functions/temporal/truncation.h"

#include <fmt/format.h>

#include "executor/functions/temporal/temporal_support.h"
#include "executor/functions/unicode_text.h"

namespace zub::temporal {
namespace {

// Date units come first, ending at Day, and is_date_unit depends on that order. Adding a unit
// before Day makes it a date unit.
enum class Unit : uint8_t {
  Millennium,
  Century,
  Decade,
  Year,
  WeekYear,
  Quarter,
  Month,
  Week,
  Day,
  Hour,
  Minute,
  Second,
  Millisecond,
  Microsecond,
};

bool is_date_unit(Unit u) {
  return u <= Unit::Day;
}

// Matching ignores case, so "Year" and "YEAR" both give Unit::Year. Any text not in the table
// gives nullopt, which each caller reports as an invalid unit.
std::optional<Unit> unit_of(std::string_view text) {
  static constexpr std::pair<std::string_view, Unit> kUnits[] = {
      {"millennium", Unit::Millennium},
      {"century", Unit::Century},
      {"decade", Unit::Decade},
      {"year", Unit::Year},
      {"weekyear", Unit::WeekYear},
      {"quarter", Unit::Quarter},
      {"month", Unit::Month},
      {"week", Unit::Week},
      {"day", Unit::Day},
      {"hour", Unit::Hour},
      {"minute", Unit::Minute},
      {"second", Unit::Second},
      {"millisecond", Unit::Millisecond},
      {"microsecond", Unit::Microsecond},
  };
  // Full case mapping: the Kelvin sign, for one, lower-cases to 'k'.
  std::string lower = functions::to_lower_full(text);
  for (const auto& [name, unit] : kUnits)
    if (lower == name) return unit;
  return std::nullopt;
}

[[noreturn]] void fail_unit(std::string_view unit, std::string_view routine) {
  fail_invalid(fmt::format("Invalid truncate unit '{}' for {}", unit, routine));
}

[[noreturn]] void fail_date(int64_t year, int64_t month, int64_t day) {
  fail_invalid(fmt::format("Invalid date: {}-{}-{}", year, month, day));
}

// CalendarDate::from_days returns nothing when the day count is outside the date range. The error
// then shows that count as a civil year-month-day.
CalendarDate checked_date(int64_t days) {
  auto d = CalendarDate::from_days(days);
  if (!d) {
    auto ymd = calendar::civil_from_days(days);
    fail_date(ymd.year, ymd.month, ymd.day);
  }
  return *d;
}

CalendarDate truncate_date_to(CalendarDate date, Unit unit) {
  auto ymd = date.ymd();
  auto jan1 = [](int64_t year) { return checked_date(calendar::days_from_civil(year, 1, 1)); };
  switch (unit) {
    case Unit::Millennium:
      return jan1(ymd.year / 1000 * 1000);  // toward zero: the millennium of -1500 is -1000
    case Unit::Century:
      // Division truncates toward zero here as well: 1987 gives 1900, and a decade of 2019 gives
      // 2010.
      return jan1(ymd.year / 100 * 100);
    case Unit::Decade:
      return jan1(ymd.year / 10 * 10);
    case Unit::Year:
      return jan1(ymd.year);
    case Unit::WeekYear:
      // The year comes from iso_week_of, not from ymd. Near the turn of a year the week-year, and
      // so its start, can belong to the neighbouring calendar year.
      return checked_date(week_year_start_days(iso_week_of(date.days()).year));
    case Unit::Quarter:
      // The month rounds down to the first month of its quarter. For example, August (8) gives (8
      // - 1) / 3 * 3 + 1 = 7, so July 1.
      return checked_date(calendar::days_from_civil(ymd.year, (ymd.month - 1) / 3 * 3 + 1, 1));
    case Unit::Month:
      return checked_date(calendar::days_from_civil(ymd.year, ymd.month, 1));
    case Unit::Week:
      // Steps back to the Monday of the ISO week, since weekday 1 is Monday. A Thursday (weekday
      // 4) moves back 3 days.
      return checked_date(date.days() - (calendar::iso_weekday(date.days()) - 1));
    // Day and the time units leave the date unchanged.
    default:
      return date;
  }
}

// `seconds` counts from midnight. Under Hour, 12:34:56 (45296) becomes 43200, which is 12:00:00,
// and the nanoseconds are dropped.
TimeOfDay truncate_time_to(TimeOfDay t, Unit unit) {
  switch (unit) {
    case Unit::Hour:
      return TimeOfDay{t.seconds / 3600 * 3600, 0};
    case Unit::Minute:
      return TimeOfDay{t.seconds / 60 * 60, 0};
    case Unit::Second:
      return TimeOfDay{t.seconds, 0};
    case Unit::Millisecond:
      // For example, nanos 123456789 becomes 123000000.
      return TimeOfDay{t.seconds, t.nanos / 1'000'000 * 1'000'000};
    case Unit::Microsecond:
      return TimeOfDay{t.seconds, t.nanos / 1'000 * 1'000};
    default:
      return TimeOfDay{};  // a date unit or "day": midnight
  }
}

// An override entry, which must be an Integer when present.
std::optional<int64_t> override_entry(const ValueMap& map, std::string_view key,
                                      const char* message) {
  // A missing key is not an error and gives nullopt. A present key of any kind other than Integer
  // fails with the given message, even a whole-valued float.
  const Value* v = map_entry(map, key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_int()) fail_invalid(message);
  return v->as_int();
}

// Each field falls back to the truncated date's own value. When dayOfWeek is present it wins: the
// result is that weekday within the ISO week of the truncated date, and any year, month and day
// entries are only type-checked. For example, Monday 2024-01-01 with dayOfWeek 3 gives 2024-01-03.
CalendarDate apply_date_overrides(CalendarDate date, const ValueMap& map) {
  if (map.empty()) return date;
  auto ymd = date.ymd();
  int64_t year = override_entry(map, "year", "year must be integer").value_or(ymd.year);
  int64_t month = override_entry(map, "month", "month must be integer").value_or(ymd.month);
  int64_t day = override_entry(map, "day", "day must be integer").value_or(ymd.day);
  if (auto dow = override_entry(map, "dayOfWeek", "dayOfWeek must be integer")) {
    if (*dow < 1 || *dow > 7) fail_invalid("dayOfWeek must be 1-7");
    return checked_date(date.days() - (calendar::iso_weekday(date.days()) - 1) + (*dow - 1));
  }
  std::optional<CalendarDate> out;
  // Ranges are checked before the unsigned casts so that negative values cannot wrap. Day counts
  // that are impossible for a month, such as February 30, are left for from_ymd to reject.
  if (month >= 1 && month <= 12 && day >= 1 && day <= 31)
    out = CalendarDate::from_ymd(year, unsigned(month), unsigned(day));
  if (!out) fail_date(year, month, day);
  return *out;
}

TimeOfDay apply_time_overrides(TimeOfDay t, const ValueMap& map) {
  if (map.empty()) return t;
  // The fields fall back to the truncated time. For 45296 seconds they give hour 12, minute 45296
  // / 60 % 60 = 34 and second 56.
  int64_t hour = override_entry(map, "hour", "hour must be integer").value_or(t.seconds / 3600);
  int64_t minute =
      override_entry(map, "minute", "minute must be integer").value_or(t.seconds / 60 % 60);
  int64_t second = override_entry(map, "second", "second must be integer").value_or(t.seconds % 60);
  // The nanosecond entry is added to the truncated nanoseconds, not put in their place.
  __int128 nanos = t.nanos;
  if (auto add = override_entry(map, "nanosecond", "nanosecond must be integer")) nanos += *add;
  bool fits = nanos >= INT64_MIN && nanos <= INT64_MAX;
  if (!fits || !is_valid_time_fields(hour, minute, second, static_cast<int64_t>(nanos)))
    fail_invalid(
        fmt::format("Invalid time: {}:{}:{}.{}", hour, minute, second, int128_text(nanos)));
  // The uint32_t casts rely on the validation above having bounded every field.
  return TimeOfDay{static_cast<uint32_t>(hour * 3600 + minute * 60 + second),
                   static_cast<uint32_t>(nanos)};
}

// ---------------------------------------------------------------------------------------------
// The truncation routines; `unit` is the text as passed, `word` names the routine in errors.

CalendarDate truncate_date(CalendarDate date, std::string_view unit, const ValueMap& map) {
  auto u = unit_of(unit);
  // Time units are rejected, but "day" passes and leaves the date unchanged before overrides.
  if (!u || !is_date_unit(*u)) fail_unit(unit, "date");
  return apply_date_overrides(truncate_date_to(date, *u), map);
}

TimeOfDay truncate_time(TimeOfDay t, std::string_view unit, const ValueMap& map,
                        std::string_view word) {
  auto u = unit_of(unit);
  // Time units and "day" are accepted, and "day" truncates to midnight. The error names the
  // calling routine through `word`.
  if (!u || (is_date_unit(*u) && *u != Unit::Day)) fail_unit(unit, word);
  return apply_time_overrides(truncate_time_to(t, *u), map);
}

LocalDateTime truncate_local_date_time(const LocalDateTime& dt, std::string_view unit,
                                       const ValueMap& map, std::string_view word) {
  auto u = unit_of(unit);
  if (!u) fail_unit(unit, word);
  // With a date unit the clock restarts at midnight before the time overrides apply. With a time
  // unit the date is kept, but date overrides still apply. In both cases date overrides run first,
  // so date errors are reported before time errors.
  if (is_date_unit(*u)) {
    CalendarDate date = apply_date_overrides(truncate_date_to(dt.date, *u), map);
    return LocalDateTime{date, apply_time_overrides(TimeOfDay{}, map)};
  }
  CalendarDate date = apply_date_overrides(dt.date, map);
  return LocalDateTime{date, apply_time_overrides(truncate_time_to(dt.time, *u), map)};
}

[[noreturn]] void fail_unrepresentable() {
  fail_invalid("Invalid datetime for timezone");
}

DateTimeValue at_offset_or_fail(const LocalDateTime& local, int32_t offset,
                                std::optional<std::string> name = {}) {
  // datetime_at_offset gives nothing when the local date-time at this offset cannot be
  // represented.
  auto v = datetime_at_offset(local, offset, std::move(name));
  if (!v) fail_unrepresentable();
  return std::move(*v);
}

// Places the truncated local date-time in a named zone: a gap fails, a repeated time takes the
// earlier instant unless `keep` (a value on the later side of that repeated hour) names the
// later one.
DateTimeValue place_named(const TimeZone& zone, const LocalDateTime& local, std::string name,
                          std::optional<int32_t> keep = std::nullopt) {
  // Only a gap is an error. A repeated local time is settled inside place_in_zone using `keep`.
  ZonedPlacement p = place_in_zone(zone, local, keep);
  if (p.outcome == ZonedPlacement::Outcome::Gap)
    fail_invalid("Invalid datetime for timezone (DST gap)");
  return at_offset_or_fail(local, p.offset, std::move(name));
}

// `value` is the DateTime being truncated, when it is one: in its own zone it keeps its side of a
// repeated hour.
DateTimeValue resolve_truncation_zone(const LocalDateTime& local, const Value& entry,
                                      const DateTimeValue* value = nullptr) {
  if (!entry.is_string()) fail_invalid("timezone must be a string");
  const std::string& text = entry.as_string();
  // "Z" and signed texts are fixed offsets, and the result carries no zone name. A malformed
  // signed text fails inside parse_zone_spec.
  if (text == "Z" || (!text.empty() && (text[0] == '+' || text[0] == '-')))
    return at_offset_or_fail(local, parse_zone_spec(text).offset);
  const TimeZone* zone = find_time_zone(text);
  if (zone == nullptr) fail_invalid(fmt::format("Unknown timezone: {}", text));
  std::optional<int32_t> keep;
  // `keep` is set only when the entry names the value's own zone. Another zone starts from the
  // earlier instant.
  if (value != nullptr && value->timezone_name && *value->timezone_name == text)
    keep = later_side_offset(*zone, value->local(), value->offset);
  return place_named(*zone, local, text, keep);
}

// The zone step of the date-time routines; without an entry the result is UTC.
DateTimeValue zone_or_utc(const LocalDateTime& local, const ValueMap& map) {
  if (const Value* tz = map_entry(map, "timezone")) return resolve_truncation_zone(local, *tz);
  return at_offset_or_fail(local, 0);
}

DateTimeValue truncate_date_time(const DateTimeValue& v, std::string_view unit,
                                 const ValueMap& map) {
  LocalDateTime local = truncate_local_date_time(v.local(), unit, map, "datetime");
  // An explicit timezone entry takes precedence over the value's own zone and offset.
  if (const Value* tz = map_entry(map, "timezone")) return resolve_truncation_zone(local, *tz, &v);
  // A named zone may have another offset at the truncated time: place it in the zone again.
  if (v.has_timezone_name()) {
    // If the stored name no longer resolves, control falls through, and the old offset is kept
    // together with the name.
    if (const TimeZone* zone = find_time_zone(*v.timezone_name))
      return place_named(*zone, local, *v.timezone_name,
                         later_side_offset(*zone, v.local(), v.offset));
  }
  return at_offset_or_fail(
      local, v.offset,
      v.timezone_name ? std::optional<std::string>(*v.timezone_name) : std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Argument checks shared by the six functions

struct TruncateCall {
  // A view into the unit argument, valid only while the arguments live.
  std::string_view unit;
  // Points at the third argument's map, or at a shared empty map when there is none.
  const ValueMap* map;
  // Points at the second argument, which is known not to be Null.
  const Value* value;
};

struct CallTexts {
  const char* count;
  const char* unit;
  const char* map;
  const char* name;  // for "<name> requires a temporal value, got <TYPE>"
};

// Returns null when the value is Null (the call's result is then Null).
std::optional<TruncateCall> check_call(FunctionArgs args, const CallTexts& texts) {
  // Static, so `map` can point at it after the call returns.
  static const ValueMap kEmpty;
  // The checks run in order: argument count, then the unit's type, then the map's type. A Null
  // value is only tested afterwards, so a Null value with a bad unit still fails.
  if (args.size() < 2 || args.size() > 3) fail_invalid(texts.count);
  if (!args[0].is_string()) fail_invalid(texts.unit);
  const ValueMap* map = &kEmpty;
  if (args.size() == 3) {
    if (!args[2].is_map()) fail_invalid(texts.map);
    map = &args[2].as_map();
  }
  if (args[1].is_null()) return std::nullopt;
  return TruncateCall{args[0].as_string(), map, &args[1]};
}

[[noreturn]] void fail_kind(const CallTexts& texts, const Value& v) {
  fail_invalid(fmt::format("{} requires a temporal value, got {}", texts.name, value_type_name(v)));
}

CallTexts named_texts(const char* count, const char* name) {
  return CallTexts{count, "First argument must be a string unit", "Third argument must be a map",
                   name};
}

}  // namespace

Value date_truncate_function(FunctionArgs args, const FunctionContext&) {
  static const CallTexts texts =
      named_texts("date.truncate() requires 2 or 3 arguments", "date.truncate()");
  auto call = check_call(args, texts);
  if (!call) return Value::null();
  const Value& v = *call->value;
  CalendarDate date;
  // Any time part of the value is dropped. Time and LocalTime values fail through fail_kind.
  if (v.is_date()) {
    date = v.as_date().date;
  } else if (v.is_local_datetime()) {
    date = v.as_local_datetime().datetime.date;
  } else if (v.is_datetime()) {
    date = v.as_datetime().local().date;
  } else {
    fail_kind(texts, v);
  }
  return Value::date(DateValue{truncate_date(date, call->unit, *call->map)});
}

Value time_truncate_function(FunctionArgs args, const FunctionContext& context) {
  static const CallTexts texts =
      named_texts("time.truncate() requires 2 or 3 arguments", "time.truncate()");
  auto call = check_call(args, texts);
  if (!call) return Value::null();
  const Value& v = *call->value;
  TimeOfDay t;
  // Local kinds have no offset and start at UTC (0) unless a timezone entry sets one.
  int32_t offset = 0;
  if (v.is_time()) {
    t = v.as_time().time;
    offset = v.as_time().offset;
  } else if (v.is_local_time()) {
    t = v.as_local_time().time;
  } else if (v.is_local_datetime()) {
    t = v.as_local_datetime().datetime.time;
  } else if (v.is_datetime()) {
    t = v.as_datetime().local().time;
    offset = v.as_datetime().offset;
  } else {
    fail_kind(texts, v);
  }
  // The zone entry is read before the unit; it replaces the offset without moving the clock time.
  // A zone name gives its offset at the value's instant, or at its wall-clock date-time for a
  // LocalDateTime; a bare time of day has no date, so its zone offset is the statement's "now".
  if (const Value* tz = map_entry(*call->map, "timezone")) {
    if (!tz->is_string()) fail_invalid("timezone must be a string");
    ZoneSpec spec = parse_zone_spec(tz->as_string());
    // A fixed offset replaces the old one directly, whatever the value's kind.
    if (spec.zone == nullptr)
      offset = spec.offset;
    else if (v.is_datetime())
      offset = zone_offset_at(*spec.zone, instant_seconds(v.as_datetime()));
    else if (v.is_local_datetime())
      offset = zone_offset_for_local(*spec.zone, v.as_local_datetime().datetime);
    else
      offset = zone_offset_at(*spec.zone, context.clock.now().unix_seconds);
  }
  // The map passed on still holds "timezone", but apply_time_overrides reads only the hour,
  // minute, second and nanosecond keys.
  return Value::time(TimeValue{truncate_time(t, call->unit, *call->map, "time"), offset});
}

Value localtime_truncate_function(FunctionArgs args, const FunctionContext&) {
  static const CallTexts texts =
      named_texts("localtime.truncate() requires 2 or 3 arguments", "localtime.truncate()");
  auto call = check_call(args, texts);
  if (!call) return Value::null();
  const Value& v = *call->value;
  TimeOfDay t;
  // Offsets and zones are dropped, and only the wall-clock time is truncated. Date values fail
  // through fail_kind.
  if (v.is_time()) {
    t = v.as_time().time;
  } else if (v.is_local_time()) {
    t = v.as_local_time().time;
  } else if (v.is_datetime()) {
    t = v.as_datetime().local().time;
  } else if (v.is_local_datetime()) {
    t = v.as_local_datetime().datetime.time;
  } else {
    fail_kind(texts, v);
  }
  return Value::local_time(LocalTimeValue{truncate_time(t, call->unit, *call->map, "localtime")});
}

Value localdatetime_truncate_function(FunctionArgs args, const FunctionContext&) {
  static const CallTexts texts =
      named_texts("localdatetime.truncate() requires 2 or 3 arguments", "localdatetime.truncate()");
  auto call = check_call(args, texts);
  if (!call) return Value::null();
  const Value& v = *call->value;
  LocalDateTime dt;
  if (v.is_date()) {
    // A Date becomes a date-time at midnight. Time and LocalTime values fail.
    dt = LocalDateTime{v.as_date().date, TimeOfDay{}};
  } else if (v.is_datetime()) {
    dt = v.as_datetime().local();
  } else if (v.is_local_datetime()) {
    dt = v.as_local_datetime().datetime;
  } else {
    fail_kind(texts, v);
  }
  return Value::local_datetime(
      LocalDateTimeValue{truncate_local_date_time(dt, call->unit, *call->map, "localdatetime")});
}

Value datetime_truncate_function(FunctionArgs args, const FunctionContext&) {
  static const CallTexts texts =
      named_texts("datetime.truncate() requires 2 or 3 arguments", "datetime.truncate()");
  auto call = check_call(args, texts);
  if (!call) return Value::null();
  const Value& v = *call->value;
  const ValueMap& map = *call->map;
  // A DateTime keeps its zone handling, including the side of a repeated hour.
  if (v.is_datetime()) return Value::datetime(truncate_date_time(v.as_datetime(), call->unit, map));
  CalendarDate date;
  if (v.is_date()) {
    date = v.as_date().date;
  } else if (v.is_local_datetime()) {
    auto u = unit_of(call->unit);
    // Unknown units also take this branch, so their error names "localdatetime". Date units
    // instead fall through to the date path below.
    if (!u || !is_date_unit(*u)) {
      LocalDateTime local = truncate_local_date_time(v.as_local_datetime().datetime, call->unit,
                                                     map, "localdatetime");
      return Value::datetime(zone_or_utc(local, map));
    }
    date = v.as_local_datetime().datetime.date;
  } else {
    fail_kind(texts, v);
  }
  // A Date with a time unit fails here, and the message names "date".
  CalendarDate d = truncate_date(date, call->unit, map);
  // The time starts at midnight, and then the map's time fields apply.
  LocalDateTime local{d, apply_time_overrides(TimeOfDay{}, map)};
  return Value::datetime(zone_or_utc(local, map));
}

Value truncate_function(FunctionArgs args, const FunctionContext&) {
  static const CallTexts texts{
      "truncate() requires 2 or 3 arguments: unit, temporal value, and optional map",
      "truncate() first argument must be a string unit", "truncate() third argument must be a map",
      "truncate()"};
  auto call = check_call(args, texts);
  if (!call) return Value::null();
  const Value& v = *call->value;
  const ValueMap& map = *call->map;
  // The result has the same kind as the input. Unlike time.truncate(), a Time keeps its own offset
  // and never reads a timezone entry.
  switch (v.kind()) {
    case ValueKind::Date:
      return Value::date(DateValue{truncate_date(v.as_date().date, call->unit, map)});
    case ValueKind::Time:
      return Value::time(
          TimeValue{truncate_time(v.as_time().time, call->unit, map, "time"), v.as_time().offset});
    case ValueKind::LocalTime:
      return Value::local_time(
          LocalTimeValue{truncate_time(v.as_local_time().time, call->unit, map, "localtime")});
    case ValueKind::DateTime:
      return Value::datetime(truncate_date_time(v.as_datetime(), call->unit, map));
    case ValueKind::LocalDateTime:
      return Value::local_datetime(LocalDateTimeValue{truncate_local_date_time(
          v.as_local_datetime().datetime, call->unit, map, "localdatetime")});
    default:
      fail_kind(texts, v);
  }
}

}  // namespace zub::temporal
