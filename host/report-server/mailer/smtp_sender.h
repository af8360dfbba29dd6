// Sends a built message through an SMTP server with libcurl, one
// transaction per recipient so that each recipient gets its own answer.
//
// The server is "smtp://host[:port]" (STARTTLS whenever the server offers
// it) or "smtps://host[:port]" (TLS from the start); no other scheme is
// accepted. A login, when the server wants one, comes from a credentials
// file of "user=" and "password=" lines that only its owner may read: never
// from a program's arguments.
//
// Each try ends sent, or failed with the server's answer ("550 ...") or the
// connection's fault, and says whether another try may succeed: a 4xx
// answer or a dropped or refused connection may; a 5xx answer will not.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace mailer {

struct SmtpSettings {
  std::string url;               // smtp://host:port or smtps://host:port
  std::string credentials_file;  // empty: no login
  std::string from;              // the envelope sender
  std::string ca_file;           // PEM certificates to trust; empty: the system's
  // Longest wait for the connection, for each answer of the server, and
  // without progress while the message goes.
  std::chrono::seconds timeout{60};
};

enum class SendOutcome {
  kSent,
  kTemporary,  // worth another try: 4xx, connection refused or dropped
  kPermanent,  // 5xx, or a fault of configuration
};

struct SendResult {
  std::string recipient;
  SendOutcome outcome = SendOutcome::kPermanent;
  std::string detail;  // the server's last answer, or what went wrong
};

struct SmtpLogin {
  std::string user;
  std::string password;
};

// Whether a login to `url` must go inside TLS: with a login, a plain
// smtp:// URL to a host that is not this machine's (localhost, 127.x.x.x,
// [::1]) demands STARTTLS, so that a password never crosses the network in
// clear; smtps:// is TLS from the start.
bool StartTlsRequired(const std::string& url, bool with_login);

// The login in `file` (empty: none). Raises vcl::Exception (Portuguese)
// when the file cannot be read, holds another kind of line, or may be read
// by users other than its owner.
SmtpLogin ReadSmtpLogin(const std::string& file);

class SmtpSender {
 public:
  // Raises vcl::Exception (Portuguese) for a URL of another scheme, a From
  // that is not an address, or a credentials file ReadSmtpLogin refuses.
  explicit SmtpSender(SmtpSettings settings);

  // One try of `message` (the whole MIME text) to `recipient`.
  SendResult Send(const std::string& message, const std::string& recipient) const;

 private:
  SmtpSettings settings_;
  SmtpLogin login_;
};

}  // namespace mailer
