// The Host names the portal answers for.
#include "host/report-server/auth/host_check.h"

#include <gtest/gtest.h>

namespace reportserver::auth {
namespace {

TEST(HostCheckTest, LoopbackNamesAndPublicNames) {
  // The first public name has no port and so allows any port; the second is lower-cased at
  // construction and allows only 8443.
  const HostCheck loopback("127.0.0.1", 8080, {"portal.example.com", "Relatorios.Local:8443"});
  struct Case {
    const char* host;
    bool allowed;
  } cases[] = {
      {"127.0.0.1:8080", true},          {"localhost:8080", true},
      {"LOCALHOST", true},               {"[::1]:8080", true},
      {"127.0.0.1:8081", false},         {"evil.example:8080", false},
      {"127.0.0.1.evil.example", false}, {"", false},
      {"portal.example.com", true},      {"portal.example.com:443", true},
      {"relatorios.local:8443", true},   {"relatorios.local:80", false},
      {"xportal.example.com", false},    {"portal.example.com.evil", false},
  };
  // With no local address the fallback is never tried, so only the name list decides.
  // "127.0.0.1.evil.example" fails because the whole host must match.
  for (const Case& c : cases) EXPECT_EQ(loopback.Allows(c.host), c.allowed) << c.host;
}

TEST(HostCheckTest, AnAddressListenNamesItselfAndEveryAddressTheConnectionsOwn) {
  const HostCheck one("10.0.0.5", 8081, {});
  EXPECT_TRUE(one.Allows("10.0.0.5:8081"));
  // A listen address that is not loopback adds no loopback names.
  EXPECT_FALSE(one.Allows("localhost:8081"));
  EXPECT_FALSE(one.Allows("127.0.0.1:8081"));
  const HostCheck any("0.0.0.0", 8081, {"portal.example.com"});
  // An every-address listen adds no name of its own, and without a local address nothing else is
  // tried.
  EXPECT_FALSE(any.Allows("0.0.0.0:8081"));
  EXPECT_TRUE(any.Allows("portal.example.com:8081"));
  // On every address, the address a connection came in on names the server.
  EXPECT_TRUE(any.Allows("10.0.0.5:8081", "10.0.0.5"));
  // The Host has no port, and the connection's v4-mapped address is cut to its IPv4 form before
  // comparing.
  EXPECT_TRUE(any.Allows("10.0.0.5", "::ffff:10.0.0.5"));
  EXPECT_FALSE(any.Allows("10.0.0.6:8081", "10.0.0.5"));
  // The Host port differs from the bound 8081, so the fallback refuses before comparing addresses.
  EXPECT_FALSE(any.Allows("10.0.0.5:8082", "10.0.0.5"));
  EXPECT_TRUE(any.Allows("localhost:8081", "127.0.0.1"));
  // Loopback names pass the fallback only when the connection's own address is loopback.
  EXPECT_FALSE(any.Allows("localhost:8081", "10.0.0.5"));
  EXPECT_FALSE(any.Allows("evil.example:8081", "127.0.0.1"));
  // The fallback applies only when the server listens on every address.
  EXPECT_FALSE(one.Allows("10.0.0.6:8081", "10.0.0.6"));
  const HostCheck v6("::1", 9000, {});
  EXPECT_TRUE(v6.Allows("[::1]:9000"));
  // "::1" is loopback, so the three loopback names are added as well as "[::1]".
  EXPECT_TRUE(v6.Allows("localhost:9000"));
}

}  // namespace
}  // namespace reportserver::auth
