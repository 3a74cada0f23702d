/*
 * Binds each temporal built-in name to its implementation in the function registry. Several names
 * share one function, and the generic truncate sits beside per-type truncations such as
 * date.truncate; all names are written in lowercase, namespaced ones included.
 */
#include "executor/functions/temporal/temporal_functions.h"

#include "executor/functions/temporal/constructors.h"
#include "executor/functions/temporal/current_time.h"
#include "executor/functions/temporal/durations.h"
#include "executor/functions/temporal/truncation.h"

namespace zub {

void register_temporal_functions(FunctionRegistry& r) {
  using namespace temporal;
  r.add("date", date_function);
  r.add("time", time_function);
  r.add("localtime", localtime_function);
  r.add("datetime", datetime_function);
  r.add("localdatetime", localdatetime_function);
  r.add("duration", duration_function);
  r.add("truncate", truncate_function);
  // The short measure names call the same functions as the namespaced ones.
  r.add("inseconds", duration_in_seconds_function);
  r.add("inmonths", duration_in_months_function);
  r.add("indays", duration_in_days_function);
  r.add("date.truncate", date_truncate_function);
  r.add("datetime.truncate", datetime_truncate_function);
  r.add("localdatetime.truncate", localdatetime_truncate_function);
  r.add("time.truncate", time_truncate_function);
  r.add("localtime.truncate", localtime_truncate_function);
  r.add("duration.inseconds", duration_in_seconds_function);
  r.add("duration.inmonths", duration_in_months_function);
  r.add("duration.indays", duration_in_days_function);
  r.add("duration.between", duration_between_function);
  // The current-time variants are added by a helper from current_time, so their names are not
  // listed here.
  register_current_time_variants(r);
  // The epoch constructors are registered only under their namespaced names.
  r.add("datetime.fromepoch", datetime_fromepoch_function);
  r.add("datetime.fromepochmillis", datetime_fromepochmillis_function);
}

}  // namespace zub
