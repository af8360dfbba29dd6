// The portal's script, style and HTML files (portal.js, portal.css,
// schedules.js, home.js, report.html, schedules.html beside this file),
// built into the program as byte arrays by cmake/EmbedFile.cmake: the server
// reads nothing from disk to serve them, and the pages load the scripts by
// address, never as inline script.
//
// portal.js is the script of a report's page: the form driven through the
// API, type-ahead lists for the controls that take codes of the agency's
// records, the values checked beside each field before a run, the run
// followed from its own address, its documents shown, downloaded and
// printed; the person's favourites saved, run and deleted. The form starts
// from the person's latest run of the report (kept by the server, never in
// the browser, which several people may share), or from the run the address
// follows.
#include "host/report-server/http/pages/page_files.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "host/report-server/http/pages/home_page.h"
#include "host/report-server/http/pages/pages.h"
#include "host/report-server/http/pages/schedule_page.h"

namespace reportserver {

extern const unsigned char kPortalJs[];
extern const size_t kPortalJsSize;
extern const unsigned char kPortalCss[];
extern const size_t kPortalCssSize;
extern const unsigned char kSchedulesJs[];
extern const size_t kSchedulesJsSize;
extern const unsigned char kHomeJs[];
extern const size_t kHomeJsSize;
extern const unsigned char kReportHtml[];
extern const size_t kReportHtmlSize;
extern const unsigned char kSchedulesHtml[];
extern const size_t kSchedulesHtmlSize;

namespace {

std::string_view TextOf(const unsigned char* bytes, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(bytes), size);
}

}  // namespace

const std::string& PortalJs() {
  static const std::string js(TextOf(kPortalJs, kPortalJsSize));
  return js;
}

const std::string& PortalCss() {
  static const std::string css(TextOf(kPortalCss, kPortalCssSize));
  return css;
}

const std::string& SchedulesJs() {
  static const std::string js(TextOf(kSchedulesJs, kSchedulesJsSize));
  return js;
}

const std::string& HomeJs() {
  static const std::string js(TextOf(kHomeJs, kHomeJsSize));
  return js;
}

const PageTemplate& ReportTemplate() {
  static const PageTemplate page(TextOf(kReportHtml, kReportHtmlSize));
  return page;
}

const PageTemplate& SchedulesTemplate() {
  static const PageTemplate page(TextOf(kSchedulesHtml, kSchedulesHtmlSize));
  return page;
}

}  // namespace reportserver
