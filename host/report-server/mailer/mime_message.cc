/*
 * Builds a mail message as text with CRLF line ends: BuildMime checks the sender, recipients and
 * Message-ID, writes the headers with an encoded subject and a UTC date, and adds either a single
 * base64 text part or a multipart/mixed body with one part per attachment. Base64Lines wraps
 * base64 output into 76-character lines, and EncodedSize computes the length of that output
 * without encoding.
 */
#include "host/report-server/mailer/mime_message.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <string_view>

#include "host/vcl/exceptions.h"
#include "host/vcl/strings.h"

namespace mailer {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineLength = 76;

std::string Base64(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Encodes each full group of three bytes as four characters; the one or two bytes left are
  // padded with '=' below, so "Ma" becomes TWE=.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {kAlphabet[n >> 18], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63],
            kAlphabet[n & 63]};
  }
  if (i + 1 == bytes.size()) {
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kAlphabet[n >> 18], kAlphabet[(n >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {kAlphabet[n >> 18], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63], '='};
  }
  return out;
}

std::string RandomHex(int digits) {
  std::random_device device;
  std::string out;
  for (int i = 0; i < digits; ++i) out += "0123456789abcdef"[device() % 16];
  return out;
}

// The UTF-8 text cut into pieces of at most `max_bytes` (room for any one
// character), never inside a character.
std::vector<std::string> Utf8Pieces(std::string_view text, size_t max_bytes) {
  std::vector<std::string> pieces;
  while (!text.empty()) {
    pieces.push_back(vcl::CutUtf8(text, max_bytes));
    text.remove_prefix(pieces.back().size());
  }
  return pieces;
}

// The subject as RFC 2047 encoded words, folded so that the first line,
// after "Subject: ", and every other line stay within 76 characters.
std::string EncodedSubject(std::string subject) {
  for (char& c : subject) {
    // Line breaks and tabs become spaces so the subject cannot end its header line or start
    // another.
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  if (subject.empty()) return "";
  std::string out;
  // 39 bytes make 52 base64 characters: "=?UTF-8?B?" + 52 + "?=" is 64.
  for (const std::string& piece : Utf8Pieces(subject, 39)) {
    // Each encoded word after the first goes on a continuation line starting with a space.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(piece) + "?=";
  }
  return out;
}

std::string SafeFileName(std::string name) {
  for (char& c : name) {
    // Path separators and control characters become underscores, so the name holds no directory
    // part and cannot break the header; an empty name becomes documento.
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  }
  return name.empty() ? "documento" : name;
}

bool IsPlainToken(const std::string& text) {
  if (text.empty() || text.size() > 50) return false;
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') return false;
  }
  return true;
}

// `; name="value"`, or for a value outside plain ASCII the RFC 2231 form
// `; name*0*=UTF-8''%..; name*1*=%..`, one folded line per section.
std::string Parameter(const std::string& name, const std::string& value) {
  // A short printable ASCII value without quote or backslash is written as a plain quoted string.
  if (IsPlainToken(value)) return ";\r\n " + name + "=\"" + value + "\"";
  std::string encoded = "UTF-8''";
  for (unsigned char c : value) {
    // Only letters, digits, dot, hyphen and underscore pass as they are; every other byte,
    // including each byte of a multi-byte character, becomes %XX.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '-' || c == '_') {
      encoded += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      encoded += hex;
    }
  }
  std::string out;
  int section = 0;
  // The encoded value is cut into sections of at most 54 characters, each on its own folded line
  // numbered from 0.
  for (size_t begin = 0; begin < encoded.size(); ++section) {
    // If the cut would leave a % or %X at the end, the end moves back to before the %: with a % at
    // position 53 the first section ends at 53 and the escape starts the next one.
    size_t end = std::min(encoded.size(), begin + 54);
    // Never split a %XX escape.
    if (end < encoded.size() && encoded[end - 1] == '%') end -= 1;
    else if (end < encoded.size() && encoded[end - 2] == '%') end -= 2;
    out += ";\r\n " + name + "*" + std::to_string(section) + "*=" +
           encoded.substr(begin, end - begin);
    begin = end;
  }
  return out;
}

std::string MediaType(const std::string& type) {
  const size_t slash = type.find('/');
  // Type and subtype must each be non-empty and use only letters, digits, dot, plus and hyphen, so
  // no space, quote, semicolon or line break reaches the Content-Type header.
  const auto token = [](const std::string& part) {
    if (part.empty()) return false;
    for (unsigned char c : part) {
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '.' || c == '+' || c == '-')) {
        return false;
      }
    }
    return true;
  };
  if (slash == std::string::npos || !token(type.substr(0, slash)) || !token(type.substr(slash + 1))) {
    throw vcl::Exception("tipo de documento inválido para anexo: '" + type + "'");
  }
  return type;
}

std::string CheckedAddress(const std::string& address) {
  if (!IsMailAddress(address)) throw vcl::Exception("endereço de e-mail inválido: '" + address + "'");
  return address;
}

