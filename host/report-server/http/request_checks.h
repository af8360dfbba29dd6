// What every request must be before any route reads it: its path and query
// valid UTF-8 once decoded, and the id a path names (a run, schedule, key or
// favourite) no longer than the store's ids. Anything else is the caller's
// mistake (400), found before it can reach the store or a database as text
// they would refuse.
#pragma once

#include <httplib.h>

#include <optional>
#include <string>

namespace reportserver {

// The longest id the portal gives (runs, schedules, keys, favourites).
constexpr size_t kMostIdLength = 32;

// Why the request is refused, in Portuguese, or nothing when it may go on.
std::optional<std::string> MalformedRequest(const httplib::Request& req);

// Why a form body's fields (already decoded into the request's parameters)
// are refused, or nothing.
std::optional<std::string> MalformedFields(const httplib::Request& req);

}  // namespace reportserver
