#include "host/report-host/rendering.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "host/printworks/page_sinks.h"
#include "host/vcl/datetime.h"

namespace report_host {

namespace {

// The moment the document is issued, on the clocks of this process's time
// zone (TZ): now, or the moment SOURCE_DATE_EPOCH gives (seconds since
// 1970, UTC), so that documents can be made again byte for byte, for
// comparisons and reproducible files.
vcl::TDateTime IssuedAt() {
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    const long long seconds = std::strtoll(epoch, &end, 10);
    std::tm local{};
    const std::time_t instant = static_cast<std::time_t>(seconds);
    if (end != epoch && *end == '\0' && seconds >= 0 && localtime_r(&instant, &local)) {
      return vcl::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
             vcl::EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), 0);
    }
  }
  return vcl::Now();
}

}  // namespace

std::unique_ptr<printworks::TnReportSink> MakeRendering(const std::string& format,
                                                        std::ostream& out,
                                                        const printworks::TnLayout& layout,
                                                        std::vector<int> zebra,
                                                        const std::string& version) {
  if (format == "jsonl") return printworks::MakeJsonlSink(out);
  if (format == "html") return printworks::MakeHtmlSink(out, layout, std::move(zebra));
  if (format == "text") return printworks::MakeTextSink(out, layout);
  if (format == "xlsx") return printworks::MakeXlsxSink(out, layout);
  if (format == "csv") return printworks::MakeCsvSink(out, layout);
  printworks::PageOptions options;
  options.version = version;
  const vcl::TDateTime now = IssuedAt();
  options.issued = vcl::DateToStr(now) + " " + vcl::FormatDateTime("hh:nn", now);
  options.created = vcl::FormatDateTime("yyyy-mm-dd", now) + "T" +
                    vcl::FormatDateTime("hh:nn:ss", now);
  return printworks::MakePdfSink(out, layout, std::move(zebra), options);
}

}  // namespace report_host