std::string DateHeader(std::chrono::sys_seconds date) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &seconds);
#else
  gmtime_r(&seconds, &utc);
#endif
  // Fixed English names, rather than locale-dependent formatting, give the date form mail headers
  // use, always in UTC with +0000.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[48];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[utc.tm_wday],
                utc.tm_mday, kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                utc.tm_sec);
  return text;
}

// Text with every line end as CRLF.
std::string CrlfText(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR followed by LF is skipped here and the LF then writes the CRLF, so a lone CR, a lone LF
    // and a CRLF each come out as one CRLF.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' || text[i] == '\r') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string TextPart(const std::string& body) {
  return "Content-Type: text/plain; charset=UTF-8\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" +
         Base64Lines(CrlfText(body));
}

std::string AttachmentPart(const Attachment& attachment) {
  const std::string name = SafeFileName(attachment.file_name);
  const std::string type = MediaType(attachment.media_type);
  // A long media type goes on a line of its own.
  const std::string fold = type.size() > 60 ? "\r\n " : " ";
  return "Content-Type:" + fold + type + Parameter("name", name) +
         "\r\nContent-Disposition: attachment" + Parameter("filename", name) +
         "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(attachment.bytes);
}

}  // namespace

std::string Base64Lines(const std::string& bytes) {
  const std::string flat = Base64(bytes);
  std::string out;
  out.reserve(EncodedSize(bytes.size()));
  // Each line holds up to 76 characters and ends with CRLF, the last line possibly shorter.
  for (size_t i = 0; i < flat.size(); i += kLineLength) {
    out.append(flat, i, kLineLength);
    out += "\r\n";
  }
  return out;
}

std::size_t EncodedSize(std::size_t bytes) {
  // For 100 bytes: 136 base64 characters in 2 lines, plus 2 bytes of CRLF for each, gives 140,
  // which matches Base64Lines; 0 bytes gives 0.
  const size_t characters = (bytes + 2) / 3 * 4;
  return characters + 2 * ((characters + kLineLength - 1) / kLineLength);
}

bool IsMailAddress(const std::string& address) {
  const size_t at = address.find('@');
  // Exactly one @, neither first nor last, and at most 254 characters overall.
  if (address.size() > 254 || at == 0 || at == std::string::npos ||
      address.find('@', at + 1) != std::string::npos || at + 1 == address.size()) {
    return false;
  }
  for (unsigned char c : address) {
    if (c <= 0x20 || c >= 0x7F) return false;
    if (std::string_view("<>()[]\\,;:\"").find(static_cast<char>(c)) != std::string_view::npos) {
      return false;
    }
  }
  const std::string domain = address.substr(at + 1);
  // The domain must not start or end with a dot or hold two dots in a row, so ana@x..br is
  // refused.
  return domain.front() != '.' && domain.back() != '.' && domain.find("..") == std::string::npos;
}

std::string BuildMime(const MailMessage& message) {
  if (message.to.empty()) throw vcl::Exception("a mensagem não tem destinatários");
  const std::string from = CheckedAddress(message.from);
  std::string to;
  for (const std::string& address : message.to) {
    to += (to.empty() ? "" : ",\r\n ") + CheckedAddress(address);
  }
  // A default-constructed date, the epoch, stands for now, cut to the whole second.
  const auto date = message.date == std::chrono::sys_seconds{}
                        ? std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())
                        : message.date;
  std::string id = message.message_id;
  if (id.empty()) {
    // A missing Message-ID is made from 24 random hex digits and the sender's domain; a given one
    // must be an address inside angle brackets.
    id = "<" + RandomHex(24) + "@" + from.substr(from.find('@') + 1) + ">";
  } else if (id.size() < 3 || id.front() != '<' || id.back() != '>' ||
             !IsMailAddress(id.substr(1, id.size() - 2))) {
    throw vcl::Exception("Message-ID inválido: '" + id + "'");
  }

  std::string out = "From: " + from + "\r\nTo: " + to + "\r\nSubject: " +
                    EncodedSubject(message.subject) + "\r\nDate: " + DateHeader(date) +
                    "\r\nMessage-ID: " + id + "\r\nMIME-Version: 1.0\r\n";
  // With no attachments the body is the only part and its headers follow the message headers
  // directly.
  if (message.attachments.empty()) return out + TextPart(message.body);

  // No line inside a part starts with "--": base64 has no '-' and every
  // header line starts otherwise. The boundary cannot end a part early.
  const std::string boundary = "=_part_" + RandomHex(24);
  out += "Content-Type: multipart/mixed;\r\n boundary=\"" + boundary + "\"\r\n\r\n";
  out += "--" + boundary + "\r\n" + TextPart(message.body);
  for (const Attachment& attachment : message.attachments) {
    out += "--" + boundary + "\r\n" + AttachmentPart(attachment);
  }
  // The closing boundary has -- after it to end the multipart body.
  return out + "--" + boundary + "--\r\n";
}

}  // namespace mailer
