#include "host/report-host/rendering.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "host/printworks/page_sinks.h"
#include "host/vcl/datetime.h"

namespace report_host {

namespace {

// A moment as the date-time value of its calendar fields.
vcl::TDateTime FromFields(const std::tm& t) {
  return vcl::EncodeDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday) +
         vcl::EncodeTime(t.tm_hour, t.tm_min, t.tm_sec > 59 ? 59 : t.tm_sec, 0);
}

// The moment the document is issued, on the clocks of this process's time
// zone (TZ), and their offset from UTC in minutes: now, or the moment
// SOURCE_DATE_EPOCH gives (seconds since 1970, UTC), so that documents can
// be made again byte for byte, for comparisons and reproducible files.
struct Issued {
  vcl::TDateTime at;
  int offset_minutes = 0;
};

Issued IssuedAt() {
  std::time_t instant = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    const long long seconds = std::strtoll(epoch, &end, 10);
    if (end != epoch && *end == '\0' && seconds >= 0) instant = static_cast<std::time_t>(seconds);
  }
  std::tm local{}, utc{};
#if defined(_WIN32)
  localtime_s(&local, &instant);
  gmtime_s(&utc, &instant);
#else
  localtime_r(&instant, &local);
  gmtime_r(&instant, &utc);
#endif
  const vcl::TDateTime at = FromFields(local);
  const double minutes = (at - FromFields(utc)) * 24 * 60;
  return {at, static_cast<int>(minutes + (minutes < 0 ? -0.5 : 0.5))};
}

// "+hh:mm" or "-hh:mm".
std::string Offset(int minutes) {
  char text[8];
  const int size = minutes < 0 ? -minutes : minutes;
  std::snprintf(text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+', size / 60 % 100,
                size % 60);
  return text;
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
  const Issued issued = IssuedAt();
  const vcl::TDateTime now = issued.at;
  options.issued = vcl::DateToStr(now) + " " + vcl::FormatDateTime("hh:nn", now);
  options.created = vcl::FormatDateTime("yyyy-mm-dd", now) + "T" +
                    vcl::FormatDateTime("hh:nn:ss", now) + Offset(issued.offset_minutes);
  return printworks::MakePdfSink(out, layout, std::move(zebra), options);
}

}  // namespace report_host
