// The renderings built on the page model (bands on the report's column grid):
// the printed document (pdf) and the spreadsheets (xlsx, csv).
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/printworks/layout.h"
#include "host/printworks/sink.h"

namespace printworks {

// What the host tells a page rendering about the run.
struct PageOptions {
  std::string version;  // the plug-in's Versao text, in every page's footer
  std::string issued;   // date and time issued, as the header prints it
  std::string created;  // the same moment for the document's metadata (ISO 8601, with
                        // its offset from UTC: "2025-01-01T00:00:00+00:00")
};

// `zebra`: the sections shaded alternately.
std::unique_ptr<TnReportSink> MakePdfSink(std::ostream& out, const TnLayout& layout,
                                          std::vector<int> zebra, const PageOptions& options);

// One row per printed line, one column per grid column, typed cells.
std::unique_ptr<TnReportSink> MakeXlsxSink(std::ostream& out, const TnLayout& layout);
std::unique_ptr<TnReportSink> MakeCsvSink(std::ostream& out, const TnLayout& layout);

}  // namespace printworks
