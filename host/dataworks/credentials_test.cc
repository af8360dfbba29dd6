// Credentials files and the client's own variables.
#include "host/dataworks/credentials.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "host/vcl/exceptions.h"

namespace dataworks {
namespace {

// The name depends only on the process id, so every call in one run rewrites the same file. Mode
// 0600 is set after writing so the file passes the permission check.
std::string WriteFile(const std::string& text) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("credentials-test-" + std::to_string(getpid())))
          .string();
  std::ofstream(path) << text;
  chmod(path.c_str(), 0600);
  return path;
}

TEST(CredentialsTest, ReadsAFile) {
  // The cases cover a '#' comment, a blank line, spaces around the key and value, a trailing "\r",
  // a value holding '=', and a file with no user, which leaves the user empty.
  struct Case {
    const char* text;
    const char* user;
    const char* password;
  } cases[] = {
      {"user=REPORTS\npassword=s3 cret\n", "REPORTS", "s3 cret"},
      {"# the portal's login\n\n  user = REPORTS \r\npassword=a=b\n", "REPORTS", "a=b"},
      {"password=only\n", "", "only"},
  };
  for (const Case& c : cases) {
    const std::string path = WriteFile(c.text);
    TnCredentials credentials = ReadCredentials(path);
    EXPECT_EQ(credentials.user, c.user) << c.text;
    EXPECT_EQ(credentials.password, c.password) << c.text;
    std::remove(path.c_str());
  }
}

TEST(CredentialsTest, RefusesWhatItCannotRead) {
  // "senha" is not an accepted key, so the whole file is refused even though its user line is
  // valid.
  const std::string path = WriteFile("user=REPORTS\nsenha=x\n");
  EXPECT_THROW(ReadCredentials(path), vcl::Exception);
  std::remove(path.c_str());
  // A missing file fails at stat, before any reading.
  EXPECT_THROW(ReadCredentials("/nonexistent/credentials"), vcl::Exception);
}

#ifndef _WIN32
TEST(CredentialsTest, RefusesAFileOthersMayReadAndWhatIsNoFile) {
  const std::string path = WriteFile("user=REPORTS\npassword=pw\n");
  // Each mode sets at least one group or other bit. Checking for "chmod 600" in the message shows
  // the permission check refused it, not some other failure.
  for (mode_t mode : {0644, 0640, 0604, 0666, 0620}) {
    chmod(path.c_str(), mode);
    try {
      ReadCredentials(path);
      ADD_FAILURE() << "mode " << std::oct << mode << " accepted";
    } catch (const vcl::Exception& e) {
      EXPECT_NE(std::string(e.what()).find("chmod 600"), std::string::npos) << e.what();
    }
  }
  // Owner-only modes pass, including read-only 0400.
  for (mode_t mode : {0600, 0400}) {
    chmod(path.c_str(), mode);
    EXPECT_EQ(ReadCredentials(path).password, "pw") << std::oct << mode;
  }
  std::remove(path.c_str());
  const std::string directory = std::filesystem::temp_directory_path().string();
  // A directory exists but fails the regular-file check.
  EXPECT_THROW(ReadCredentials(directory), vcl::Exception);
}
#endif

// Both variables are removed afterwards so they do not leak into later tests.
TEST(CredentialsTest, WithoutAFileTakesTheClientVariables) {
  setenv("ISC_USER", "REPORTS", 1);
  setenv("ISC_PASSWORD", "pw", 1);
  TnCredentials credentials = ReadCredentials("");
  EXPECT_EQ(credentials.user, "REPORTS");
  EXPECT_EQ(credentials.password, "pw");
  unsetenv("ISC_USER");
  unsetenv("ISC_PASSWORD");
}

}  // namespace
}  // namespace dataworks
