// What `report-server` (the server itself, not its commands) is told on its
// command line or in its configuration file: the databases, where it
// listens, how runs go, mail and schedules, and how it is operated. Read by
// CLI11 into ServerFlags; checked by the functions below before the server
// starts, each raising SetUpError with the option's name.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <utility>
#include <vector>

#include "host/report-server/runs/deliverer.h"
#include "host/report-server/scheduler/zone_time.h"
#include "host/report-server/service/operation_flags.h"

namespace reportserver {

struct ServerFlags {
  std::string database;
  std::string credentials;
  std::string listen = "127.0.0.1:8080";
  std::string plugin_dir;
  int jobs = 2;
  int time_limit = 600;
  int keep_days = 30;
  std::string keep_size = "2G";
  std::string store;
  std::vector<std::string> public_names;
  bool secure_cookie = false;
  bool allow_free_sql = false;
  std::string time_zone = scheduler::kDefaultZone;
  std::string smtp;
  std::string smtp_credentials;
  std::string mail_from;
  std::string public_url;
  double attach_limit_mib = 10;
  std::string retry_delays = "60,300";
  double catch_up_hours = 6;
  std::string data_dir;
  OperationFlags operation;
};

// Declares the server's options on `app`, each filling `flags`.
void AddServerFlags(CLI::App& app, ServerFlags& flags);

// "ADDR:PORT" (ADDR may be "[v6]") as the address and the port.
std::pair<std::string, int> ParseListen(const std::string& listen);

// The mail and schedule options, checked as a whole.
DeliveryOptions DeliveryOptionsOf(const ServerFlags& flags);

}  // namespace reportserver
