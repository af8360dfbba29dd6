// What the portal knows of the request its thread serves: its id (sent back
// in X-Request-Id and written with every audit row the request makes), when
// it began, the client's address and who it acts as. httplib serves a
// request, its answer and its log line on one thread, so the context is
// that thread's; on any other thread (runs, deliveries) it is empty.
#pragma once

#include <chrono>
#include <string>

namespace reportserver {

struct RequestContext {
  std::string id;
  std::chrono::steady_clock::time_point start;
  std::string client;
  std::string user;
  std::string role;  // the caller's role's name, once known
};

RequestContext& CurrentRequest();

}  // namespace reportserver
