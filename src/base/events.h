// Structured events: spans and events with a target, a level, a message and named fields.
//
// Nothing is recorded unless a sink is installed (the module installs none); with no sink an event
// costs one branch and its fields are never formed. Tests install a CapturingSink.
//
//   events::Span span("execute_with_params", {{"query_length", n}, {"param_count", k}});
//   events::debug("Parsing query");
//   events::emit(events::Level::Warning, "statement failed; rolling back prior mutations",
//                [&] { return events::Fields{{"statement", i}, {"total", n}, {"error", text}}; });
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zub::events {

enum class Level : uint8_t { Trace, Debug, Info, Warning, Error };

// "TRACE", "DEBUG", "INFO", "WARN", "ERROR".
const char* level_name(Level level);

struct Field {
  std::string name;
  std::variant<uint64_t, std::string> value;

  Field(std::string n, uint64_t v) : name(std::move(n)), value(v) {}
  Field(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
};
using Fields = std::vector<Field>;

// Every span and event of the engine lies under this target.
inline constexpr std::string_view kTarget = "zub";

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void span_enter(std::string_view name, Level level, const Fields& fields) = 0;
  virtual void span_exit(std::string_view name) = 0;
  // `fields` do not include the message, which every event carries first.
  virtual void event(Level level, std::string_view target, std::string_view message,
                     const Fields& fields) = 0;
};

namespace detail {
// The calling thread's sink. Read inline: every query asks several times, and nearly always
// finds none.
inline constinit thread_local Sink* installed_sink = nullptr;
void send_debug(Sink* sink, std::string_view message);
}  // namespace detail

// Installs the sink of this thread (null for none); returns the one it replaces.
Sink* install_sink(Sink* sink);
inline Sink* current_sink() { return detail::installed_sink; }

template <class MakeFields>
inline void emit(Level level, std::string_view message, MakeFields&& make_fields) {
  if (Sink* sink = current_sink()) sink->event(level, kTarget, message, make_fields());
}
inline void debug(std::string_view message) {
  if (Sink* sink = current_sink()) [[unlikely]]
    detail::send_debug(sink, message);
}

// A debug-level span, entered for the lifetime of the object.
class Span {
 public:
  template <class MakeFields>
  Span(std::string_view name, MakeFields&& make_fields) : sink_(current_sink()), name_(name) {
    if (sink_ != nullptr) sink_->span_enter(name_, Level::Debug, make_fields());
  }
  ~Span() {
    if (sink_ != nullptr) sink_->span_exit(name_);
  }
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;

 private:
  Sink* sink_;
  std::string_view name_;
};

// Records everything, for tests.
class CapturingSink : public Sink {
 public:
  struct Record {
    enum class Kind : uint8_t { SpanEnter, SpanExit, Event } kind;
    Level level;
    std::string target;
    std::string text;  // the span name or the event message
    Fields fields;
  };

  void span_enter(std::string_view name, Level level, const Fields& fields) override;
  void span_exit(std::string_view name) override;
  void event(Level level, std::string_view target, std::string_view message,
             const Fields& fields) override;

  const std::vector<Record>& records() const { return records_; }
  // The messages of the events, in order.
  std::vector<std::string> messages() const;
  void clear() { records_.clear(); }

 private:
  std::vector<Record> records_;
};

// Installs a sink for the lifetime of the object and puts the earlier one back afterwards.
class ScopedSink {
 public:
  explicit ScopedSink(Sink* sink) : previous_(install_sink(sink)) {}
  ~ScopedSink() { install_sink(previous_); }
  ScopedSink(const ScopedSink&) = delete;
  ScopedSink& operator=(const ScopedSink&) = delete;

 private:
  Sink* previous_;
};

}  // namespace zub::events
