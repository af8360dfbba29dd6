// The names the portal answers for. A request's Host header must name the
// address the server listens on (on loopback: localhost, 127.0.0.1 or [::1])
// or one of the --public-name names; anything else is refused before the
// request goes further, so a page of another site whose name resolves to
// this machine (DNS rebinding) cannot reach it.
#pragma once

#include <string>
#include <vector>

namespace reportserver::auth {

class HostCheck {
 public:
  // `listen_host` as given to --listen (brackets removed), `port` the port
  // bound; `public_names` each "name" (any port) or "name:port".
  HostCheck(const std::string& listen_host, int port, const std::vector<std::string>& public_names);

  // `local_addr` is the address the connection came in on: when the server
  // listens on every address (0.0.0.0, ::), a Host naming that address
  // itself (an IP literal, which no other site can make a browser send for
  // its own pages) is allowed, and the loopback names on a loopback
  // connection.
  bool Allows(const std::string& host_header, const std::string& local_addr = "") const;

 private:
  struct Name {
    std::string host;  // lower case; an IPv6 address within brackets
    std::string port;  // empty: any
  };
  std::vector<Name> names_;
  bool every_address_ = false;
  std::string port_;
};

// Whether `host` (no brackets) is a loopback address or "localhost".
bool IsLoopbackHost(const std::string& host);

}  // namespace reportserver::auth
