// A mail message in MIME form, ready for SMTP: headers From, To, Subject
// (UTF-8 in RFC 2047 encoded words), Date, Message-ID; a text/plain UTF-8
// body and attachments, all in base64; CRLF line ends, no line longer than
// 76 characters. Attachment file names outside plain ASCII go as RFC 2231
// parameters.
//
// BuildMime raises vcl::Exception (Portuguese) for an address that is not
// one, or a media type that is not type/subtype: nothing a caller passes
// can add a header of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace mailer {

struct Attachment {
  std::string file_name;   // UTF-8; '/', '\' and control characters become '_'
  std::string media_type;  // e.g. "application/pdf"
  std::string bytes;
};

struct MailMessage {
  std::string from;
  std::vector<std::string> to;
  std::string subject;  // UTF-8
  std::string body;     // UTF-8 text, lines ending in '\n'
  std::vector<Attachment> attachments;
  std::chrono::sys_seconds date{};  // zero: the time of building
  std::string message_id;           // empty: a new one, "<random@from's domain>"
};

// The whole message, as the DATA of an SMTP transaction.
std::string BuildMime(const MailMessage& message);

// The size `bytes` takes in a message once encoded (base64 in lines of 76
// characters with CRLF): what an attachment limit counts.
std::size_t EncodedSize(std::size_t bytes);

// True for a plain address "local@domain" (ASCII, no spaces, no display
// name, nothing that could end a header).
bool IsMailAddress(const std::string& address);

// Base64 in lines of 76 characters, each ending in CRLF.
std::string Base64Lines(const std::string& bytes);

}  // namespace mailer
