// Who the client is, by the peer and the X-Forwarded-For it brings.
#include "host/report-server/http/proxy_trust.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace reportserver {
namespace {

TEST(ProxyTrustTest, OnlyATrustedPeerForwardsAndTheRightMostUntrustedHopIsTheClient) {
  const ProxyTrust trust = ProxyTrust::Parse({"127.0.0.1/32", "10.1.0.0/16", "fd00::/8"});
  struct Case {
    std::string peer;
    std::vector<std::string> forwarded;
    std::string client;
  } cases[] = {
      {"127.0.0.1", {}, "127.0.0.1"},
      {"127.0.0.1", {"203.0.113.9"}, "203.0.113.9"},
      // What the client wrote is left of what the proxy appended.
      {"127.0.0.1", {"10.5.5.5, 203.0.113.9"}, "203.0.113.9"},
      {"127.0.0.1", {"10.5.5.5", "203.0.113.9"}, "203.0.113.9"},
      // A chain of trusted proxies is walked through.
      {"127.0.0.1", {"198.51.100.7, 10.1.2.3"}, "198.51.100.7"},
      {"fd00::1", {"2001:db8::5"}, "2001:db8::5"},
      // Not an address: the chain stops at the last proxy known.
      {"127.0.0.1", {"junk, 10.1.2.3"}, "10.1.2.3"},
      {"127.0.0.1", {"<script>"}, "127.0.0.1"},
      // An untrusted peer is itself, whatever it says.
      {"127.0.0.2", {"203.0.113.9"}, "127.0.0.2"},
      {"192.0.2.1", {"10.1.2.3"}, "192.0.2.1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trust.ClientOf(c.peer, c.forwarded), c.client) << c.peer << " " << ::testing::PrintToString(c.forwarded);
  }
  EXPECT_TRUE(trust.SaysHttps("10.1.9.9", "https"));
  EXPECT_FALSE(trust.SaysHttps("10.2.0.1", "https"));
  EXPECT_FALSE(trust.SaysHttps("127.0.0.1", "http"));
}

TEST(ProxyTrustTest, NobodyByDefaultAndBadNetworksRefused) {
  EXPECT_EQ(ProxyTrust().ClientOf("127.0.0.1", {"10.5.5.5"}), "127.0.0.1");
  EXPECT_TRUE(ProxyTrust::Parse({"::ffff:127.0.0.1"}).Trusts("127.0.0.1"));
  EXPECT_TRUE(ProxyTrust::Parse({"0.0.0.0/0"}).Trusts("8.8.8.8"));
  EXPECT_FALSE(ProxyTrust::Parse({"0.0.0.0/0"}).Trusts("::1"));
  for (const char* bad : {"10.0.0.0/33", "::1/129", "nome.local", "10.0.0.0/", "10.0.0.0/x", ""}) {
    EXPECT_THROW(ProxyTrust::Parse({bad}), std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace reportserver
