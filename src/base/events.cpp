/*
 * Implements the out-of-line parts of the event layer: level names, swapping the calling thread's
 * sink, and a capturing sink that appends one Record per span enter, span exit or event, in call
 * order. send_debug sends a debug message with no fields under kTarget.
 */
#include "base/events.h"

namespace zub::events {
namespace detail {
void send_debug(Sink* sink, std::string_view message) {
  sink->event(Level::Debug, kTarget, message, Fields{});
}
}  // namespace detail

const char* level_name(Level level) {
  switch (level) {
    case Level::Trace:
      return "TRACE";
    case Level::Debug:
      return "DEBUG";
    case Level::Info:
      return "INFO";
    case Level::Warning:
      return "WARN";
    case Level::Error:
      return "ERROR";
  }
  // Reached only for a value outside the enumerators, which gets an empty name.
  return "";
}

// Swaps only this thread's pointer; ScopedSink puts the returned sink back.
Sink* install_sink(Sink* sink) {
  Sink* previous = detail::installed_sink;
  detail::installed_sink = sink;
  return previous;
}

void CapturingSink::span_enter(std::string_view name, Level level, const Fields& fields) {
  // Spans get no target from the interface, so kTarget is recorded.
  records_.push_back(Record{Record::Kind::SpanEnter, level, std::string(kTarget), std::string(name), fields});
}

void CapturingSink::span_exit(std::string_view name) {
  // span_exit receives neither level nor fields; Debug matches the level every Span enters with.
  records_.push_back(Record{Record::Kind::SpanExit, Level::Debug, std::string(kTarget), std::string(name), {}});
}

void CapturingSink::event(Level level, std::string_view target, std::string_view message,
                          const Fields& fields) {
  records_.push_back(Record{Record::Kind::Event, level, std::string(target), std::string(message), fields});
}

// Span records are skipped, so only event messages appear, in recorded order.
std::vector<std::string> CapturingSink::messages() const {
  std::vector<std::string> out;
  for (const Record& r : records_) {
    if (r.kind == Record::Kind::Event) out.push_back(r.text);
  }
  return out;
}

}  // namespace zub::events
