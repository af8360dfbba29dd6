// Password hashes and secrets.
#include "host/report-server/auth/password.h"

#include <gtest/gtest.h>

#include "host/report-server/auth/secret.h"

namespace reportserver::auth {
namespace {

TEST(PasswordTest, HashesAreSaltedArgon2idAndCheckOnlyTheirPassword) {
  const std::string hash = HashPassword("correta-senha-1");
  // rfind at position 0 tests only for the prefix.
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
  // Each call draws its own random salt, so the same password never gives the same string twice.
  EXPECT_NE(hash, HashPassword("correta-senha-1"));
  EXPECT_TRUE(CheckPassword("correta-senha-1", hash));
  for (const std::string& wrong : {std::string("correta-senha-2"), std::string(""),
                                   std::string("correta-senha-1\n")}) {
    EXPECT_FALSE(CheckPassword(wrong, hash)) << wrong;
  }
  // The 500-character text is longer than any stored hash can be and is refused before
  // verification.
  for (const std::string& broken : {std::string(""), std::string("x"), hash.substr(0, 30),
                                    std::string(500, '$')}) {
    EXPECT_FALSE(CheckPassword("correta-senha-1", broken)) << broken;
  }
}

TEST(PasswordTest, ShortPasswordsAreRefused) {
  EXPECT_NE(PasswordProblem(""), "");
  EXPECT_NE(PasswordProblem("123456789"), "");
  EXPECT_NE(PasswordProblem("ááááááááá"), "");  // nine characters, eighteen bytes
  // Exactly kMinPasswordLength ASCII characters pass.
  EXPECT_EQ(PasswordProblem("1234567890"), "");
  EXPECT_NE(PasswordProblem(std::string(2000, 'a')), "");
}

TEST(SecretTest, RandomHexAndItsDigest) {
  const std::string a = RandomSecret(), b = RandomSecret();
  // The default of 32 random bytes gives 64 hex digits.
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_EQ(SecretDigest(a), SecretDigest(a));
  EXPECT_NE(SecretDigest(a), SecretDigest(b));
  // crypto_generichash_BYTES is 32, so the digest is 64 hex digits.
  EXPECT_EQ(SecretDigest(a).size(), 64u);
  EXPECT_TRUE(SameSecret(a, a));
  EXPECT_FALSE(SameSecret(a, b));
  // A length difference returns false before any bytes are compared.
  EXPECT_FALSE(SameSecret(a, a.substr(1)));
}

}  // namespace
}  // namespace reportserver::auth
