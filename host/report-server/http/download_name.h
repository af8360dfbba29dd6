// The file name a run's document is downloaded as: the report's title and
// the period it covers, in plain letters, e.g.
// "Movimentacao-de-Placas-01-01-2024-a-31-03-2024.pdf".
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/hosting/form.h"
#include "host/printworks/layout.h"

namespace reportserver {

// `params` are the run's edits; a date the run did not set is the layout's
// default. The period is the first date control that starts a range (with
// its end), else the first date control.
std::string DownloadName(const printworks::TnLayout& layout, const std::vector<hosting::Edit>& params,
                         const std::string& extension);

// What each document format (html, pdf, txt, jsonl, xlsx, csv) is sent as:
// its media type, and whether a browser should save it rather than show it.
struct DocumentType {
  const char* media;
  bool attachment;
};
const std::map<std::string, DocumentType>& DocumentTypes();

// `text` with accents dropped and every run of other characters than ASCII
// letters and digits turned into one '-', none at the ends.
std::string PlainName(const std::string& text);

}  // namespace reportserver
