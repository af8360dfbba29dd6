// What would stop or empty a run, found before it starts: each control's
// text read as its layout says (a date, a number, a selection of codes, one
// code of a list), a range whose start comes after its end, and codes that
// name no record. The reading is the runtime's and the data layer's own (the
// reports read their parameters the same way); the report still decides
// when it runs.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/printworks/layout.h"
#include "host/report-server/forms/lookup_lists.h"

namespace reportserver {

struct Problem {
  std::string name;     // the control, as the layout names it
  std::string message;  // in Portuguese, for a person
};

// How many records of a list have a code within one item of a selection
// ("5" or "5-9"), within `office` when the list is per office.
using CodeCounter = std::function<int(const LookupList& list, const std::string& item,
                                      const std::string& office)>;

// The problems of `texts` (the enabled controls' texts, by name), in form
// order, at most one per control. Codes are counted with `count` only for
// texts that read well; an empty `count` checks no codes.
std::vector<Problem> CheckForm(const printworks::TnLayout& layout,
                               const std::map<std::string, std::string>& texts,
                               const CodeCounter& count);

}  // namespace reportserver
