#include "host/report-server/auth/host_check.h"

#include <arpa/inet.h>

#include <algorithm>

namespace reportserver::auth {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// "name", "name:port", "[v6]" or "[v6]:port" into host and port.
std::pair<std::string, std::string> Split(const std::string& text) {
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos) return {text, ""};
    const std::string rest = text.substr(close + 1);
    return {text.substr(0, close + 1), rest.size() > 1 && rest[0] == ':' ? rest.substr(1) : ""};
  }
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return {text, ""};
  return {text.substr(0, colon), text.substr(colon + 1)};
}

bool IsV6(const std::string& host) { return host.find(':') != std::string::npos; }

}  // namespace

bool IsLoopbackHost(const std::string& host) {
  if (Lower(host) == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

HostCheck::HostCheck(const std::string& listen_host, int port,
                     const std::vector<std::string>& public_names) {
  const std::string bound = std::to_string(port);
  if (IsLoopbackHost(listen_host)) {
    for (const char* name : {"localhost", "127.0.0.1", "[::1]"}) names_.push_back({name, bound});
  }
  // The listen address itself, unless it is every address (0.0.0.0, ::),
  // which names no one.
  const std::string listen = Lower(listen_host);
  if (listen != "0.0.0.0" && listen != "::") {
    names_.push_back({IsV6(listen) ? "[" + listen + "]" : listen, bound});
  }
  for (const std::string& name : public_names) {
    auto [host, name_port] = Split(Lower(name));
    names_.push_back({host, name_port});
  }
}

bool HostCheck::Allows(const std::string& host_header) const {
  if (host_header.empty()) return false;
  auto [host, port] = Split(Lower(host_header));
  for (const Name& name : names_) {
    if (name.host != host) continue;
    // A name given without a port stands for any port; a Host without one
    // is the name alone, as a browser sends it for a default port.
    if (name.port.empty() || port.empty() || name.port == port) return true;
  }
  return false;
}

}  // namespace reportserver::auth
