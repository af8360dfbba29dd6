// Every text the portal's mail carries, in Portuguese: the report mail's
// subject and body, the body of a run that printed no line, the lines for a
// document too large to attach, and the failure notice to a schedule's
// owner.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/report-server/mailer/smtp_sender.h"

namespace mailer {

// What a mail tells of a run.
struct RunFacts {
  std::string report_title;
  std::string office;     // empty: not named
  std::string period;     // e.g. "01/11/2026 a 30/11/2026"; empty: not named
  std::string ran_at;     // e.g. "14/12/2026 08:00"
  long long rows = -1;    // -1: not known
  long long pages = -1;   // -1: not known
  bool printed_nothing = false;
};

// A document sent as a link because attaching it would pass the limit.
struct LinkedDocument {
  std::string file_name;
  std::size_t encoded_size = 0;
  std::string url;  // empty: no public address configured
};

std::string ReportSubject(const RunFacts& facts);
std::string ReportBody(const RunFacts& facts, const std::vector<std::string>& attached,
                       const std::vector<LinkedDocument>& linked, std::size_t attach_limit);
// The mail of a run that printed no line.
std::string EmptyReportBody(const RunFacts& facts);

std::string FailureNoticeSubject(const RunFacts& facts);
std::string FailureNoticeBody(const RunFacts& facts, const std::vector<SendResult>& failed,
                              int tries);

// "10 MiB", "12,5 MiB", "300 KiB", "12 bytes".
std::string SizeText(std::size_t bytes);

}  // namespace mailer
