/*
 * Checks BuildMime end to end: each message built here is checked line by line for CRLF endings
 * and the 76-character limit, then passed to ReadBack, whose JSON answer (headers, body,
 * attachments as hex, parser defects) is compared with what went in. Other tests pin EncodedSize
 * to the real length of Base64Lines, refuse every field that could carry a header line of its own,
 * and list which strings IsMailAddress accepts.
 */
#include "host/report-server/mailer/mime_message.h"

#include <gtest/gtest.h>

#include "host/report-server/mailer/test_mail_tools.h"
#include "host/vcl/exceptions.h"

namespace mailer {
namespace {

using testing::Hex;
using testing::ReadBack;

// Deterministic bytes that cover every value: for i below 256, i * 7 mod 256 runs through all 256
// values because 7 is odd, and i / 256 shifts the pattern for later blocks; i = 37 gives 259 % 256
// = 3.
std::string AllByteValues(size_t size) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 7 + i / 256) % 256);
  return bytes;
}

// Every line of the message ends in CRLF and has at most 76 characters.
void ExpectWellFormedLines(const std::string& message) {
  size_t begin = 0;
  // An empty message passes; a last line without CRLF fails at the ASSERT, which also ends the
  // scan.
  while (begin < message.size()) {
    const size_t end = message.find("\r\n", begin);
    ASSERT_NE(end, std::string::npos) << "last line without CRLF";
    const std::string line = message.substr(begin, end - begin);
    EXPECT_LE(line.size(), 76u) << line;
    // A CR or LF that is not part of a CRLF pair fails here.
    EXPECT_EQ(line.find('\n'), std::string::npos) << "bare line feed in: " << line;
    EXPECT_EQ(line.find('\r'), std::string::npos) << "bare carriage return in: " << line;
    begin = end + 2;
  }
}

TEST(MimeMessageTest, PythonsParserReadsBackHeadersBodyAndAttachments) {
  MailMessage message;
  message.from = "relatorios@imobiliaria.com.br";
  message.to = {"gerente@imobiliaria.com.br", "dono@exemplo.org"};
  message.subject =
      "Relatório Posição de placas — Escritório Centro-Sul — 01/02/2024 a 29/02/2024, "
      "emitido às 08:00 (ação, coração, €, 日本)";
  message.body = "Olá,\n\nsegue o relatório de março. Linha longa: " + std::string(200, 'x') +
                 "\nAcentuação: ção, é, ü.\n";
  message.date = std::chrono::sys_seconds(std::chrono::seconds(1702461600));  // 13/12/2023 10:00 UTC
  message.message_id = "<abc.123@imobiliaria.com.br>";
  // The cases reach each encoding path: 5000 bytes span many base64 lines, 77 bytes end in a
  // partial line (57 + 20), the long non-ASCII name needs RFC 2231 parameters, one attachment is
  // empty, and the path's slashes must become '_'.
  message.attachments = {
      {"posicao.pdf", "application/pdf", AllByteValues(5000)},
      {"Relatório de posição das placas — março de 2024, escritório Centro-Sul.xlsx",
       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", AllByteValues(77)},
      {"vazio.csv", "text/csv", ""},
      {"../../etc/passwd", "text/plain", "x"},
  };
  const std::string mime = BuildMime(message);
  ExpectWellFormedLines(mime);

  const nlohmann::json found = ReadBack(mime);
  ASSERT_FALSE(found.is_null());
  EXPECT_EQ(found["defects"], nlohmann::json::array());
  EXPECT_EQ(found["from"], message.from);
  EXPECT_EQ(found["to"], nlohmann::json(message.to));
  EXPECT_EQ(found["subject"], message.subject);
  EXPECT_EQ(found["date"], "Wed, 13 Dec 2023 10:00:00 +0000");
  EXPECT_EQ(found["message_id"], message.message_id);
  EXPECT_TRUE(found["multipart"]);
  std::string body = found["body"];
  // The body read back keeps the message's CRLF line ends, so CRs are dropped before comparing it
  // with the '\n' text.
  body.erase(std::remove(body.begin(), body.end(), '\r'), body.end());
  EXPECT_EQ(body, message.body);
  ASSERT_EQ(found["attachments"].size(), 4u);
  const char* const names[] = {"posicao.pdf", message.attachments[1].file_name.c_str(),
                               "vazio.csv", ".._.._etc_passwd"};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(found["attachments"][i]["file_name"], names[i]);
    EXPECT_EQ(found["attachments"][i]["media_type"], message.attachments[i].media_type);
    EXPECT_EQ(found["attachments"][i]["hex"], Hex(message.attachments[i].bytes));
  }
}

