// The mail of a scheduled run: the subject and body of mail_texts.h, and the
// run's documents attached while their size after encoding, added up, stays
// within the attachment limit (default 10 MiB); a document that would pass
// it goes as a link to the kept document instead, and the body says why. A
// run that printed no line sends the text saying so, without documents.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/report-server/mailer/mail_texts.h"
#include "host/report-server/mailer/mime_message.h"

namespace mailer {

inline constexpr std::size_t kDefaultAttachLimit = 10 * 1024 * 1024;

struct Document {
  std::string file_name;
  std::string media_type;
  std::string bytes;  // the very bytes kept for the run
  std::string url;    // where the kept document downloads; may be empty
};

struct ReportMail {
  MailMessage message;
  std::vector<std::string> linked;  // file names sent as links
};

ReportMail ComposeReportMail(const RunFacts& facts, const std::vector<Document>& documents,
                             const std::string& from, const std::vector<std::string>& to,
                             std::size_t attach_limit = kDefaultAttachLimit);

// The notice to a schedule's owner that `failed` recipients got nothing.
MailMessage ComposeFailureNotice(const RunFacts& facts, const std::vector<SendResult>& failed,
                                 int tries, const std::string& from, const std::string& owner);

}  // namespace mailer
