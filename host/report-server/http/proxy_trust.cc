/*
 * Decides which peers count as trusted proxies and, for those, which client address and scheme
 * their forwarding headers give. Every address, IPv4 or IPv6, is turned into 16 bytes with IPv4
 * mapped into IPv6, so one bit-prefix comparison serves both families. `Parse` builds the network
 * list once; `Trusts` checks one address against it; `ClientOf` and `SaysHttps` use `Trusts` on
 * the peer before believing any header.
 */
#include "host/report-server/http/proxy_trust.h"

#include <arpa/inet.h>

#include <cstring>
#include <stdexcept>

namespace reportserver {

namespace {

std::string Trim(const std::string& text) {
  // Only spaces and tabs are trimmed; an all-blank piece becomes "".
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Every address of the X-Forwarded-For lines, left to right.
std::vector<std::string> Hops(const std::vector<std::string>& lines) {
  std::vector<std::string> hops;
  for (const std::string& line : lines) {
    size_t start = 0;
    for (;;) {
      const size_t comma = line.find(',', start);
      // Empty pieces, such as after a trailing comma, are kept as "" hops; `ClientOf` stops at
      // them because they do not parse.
      hops.push_back(Trim(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return hops;
}

}  // namespace

std::optional<std::array<uint8_t, 16>> ParseAddress(const std::string& given) {
  std::string text = given;
  // Brackets, as in "[::1]", are stripped before parsing.
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  std::array<uint8_t, 16> bytes{};
  in_addr v4;
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    // Bytes 10 and 11 set to 0xff with the IPv4 bytes after them give the IPv4-mapped form
    // ::ffff:a.b.c.d.
    bytes[10] = bytes[11] = 0xff;
    std::memcpy(&bytes[12], &v4, 4);
    return bytes;
  }
  in6_addr v6;
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    std::memcpy(bytes.data(), &v6, 16);
    return bytes;
  }
  return std::nullopt;
}

ProxyTrust ProxyTrust::Parse(const std::vector<std::string>& networks) {
  ProxyTrust trust;
  for (const std::string& text : networks) {
    const size_t slash = text.find('/');
    const std::string address = text.substr(0, slash);
    auto bytes = ParseAddress(address);
    const bool v4 = address.find(':') == std::string::npos;
    int prefix = v4 ? 32 : 128;
    if (slash != std::string::npos) {
      const std::string bits = text.substr(slash + 1);
      prefix = -1;
      if (!bits.empty() && bits.size() <= 3 && bits.find_first_not_of("0123456789") == std::string::npos) {
        prefix = std::stoi(bits);
      }
    }
    if (!bytes || prefix < 0 || prefix > (v4 ? 32 : 128)) {
      throw std::invalid_argument("--trusted-proxy: '" + text +
                                  "' não é uma rede (use ENDEREÇO/BITS, como 10.0.0.0/8 ou ::1/128)");
    }
    trust.networks_.push_back({*bytes, v4 ? prefix + 96 : prefix});
  }
  return trust;
}

bool ProxyTrust::Trusts(const std::string& address) const {
  auto bytes = ParseAddress(address);
  if (!bytes) return false;
  for (const Network& network : networks_) {
    bool inside = true;
    for (int bit = 0; bit < network.prefix && inside; ++bit) {
      const uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
      inside = ((*bytes)[bit / 8] & mask) == (network.bytes[bit / 8] & mask);
    }
    if (inside) return true;
  }
  return false;
}

std::string ProxyTrust::ClientOf(const std::string& peer, const std::vector<std::string>& forwarded) const {
  if (!Trusts(peer)) return peer;
  std::string client = peer;
  const std::vector<std::string> hops = Hops(forwarded);
  for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
    // What is not an address ends the chain: it cannot be a proxy we know.
    if (!ParseAddress(*hop)) break;
    client = *hop;
    if (!Trusts(*hop)) break;
  }
  return client;
}

bool ProxyTrust::SaysHttps(const std::string& peer, const std::string& forwarded_proto) const {
  // The header counts only from a trusted peer, and only as exactly "https" after trimming.
  return Trusts(peer) && Trim(forwarded_proto) == "https";
}

}  // namespace reportserver
