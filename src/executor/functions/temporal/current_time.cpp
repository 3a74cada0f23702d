/*
 * Builds the fifteen current-time variants and the two epoch constructors. A macro stamps out each
 * variant from the shared variant template. The template checks the arguments and then calls the
 * matching base constructor with none, so each variant returns whatever that constructor yields
 * for "now". register_current_time_variants binds every variant to its dotted name. The epoch
 * constructors check their integer arguments and pass seconds and nanoseconds to from_epoch, which
 * splits them into a calendar day and a second of day at offset 0.
 */
#include "executor/functions/temporal/current_time.h"

#include <fmt/format.h>

#include "executor/functions/temporal/constructors.h"
#include "executor/functions/temporal/temporal_support.h"

namespace zub::temporal {
namespace {

// One variant: no argument gives the base constructor's "now"; a single Null gives Null.
template <BuiltinFunction Base, const char* Name>
Value variant(FunctionArgs args, const FunctionContext& context) {
  // A lone Null is tested before the count check, so date.statement(null) yields Null rather than
  // the no-arguments error.
  if (args.size() == 1 && args[0].is_null()) return Value::null();
  if (!args.empty()) fail_invalid(fmt::format("{}() takes no arguments", Name));
  // args is empty at this point, so Base takes its no-argument path.
  return Base(args, context);
}

// The name is a constexpr char array with internal linkage, so its address can be the Name
// template argument. For date and transaction this yields k_date_transaction = "date.transaction"
// and a function named date_transaction.
#define ZUB_TEMPORAL_VARIANT(base, kind, name)                             \
  constexpr char k_##kind##_##name[] = #base "." #name;                    \
  Value kind##_##name(FunctionArgs args, const FunctionContext& context) { \
    return variant<base##_function, k_##kind##_##name>(args, context);     \
  }

// Expands to the three clock variants of one base constructor; base also serves as the kind prefix
// of every generated name.
#define ZUB_TEMPORAL_VARIANTS(base)             \
  ZUB_TEMPORAL_VARIANT(base, base, transaction) \
  ZUB_TEMPORAL_VARIANT(base, base, statement)   \
  ZUB_TEMPORAL_VARIANT(base, base, realtime)

ZUB_TEMPORAL_VARIANTS(date)
ZUB_TEMPORAL_VARIANTS(time)
ZUB_TEMPORAL_VARIANTS(localtime)
ZUB_TEMPORAL_VARIANTS(datetime)
ZUB_TEMPORAL_VARIANTS(localdatetime)

#undef ZUB_TEMPORAL_VARIANTS
#undef ZUB_TEMPORAL_VARIANT

// The instant `seconds` + `nanos` after the epoch, at offset 0; absent when the date leaves the
// standard range or the nanoseconds are no valid fraction (a leap second only at second 59).
std::optional<DateTimeValue> from_epoch(int64_t seconds, int64_t nanos) {
  // floor_div and floor_mod keep second_of_day in 0..86399 even for negative input: seconds = -1
  // gives day -1 and second 86399.
  int64_t days = calendar::floor_div(seconds, calendar::kSecondsPerDay);
  int64_t second_of_day = calendar::floor_mod(seconds, calendar::kSecondsPerDay);
  // Only the second within the minute and the nanoseconds are checked, with hours and minutes
  // passed as 0, because floor_mod already bounds second_of_day to one day.
  if (!is_valid_time_fields(0, 0, second_of_day % 60, nanos)) return std::nullopt;
  auto date = CalendarDate::from_days(days);
  if (!date) return std::nullopt;
  return DateTimeValue::make(LocalDateTime{*date, TimeOfDay{static_cast<uint32_t>(second_of_day),
                                                            static_cast<uint32_t>(nanos)}},
                             0);
}

}  // namespace

void register_current_time_variants(FunctionRegistry& r) {
  r.add("date.transaction", date_transaction);
  r.add("date.statement", date_statement);
  r.add("date.realtime", date_realtime);
  r.add("time.transaction", time_transaction);
  r.add("time.statement", time_statement);
  r.add("time.realtime", time_realtime);
  r.add("localtime.transaction", localtime_transaction);
  r.add("localtime.statement", localtime_statement);
  r.add("localtime.realtime", localtime_realtime);
  r.add("datetime.transaction", datetime_transaction);
  r.add("datetime.statement", datetime_statement);
  r.add("datetime.realtime", datetime_realtime);
  r.add("localdatetime.transaction", localdatetime_transaction);
  r.add("localdatetime.statement", localdatetime_statement);
  r.add("localdatetime.realtime", localdatetime_realtime);
}

Value datetime_fromepoch_function(FunctionArgs args, const FunctionContext&) {
  require_count(args, 1, 2,
                "datetime.fromepoch() requires 1 or 2 arguments (seconds, [nanoseconds])");
  // A Null seconds argument returns Null before the nanoseconds are examined; a Null nanoseconds
  // argument also gives Null.
  if (args[0].is_null()) return Value::null();
  if (!args[0].is_int()) fail_invalid("datetime.fromepoch() requires an integer for seconds");
  int64_t nanos = 0;
  if (args.size() == 2) {
    if (args[1].is_null()) return Value::null();
    if (!args[1].is_int()) fail_invalid("datetime.fromepoch() requires an integer for nanoseconds");
    nanos = args[1].as_int();
  }
  auto v = from_epoch(args[0].as_int(), nanos);
  // An out-of-range date and invalid nanoseconds both end in this message, which names only the
  // seconds.
  if (!v) fail_invalid(fmt::format("Invalid epoch seconds: {}", args[0].as_int()));
  return Value::datetime(std::move(*v));
}

Value datetime_fromepochmillis_function(FunctionArgs args, const FunctionContext&) {
  require_count(args, 1, 1,
                "datetime.fromepochmillis() requires exactly 1 argument (milliseconds)");
  if (args[0].is_null()) return Value::null();
  if (!args[0].is_int()) fail_invalid("datetime.fromepochmillis() requires an integer");
  int64_t millis = args[0].as_int();
  // Division truncates toward zero and the remainder becomes nanoseconds: 1500 ms gives 1 second
  // and 500,000,000 ns.
  int64_t seconds = millis / 1000;
  int64_t nanos = (millis - seconds * 1000) * 1'000'000;
  std::optional<DateTimeValue> v;
  // from_epoch runs only when the nanoseconds are non-negative; otherwise v stays empty and the
  // check below fails.
  if (nanos >= 0) v = from_epoch(seconds, nanos);
  if (!v) fail_invalid(fmt::format("Invalid epoch milliseconds: {}", millis));
  return Value::datetime(std::move(*v));
}

}  // namespace zub::temporal
