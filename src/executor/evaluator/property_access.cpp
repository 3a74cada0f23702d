// x.key: map entries, node and relationship properties, and the components of temporal values.
#include <fmt/format.h>

#include <string_view>

#include "executor/evaluator/operators.h"
#include "executor/functions/temporal/iso_calendar.h"
#include "graph/storage/graph_backend.h"
#include "result/checked_math.h"
#include "result/error.h"

namespace zub::eval {
namespace {

using calendar::YearMonthDay;

// Integer components are computed into `out`; false when the kind has no component of that name.
bool calendar_component(const CalendarDate& date, std::string_view key, int64_t& out) {
  const YearMonthDay ymd = date.ymd();
  // Quarters are numbered from 1: month 7 gives (6 / 3) + 1 = 3.
  const int64_t quarter = (int64_t(ymd.month) - 1) / 3 + 1;
  if (key == "year") {
    out = ymd.year;
  } else if (key == "quarter") {
    out = quarter;
  } else if (key == "month") {
    out = ymd.month;
  } else if (key == "week") {
    out = temporal::iso_week_of(date.days()).week;
  } else if (key == "weekYear") {
    out = temporal::iso_week_of(date.days()).year;
  } else if (key == "weekDay") {
    out = calendar::iso_weekday(date.days());
  } else if (key == "day") {
    out = ymd.day;
  } else if (key == "ordinalDay") {
    out = calendar::day_of_year(ymd);
  } else if (key == "dayOfQuarter") {
    // The quarter starts in month (quarter - 1) * 3 + 1. For Aug 15 that is Jul 1, 45 days
    // earlier, so dayOfQuarter is 46.
    auto start = CalendarDate::from_ymd(ymd.year, unsigned((quarter - 1) * 3 + 1), 1);
    if (!start) throw Error::Internal("Invalid quarter start date");
    out = date.days() - start->days() + 1;
  } else {
    return false;
  }
  return true;
}

bool time_component(const TimeOfDay& time, std::string_view key, int64_t& out) {
  // `seconds` counts from midnight. 45296 gives hour 12, minute 754 % 60 = 34 and second 56.
  if (key == "hour") {
    out = time.seconds / 3600;
  } else if (key == "minute") {
    out = time.seconds / 60 % 60;
  } else if (key == "second") {
    out = time.seconds % 60;
  } else if (key == "millisecond") {
    // All three sub-second names truncate the same nanos field: 123456789 gives 123 ms, 123456 µs
    // and 123456789 ns.
    out = time.nanos / 1000000;
  } else if (key == "microsecond") {
    out = time.nanos / 1000;
  } else if (key == "nanosecond") {
    out = time.nanos;
  } else {
    return false;
  }
  return true;
}

// "offset", "timezone" (Strings) and "offsetMinutes", "offsetSeconds".
bool offset_component(int32_t offset, std::string_view key, Value& out) {
  // For a Time, "timezone" gives the same offset text as "offset". DateTime looks up "timezone"
  // before this helper is reached.
  if (key == "offset" || key == "timezone") {
    out = Value::string(offset_text(offset));
  } else if (key == "offsetMinutes") {
    // The division truncates toward zero, so -5430 seconds gives -90 minutes.
    out = Value::integer(offset / 60);
  } else if (key == "offsetSeconds") {
    out = Value::integer(offset);
  } else {
    return false;
  }
  return true;
}

bool duration_component(const DurationValue& d, std::string_view key, int64_t& out) {
  // Each name reads only one field. Days never turn into hours, and months never turn into days.
  // With C++ truncation, months = 14 gives years 1, monthsOfYear 2, quarters 4, quartersOfYear 0
  // and monthsOfQuarter 2, while -14 gives years -1 and monthsOfYear -2.
  const int64_t m = d.months, days = d.days, s = d.seconds, n = d.nanos;
  if (key == "years") {
    out = m / 12;
  } else if (key == "months") {
    out = m;
  } else if (key == "monthsOfYear") {
    out = m % 12;
  } else if (key == "quarters") {
    out = m / 3;
  } else if (key == "quartersOfYear") {
    out = m % 12 / 3;
  } else if (key == "monthsOfQuarter") {
    out = m % 3;
  } else if (key == "weeks") {
    out = days / 7;
  } else if (key == "days") {
    out = days;
  } else if (key == "daysOfWeek") {
    out = days % 7;
  } else if (key == "hours") {
    out = s / 3600;
  } else if (key == "minutes") {
    out = s / 60;
  } else if (key == "minutesOfHour") {
    out = s % 3600 / 60;
  } else if (key == "seconds") {
    out = s;
  } else if (key == "secondsOfMinute") {
    out = s % 60;
  } else if (key == "milliseconds") {
    // These totals use the checked helpers, so a duration too long for a 64-bit count of smaller
    // units raises an error instead of wrapping.
    out = checked::add(checked::mul(s, 1000), n / 1000000);
  } else if (key == "microseconds") {
    out = checked::add(checked::mul(s, 1000000), n / 1000);
  } else if (key == "nanoseconds") {
    out = checked::add(checked::mul(s, 1000000000), n);
  } else if (key == "millisecondsOfSecond") {
    out = n / 1000000;
  } else if (key == "microsecondsOfSecond") {
    out = n / 1000;
  } else if (key == "nanosecondsOfSecond") {
    out = n;
  } else {
    return false;
  }
  return true;
}

// Declared noreturn, so the switch cases below need no break or return after calling it.
[[noreturn]] void fail_component(const char* kind, const std::string& key) {
  throw Error::PropertyNotFound(fmt::format("{} has no property '{}'", kind, key));
}

// The component of a temporal value (Date, Time, LocalTime, LocalDateTime, DateTime, Duration).
Value temporal_component(const Value& target, const std::string& key) {
  // `n` takes integer components and `text` takes String ones. Every kind reuses the same two.
  int64_t n = 0;
  Value text;
  switch (target.kind()) {
    case ValueKind::Date:
      if (calendar_component(target.as_date().date, key, n)) return Value::integer(n);
      fail_component("Date", key);
    case ValueKind::LocalTime:
      if (time_component(target.as_local_time().time, key, n)) return Value::integer(n);
      fail_component("LocalTime", key);
    case ValueKind::Time: {
      const TimeValue& t = target.as_time();
      if (time_component(t.time, key, n)) return Value::integer(n);
      if (offset_component(t.offset, key, text)) return text;
      fail_component("Time", key);
    }
    case ValueKind::LocalDateTime: {
      const LocalDateTime& dt = target.as_local_datetime().datetime;
      // The calendar names and the clock names do not overlap, so trying the calendar first never
      // hides a time component.
      if (calendar_component(dt.date, key, n) || time_component(dt.time, key, n)) {
        return Value::integer(n);
      }
      fail_component("LocalDateTime", key);
    }
    case ValueKind::DateTime: {
      const DateTimeValue& dt = target.as_datetime();
      const LocalDateTime local = dt.local();
      if (calendar_component(local.date, key, n) || time_component(local.time, key, n)) {
        return Value::integer(n);
      }
      // Checked before offset_component, so a DateTime reports its own zone text for "timezone"
      // rather than the offset text a Time gives.
      if (key == "timezone") return Value::string(dt.timezone_text());
      if (offset_component(dt.offset, key, text)) return text;
      // Built from the stored `datetime` fields rather than `local()`. Days 1 and seconds 60 give
      // 86460, and epochMillis then adds nanos / 1,000,000.
      const int64_t epoch_seconds =
          dt.datetime.date.days() * calendar::kSecondsPerDay + dt.datetime.time.seconds;
      if (key == "epochSeconds") return Value::integer(epoch_seconds);
      if (key == "epochMillis") {
        return Value::integer(epoch_seconds * 1000 + dt.datetime.time.nanos / 1000000);
      }
      fail_component("DateTime", key);
    }
    case ValueKind::Duration:
      if (duration_component(target.as_duration(), key, n)) return Value::integer(n);
      fail_component("Duration", key);
    // property_of sends only the six kinds above here, so this case is reached only through other
    // callers.
    default:
      throw Error::Internal("not a temporal value");
  }
}

}  // namespace

const Value& property_of(const Value& target, const std::string& key, QueryContext& context,
                         Value& scratch) {
  switch (target.kind()) {
    case ValueKind::Null:
      return null_value();
    case ValueKind::Map: {
      const Value* found = target.as_map().find(key);
      return found != nullptr ? *found : null_value();
    }
    case ValueKind::Node: {
      // The handle is not read here, so the node is held only by id. The property is converted out
      // of the stored record into `scratch`, and the returned reference lasts only as long as
      // `scratch`.
      if (!target.node_handle().read()) {
        // Held by id: the stored record is the value's.
        const uint64_t id = target.node_id();
        const GraphNode* stored = context.graph.get_node(id);
        if (stored == nullptr) throw Error::NodeNotFound(id);
        const PropertyValue* found = stored->properties.find(key);
        if (found == nullptr) return null_value();
        assign_from_property(scratch, *found);
        return scratch;
      }
      const NodeValue& node = target.as_node();
      // The property comes from the value's own copy; the store only confirms the node exists.
      if (context.graph.get_node(node.id) == nullptr) throw Error::NodeNotFound(node.id);
      // This reference is lent from `target` itself, so it is valid only while the caller keeps
      // `target` alive.
      const Value* found = node.properties.find(key);
      return found != nullptr ? *found : null_value();
    }
    case ValueKind::Relationship: {
      // This mirrors the node case: without a readable handle the relationship is fetched from the
      // store by id, and its property is copied into `scratch`.
      if (!target.relationship_handle().read()) {
        const uint64_t id = target.relationship_id();
        const std::optional<RelationshipView> stored = context.graph.get_relationship(id);
        if (!stored) throw Error::RelationshipNotFound(id);
        const PropertyValue* found = stored->edge->properties.find(key);
        if (found == nullptr) return null_value();
        assign_from_property(scratch, *found);
        return scratch;
      }
      const RelationshipValue& rel = target.as_relationship();
      if (!context.graph.get_relationship(rel.id)) throw Error::RelationshipNotFound(rel.id);
      const Value* found = rel.properties.find(key);
      return found != nullptr ? *found : null_value();
    }
    // A temporal component is always computed, never lent, so this case always returns `scratch`.
    case ValueKind::Date:
    case ValueKind::Time:
    case ValueKind::LocalTime:
    case ValueKind::DateTime:
    case ValueKind::LocalDateTime:
    case ValueKind::Duration: {
      Value out = temporal_component(target, key);  // before `scratch`, which may hold the target
      scratch = std::move(out);
      return scratch;
    }
    default:
      // Every other kind is rejected, such as an Integer or a List. Null has already returned Null
      // above.
      throw Error::Type(
          fmt::format("Cannot access property '{}' on type {}", key, value_type_name(target)));
  }
}

}  // namespace zub::eval
