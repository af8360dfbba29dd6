// The renderings built on the page model (bands on the report's column grid):
// the printed document (pdf) and, later, the spreadsheets.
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
  std::string created;  // the same moment for the document's metadata (ISO 8601)
};

// `zebra`: the sections shaded alternately.
std::unique_ptr<TnReportSink> MakePdfSink(std::ostream& out, const TnLayout& layout,
                                          std::vector<int> zebra, const PageOptions& options);

}  // namespace printworks
