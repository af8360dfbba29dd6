// The process's log: one line per event on standard error, as logfmt
// ("text", the default) or as JSON lines ("json"), so that journald and any
// log collector read it. Lines are written through spdlog, whole, from any
// thread. Callers pass only what may be read by whoever reads the log: never
// a password, session id, key or cookie.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace reportserver {

enum class LogFormat { kText, kJson };

// "text" or "json"; nothing for any other word.
std::optional<LogFormat> ParseLogFormat(const std::string& word);

// A field's value: a text or a number.
using LogValue = std::variant<std::string, long long, double>;
using LogFields = std::vector<std::pair<std::string, LogValue>>;

// Starts the log in `format`. Until it is called (as in unit tests),
// LogEvent writes nothing.
void StartLog(LogFormat format);

// Whether StartLog has been called.
bool LogStarted();

// Writes one line: the time, `event`, then `fields` in their order.
void LogEvent(const std::string& event, const LogFields& fields);

// The line's text after the time, as LogEvent writes it: `event=… k=v …`
// (values quoted when they hold a space, a quote or an equals sign), or
// the members of a JSON object without its braces.
std::string FormatLogFields(LogFormat format, const std::string& event, const LogFields& fields);

}  // namespace reportserver