TEST(MimeMessageTest, AMessageWithoutAttachmentsIsOneTextPart) {
  // Aggregate order: from, to, subject, body, attachments, date, message_id; the zero date and
  // empty id ask BuildMime for the build time and a fresh id.
  MailMessage message{"a@b.com", {"c@d.com"}, "Sem anexos", "Nenhuma linha.\n", {}, {}, ""};
  const std::string mime = BuildMime(message);
  ExpectWellFormedLines(mime);
  const nlohmann::json found = ReadBack(mime);
  ASSERT_FALSE(found.is_null());
  EXPECT_FALSE(found["multipart"]);
  EXPECT_EQ(found["subject"], "Sem anexos");
  EXPECT_EQ(found["attachments"].size(), 0u);
  // A fresh Message-ID in the sender's domain, and a date.
  const std::string id = found["message_id"];
  EXPECT_EQ(id.front(), '<');
  EXPECT_NE(id.find("@b.com>"), std::string::npos) << id;
  // Building twice must give different text; the random Message-ID makes them differ even when
  // both builds fall within one second.
  EXPECT_NE(BuildMime(message), mime) << "two messages share a Message-ID";
  EXPECT_NE(found["date"], "None");
}

TEST(MimeMessageTest, EncodedSizeIsWhatTheAttachmentTakesInTheMessage) {
  // Sizes around one line's 57 input bytes (56, 57, 58) and two full lines (114) test the
  // partial-line and CRLF arithmetic.
  for (size_t size : {0, 1, 2, 3, 56, 57, 58, 59, 114, 1000, 1 << 20}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(EncodedSize(size), Base64Lines(std::string(size, 'x')).size());
  }
  EXPECT_EQ(EncodedSize(57), 78u);  // one full line of 76 and its CRLF
}

TEST(MimeMessageTest, NothingACallerPassesAddsAHeader) {
  const MailMessage good{"a@b.com", {"c@d.com"}, "s", "b", {{"f.txt", "text/plain", "x"}}, {}, ""};
  std::vector<MailMessage> bad(6, good);
  // Each variant differs from good in one field: CRLF in from, a bare LF in the second recipient,
  // no recipient, CRLF in a media type, a media type without subtype, CRLF in the Message-ID.
  bad[0].from = "a@b.com\r\nBcc: spy@evil.com";
  bad[1].to = {"c@d.com", "e@f.com\nBcc: spy@evil.com"};
  bad[2].to = {};
  bad[3].attachments[0].media_type = "text/plain\r\nX-Evil: 1";
  bad[4].attachments[0].media_type = "text";
  bad[5].message_id = "<x@y>\r\nBcc: spy@evil.com";
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_THROW(BuildMime(bad[i]), vcl::Exception);
  }
  // A subject's line breaks stay inside its encoded words.
  MailMessage subject = good;
  subject.subject = "Relatório\r\nBcc: spy@evil.com";
  const std::string mime = BuildMime(subject);
  EXPECT_EQ(mime.find("Bcc:"), std::string::npos);
  // The CR and LF come back as two spaces: the subject's text survives while no raw line break
  // reaches the headers.
  EXPECT_EQ(ReadBack(mime)["subject"], "Relatório  Bcc: spy@evil.com");
}

TEST(MimeMessageTest, WhatCountsAsAnAddress) {
  for (const char* good : {"ana@imobiliaria.com.br", "a.b+c@d.org", "x@localhost"}) {
    EXPECT_TRUE(IsMailAddress(good)) << good;
  }
  for (const char* bad : {"", "ana", "@d.com", "ana@", "a@b@c", "ana maria@d.com", "a@d..com",
                          "a@.d.com", "<a@d.com>", "Ana <a@d.com>", "a@d.com,b@e.com",
                          "a@d.com\r\n", "ação@d.com"}) {
    EXPECT_FALSE(IsMailAddress(bad)) << bad;
  }
}

}  // namespace
}  // namespace mailer
