// For the mailer's tests: Python's email parser reading a message back, and
// a real SMTP server on loopback (tests/mail/*.py), each a child process
// this test owns.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace mailer::testing {

inline std::string MailScript(const char* name) {
  return std::string(AGENCY_MAIL_TEST_SCRIPTS) + "/" + name;
}

// A fresh directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/mailer-test-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What tests/mail/read_mail.py finds in `message`.
inline nlohmann::json ReadBack(const std::string& message) {
  TempDir dir;
  const auto file = dir.path() / "message.eml";
  std::ofstream(file, std::ios::binary) << message;
  const std::string command = std::string(AGENCY_PYTHON) + " " + MailScript("read_mail.py") +
                              " " + file.string();
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = pipe ? pclose(pipe) : -1;
  if (status != 0) {
    ADD_FAILURE() << "read_mail.py failed: " << output;
    return {};
  }
  return nlohmann::json::parse(output);
}

inline std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

// tests/mail/smtp_server.py storing what it accepts in its own directory;
// stopped (stdin closed, then killed) and reaped when the object goes.
class SmtpTestServer {
 public:
  explicit SmtpTestServer(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {AGENCY_PYTHON, MailScript("smtp_server.py"),
                                     store_.path().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int to_child[2], from_child[2];
    // Close-on-exec: no other child keeps this one's stdin open.
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      close(to_child[1]);
      close(from_child[0]);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    stdin_ = to_child[1];
    FILE* out = fdopen(from_child[0], "r");
    char line[64] = "";
    if (out && fgets(line, sizeof line, out)) std::sscanf(line, "port %d", &port_);
    if (out) fclose(out);
  }
  ~SmtpTestServer() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) {
      for (int i = 0; i < 50 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) usleep(20000);
      if (kill(pid_, 0) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
  }

  int port() const { return port_; }
  std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }
  // The messages stored so far, in order of arrival, by file name.
  std::vector<std::filesystem::path> Stored() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(store_.path())) {
      if (entry.path().extension() == ".eml") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

 private:
  TempDir store_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

}  // namespace mailer::testing
