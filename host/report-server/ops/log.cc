/*
 * Formats log events as logfmt-style text lines or JSON object lines and writes them through one
 * process-wide spdlog logger on stderr, with each line stamped in UTC. StartLog builds the logger
 * once and publishes it through an atomic pointer; LogEvent drops events until then.
 * FormatLogFields builds a line's fields without the time, which the logger's pattern prepends.
 */
#include "host/report-server/ops/log.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "host/report-server/json_dump.h"

namespace reportserver {

namespace {

struct ProcessLog {
  LogFormat format = LogFormat::kText;
  std::shared_ptr<spdlog::logger> logger;
};

// Stays null until StartLog has fully configured the logger, so any thread that reads it non-null
// gets a ready logger.
std::atomic<ProcessLog*> process_log{nullptr};

// logfmt: a bare value when it is a plain word, else quoted with \" \\ \n escaped.
std::string TextValue(const std::string& value) {
  // An empty value is never plain, so it is written as "" rather than vanishing from the line.
  bool plain = !value.empty();
  for (unsigned char c : value) {
    // Spaces, control bytes, quotes, = and backslash force quoting; bytes of 0x80 and above stay
    // plain, so UTF-8 words remain bare.
    if (c <= ' ' || c == '"' || c == '=' || c == '\\' || c == 0x7f) plain = false;
  }
  if (plain) return value;
  std::string quoted = "\"";
  for (char c : value) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      default: quoted += c;
    }
  }
  return quoted + "\"";
}

std::string NumberText(double value) {
  char text[32];
  // Three decimals in both formats, e.g. 1.5 becomes 1.500 and 0.0004 becomes 0.000.
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

std::string TextOf(const LogValue& value) {
  if (auto text = std::get_if<std::string>(&value)) return TextValue(*text);
  if (auto whole = std::get_if<long long>(&value)) return std::to_string(*whole);
  return NumberText(std::get<double>(value));
}

nlohmann::json JsonOf(const LogValue& value) {
  if (auto text = std::get_if<std::string>(&value)) return *text;
  if (auto whole = std::get_if<long long>(&value)) return *whole;
  // Parsing the formatted text yields a JSON number with the same three-decimal rounding as the
  // text format.
  return nlohmann::json::parse(NumberText(std::get<double>(value)));
}

}  // namespace

std::optional<LogFormat> ParseLogFormat(const std::string& word) {
  if (word == "text") return LogFormat::kText;
  if (word == "json") return LogFormat::kJson;
  return std::nullopt;
}

std::string FormatLogFields(LogFormat format, const std::string& event, const LogFields& fields) {
  if (format == LogFormat::kText) {
    std::string line = "event=" + TextValue(event);
    for (const auto& [key, value] : fields) line += " " + key + "=" + TextOf(value);
    return line;
  }
  nlohmann::ordered_json object;
  object["event"] = event;
  for (const auto& [key, value] : fields) object[key] = JsonOf(value);
  const std::string text = DumpOrderedJson(object);
  // Drops the first and last characters, the object's braces, because the JSON pattern supplies
  // them around the time field and these fields.
  return text.substr(1, text.size() - 2);
}

void StartLog(LogFormat format) {
  static std::once_flag once;
  // Only the first call takes effect; a later StartLog with another format is ignored.
  std::call_once(once, [format] {
    auto log = new ProcessLog{format, spdlog::stderr_logger_mt("report-server")};
    // The time in UTC with its offset, then the fields as the format wants them.
    log->logger->set_pattern(format == LogFormat::kText ? "time=%Y-%m-%dT%H:%M:%S.%eZ %v"
                                                        : "{\"time\":\"%Y-%m-%dT%H:%M:%S.%eZ\",%v}",
                             spdlog::pattern_time_type::utc);
    // Flushing at trace level writes out every message at once, since each event is logged at
    // info.
    log->logger->flush_on(spdlog::level::trace);
    process_log = log;
  });
}

bool LogStarted() { return process_log != nullptr; }

void LogEvent(const std::string& event, const LogFields& fields) {
  ProcessLog* log = process_log;
  if (!log) return;
  log->logger->info("{}", FormatLogFields(log->format, event, fields));
}

}  // namespace reportserver
