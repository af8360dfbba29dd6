/*
 * Decides whether a request's Host header names this server. The constructor builds a fixed list
 * of lower-cased host and port pairs from the loopback names, the listen address and the public
 * names. Allows first matches the header against that list. Only when the server listens on every
 * address does it then compare the header with the address the connection came in on. IPv6 hosts
 * keep their brackets, so the host splits cleanly from the port.
 */
#include "host/report-server/auth/host_check.h"

#include <arpa/inet.h>

#include <algorithm>

namespace reportserver::auth {

namespace {

std::string Lower(std::string text) {
  // The byte goes through unsigned char because tolower is undefined for negative values other
  // than EOF.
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
    // A port is taken only from a ':' right after ']' with something following it, so "[::1]:" and
    // "[::1]x" both give no port.
    return {text.substr(0, close + 1), rest.size() > 1 && rest[0] == ':' ? rest.substr(1) : ""};
  }
  // Without brackets the last colon splits the text, so "relatorios.local:8443" gives port "8443",
  // while an unbracketed IPv6 literal such as "::1" becomes host "::" and port "1".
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
  every_address_ = listen == "0.0.0.0" || listen == "::";
  port_ = bound;
  if (!every_address_) {
    // The listen host arrives without brackets, so "::1" is stored as "[::1]" to match the form a
    // Host header carries.
    names_.push_back({IsV6(listen) ? "[" + listen + "]" : listen, bound});
  }
  for (const std::string& name : public_names) {
    auto [host, name_port] = Split(Lower(name));
    names_.push_back({host, name_port});
  }
}

bool HostCheck::Allows(const std::string& host_header, const std::string& local_addr) const {
  if (host_header.empty()) return false;
  auto [host, port] = Split(Lower(host_header));
  for (const Name& name : names_) {
    if (name.host != host) continue;
    // A name given without a port stands for any port; a Host without one
    // is the name alone, as a browser sends it for a default port.
    if (name.port.empty() || port.empty() || name.port == port) return true;
  }
  // The fallback needs every-address listening, a known local address, and a Host port that is
  // either absent or the bound one.
  if (!every_address_ || local_addr.empty() || (!port.empty() && port != port_)) return false;
  std::string local = Lower(local_addr);
  if (local.rfind("::ffff:", 0) == 0 && local.find('.') != std::string::npos) local = local.substr(7);
  const std::string bare = host.size() > 2 && host.front() == '[' ? host.substr(1, host.size() - 2) : host;
  if (bare == local) {
    in6_addr v6{};
    in_addr v4{};
    // Equal text passes only if it parses as an IP literal, so a host name can never get through
    // this branch.
    return inet_pton(AF_INET, bare.c_str(), &v4) == 1 || inet_pton(AF_INET6, bare.c_str(), &v6) == 1;
  }
  return IsLoopbackHost(local) && (bare == "localhost" || bare == "127.0.0.1" || bare == "::1");
}

}  // namespace reportserver::auth
