// Which peers may say who the client is. Only a peer inside one of the
// trusted networks (--trusted-proxy) has its X-Forwarded-For and
// X-Forwarded-Proto believed; anyone else is their own address. Behind a
// chain of trusted proxies the client is the right-most address of
// X-Forwarded-For that is not itself a trusted proxy: what lies left of it
// was written by the client and proves nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace reportserver {

class ProxyTrust {
 public:
  // Nobody is trusted.
  ProxyTrust() = default;
  // Networks as CIDR ("10.0.0.0/8", "::1/128") or single addresses; raises
  // std::invalid_argument with a Portuguese message naming a bad one.
  static ProxyTrust Parse(const std::vector<std::string>& networks);

  bool Trusts(const std::string& address) const;

  // The client's address for a request from `peer` whose X-Forwarded-For
  // lines, in the order received, are `forwarded`.
  std::string ClientOf(const std::string& peer, const std::vector<std::string>& forwarded) const;

  // Whether the request came over HTTPS as far as a trusted proxy says.
  bool SaysHttps(const std::string& peer, const std::string& forwarded_proto) const;

 private:
  struct Network {
    std::array<uint8_t, 16> bytes{};  // IPv4 as IPv4-mapped IPv6
    int prefix = 0;                   // of the 128 bits
  };
  std::vector<Network> networks_;
};

// The address as 16 bytes (IPv4 mapped into IPv6), or nothing when it is
// not an address.
std::optional<std::array<uint8_t, 16>> ParseAddress(const std::string& text);

}  // namespace reportserver
