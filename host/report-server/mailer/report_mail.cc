/*
 * Builds the mail of a scheduled run and the notice of failed deliveries from the texts of
 * mail_texts.h. ComposeReportMail walks the documents in order, attaching each one whose encoded
 * size still fits the running total under the limit and listing the rest as links, so a later
 * small document can still be attached after a larger one became a link.
 */
#include "host/report-server/mailer/report_mail.h"

namespace mailer {

ReportMail ComposeReportMail(const RunFacts& facts, const std::vector<Document>& documents,
                             const std::string& from, const std::vector<std::string>& to,
                             std::size_t attach_limit) {
  ReportMail mail;
  mail.message.from = from;
  mail.message.to = to;
  mail.message.subject = ReportSubject(facts);
  // A run that printed nothing gets only its text; the documents are not looked at.
  if (facts.printed_nothing) {
    mail.message.body = EmptyReportBody(facts);
    return mail;
  }
  std::vector<std::string> attached;
  std::vector<LinkedDocument> linked;
  std::size_t total = 0;
  for (const Document& document : documents) {
    const std::size_t size = EncodedSize(document.bytes.size());
    if (total + size <= attach_limit) {
      total += size;
      attached.push_back(document.file_name);
      mail.message.attachments.push_back({document.file_name, document.media_type, document.bytes});
    } else {
      linked.push_back({document.file_name, size, document.url});
      mail.linked.push_back(document.file_name);
    }
  }
  mail.message.body = ReportBody(facts, attached, linked, attach_limit);
  return mail;
}

MailMessage ComposeFailureNotice(const RunFacts& facts, const std::vector<SendResult>& failed,
                                 int tries, const std::string& from, const std::string& owner) {
  MailMessage message;
  message.from = from;
  message.to = {owner};
  message.subject = FailureNoticeSubject(facts);
  message.body = FailureNoticeBody(facts, failed, tries);
  return message;
}

}  // namespace mailer
