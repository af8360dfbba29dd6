/*
 * Checks a form's submitted texts against the report's layout before a run. Each control is read
 * as its kind. Controls tied to a known list then have their codes counted by the caller's
 * CodeCounter, narrowed to the chosen office. Range pairs are compared last. The answer holds at
 * most one problem per control, in layout order, and skips blank or missing texts.
 */
#include "host/report-server/forms/checks.h"

#include <optional>

#include "host/dataworks/sql.h"
#include "host/vcl/convert.h"
#include "host/vcl/datetime.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/strings.h"

namespace reportserver {

namespace {

// Codes of one control looked up at most: a longer selection is left to the
// report.
constexpr size_t kMaxCountedItems = 20;

// Appended after the data layer's own message when a selection will not parse.
constexpr char kSelectionHint[] = " Use códigos e intervalos separados por ; (ex.: 1-5; 8).";

// The items of a selection text already accepted by the data layer.
std::vector<std::string> SelectionItems(const std::string& text) {
  std::vector<std::string> items;
  std::string item;
  // Both ';' and ',' separate items, and the extra ';' flushes the last one: "1-5; 8" gives "1-5"
  // and "8". Empty items are dropped.
  for (char c : text + ";") {
    if (c == ';' || c == ',') {
      item = vcl::Trim(item);
      if (!item.empty()) items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  return items;
}

// The text read as its kind, or the message saying why it cannot be.
std::optional<std::string> ReadProblem(const printworks::LayoutFormControl& control,
                                       const std::string& text) {
  // Only the kinds "date", "number" and "selection" are read as such. Any other control tied to a
  // list must hold an integer code.
  if (control.kind == "date") {
    vcl::TDateTime date;
    if (!vcl::TryStrToDate(text, date)) return "Data inválida: '" + text + "'. Use dd/mm/aaaa.";
  } else if (control.kind == "number") {
    double number;
    if (!vcl::TryStrToFloat(text, number)) {
      return "Número inválido: '" + text + "'. Use só algarismos e a vírgula decimal.";
    }
  } else if (control.kind == "selection") {
    try {
      // The filter it builds is discarded. The call only tests whether the text parses, with "C"
      // as the field name.
      dataworks::FilterInterval("C", text, dataworks::TnpqTypeInclusionExV::tieIncluir, false, 0);
    } catch (const vcl::Exception& e) {
      return std::string(e.what()) + "." + kSelectionHint;
    }
  } else if (!control.lookup.empty()) {
    int code;
    if (!vcl::TryStrToInt(text, code)) return "Código inválido: '" + text + "'. Escolha um da lista.";
  }
  return std::nullopt;
}

// Both ends read as the start's kind; the end before the start is a problem.
std::optional<std::string> RangeProblem(const printworks::LayoutFormControl& start,
                                        const std::string& start_text,
                                        const std::string& end_text) {
  // The end is read as the start's kind, and only dates and numbers are compared. If either end
  // cannot be read, the range gives no problem here.
  if (start.kind == "date") {
    vcl::TDateTime from, to;
    // The test is strict: equal ends pass.
    if (vcl::TryStrToDate(start_text, from) && vcl::TryStrToDate(end_text, to) && to < from) {
      return "Anterior a '" + start.caption + "' (" + vcl::Trim(start_text) + ").";
    }
  } else if (start.kind == "number") {
    double from, to;
    if (vcl::TryStrToFloat(start_text, from) && vcl::TryStrToFloat(end_text, to) && to < from) {
      return "Menor que '" + start.caption + "' (" + vcl::Trim(start_text) + ").";
    }
  }
  return std::nullopt;
}

std::string NoRecord(const LookupList& list, const std::string& item) {
  const size_t dash = item.find('-');
  // An item with a dash is an interval: "1-5" gives "... com código entre 1 e 5."; a lone code
  // gives "... com o código 8.".
  if (dash == std::string::npos) {
    return std::string(list.none) + " com o código " + item + ".";
  }
  return std::string(list.none) + " com código entre " +
         vcl::Trim(item.substr(0, dash)) + " e " + vcl::Trim(item.substr(dash + 1)) + ".";
}

}  // namespace

std::vector<Problem> CheckForm(const printworks::TnLayout& layout,
                               const std::map<std::string, std::string>& texts,
                               const CodeCounter& count) {
  auto text_of = [&texts](const std::string& name) -> const std::string* {
    auto it = texts.find(name);
    return it == texts.end() ? nullptr : &it->second;
  };
  std::string office;
  std::string office_control;
  // If several controls use the "escritorios" list, the last one that has a text supplies the
  // office.
  for (const printworks::LayoutFormControl& control : layout.form) {
    if (control.lookup == "escritorios" && text_of(control.name)) {
      office = *text_of(control.name);
      office_control = control.name;
    }
  }

  std::map<std::string, std::string> found;
  for (const printworks::LayoutFormControl& control : layout.form) {
    const std::string* text = text_of(control.name);
    if (!text || vcl::Trim(*text).empty()) continue;
    // A text that cannot be read gets that message, and its codes are not looked up.
    if (auto problem = ReadProblem(control, *text)) {
      found[control.name] = *problem;
      continue;
    }
    const LookupList* list = FindLookupList(control.lookup);
    // Without a known list or a counter, only the reading check applies.
    if (!list || !count) continue;
    // A lone 0 is "all" where a single code is asked for, except the office.
    const bool all = control.kind != "selection" && vcl::Trim(*text) == "0" &&
                     control.lookup != "escritorios";
    if (all) continue;
    const std::vector<std::string> items = SelectionItems(*text);
    // Past 20 items, no item of this control is looked up at all.
    if (items.size() > kMaxCountedItems) continue;
    // A bad office narrows nothing: its own message says what is wrong.
    const std::string narrow = found.count(office_control) ? "" : office;
    for (const std::string& item : items) {
      // The first item with no record gives the control's one message, and the remaining items are
      // not counted.
      if (count(*list, item, narrow) == 0) {
        found[control.name] = NoRecord(*list, item);
        break;
      }
    }
  }
  for (const printworks::LayoutFormControl& start : layout.form) {
    // A range whose either end already has a problem is not compared. A bad range is reported on
    // the end control.
    if (start.range_end.empty() || found.count(start.name) || found.count(start.range_end)) continue;
    const std::string* from = text_of(start.name);
    const std::string* to = text_of(start.range_end);
    if (!from || !to || vcl::Trim(*from).empty() || vcl::Trim(*to).empty()) continue;
    if (auto problem = RangeProblem(start, *from, *to)) found[start.range_end] = *problem;
  }

  std::vector<Problem> problems;
  // found is ordered by name, so walking the layout again returns the problems in form order.
  for (const printworks::LayoutFormControl& control : layout.form) {
    auto it = found.find(control.name);
    if (it != found.end()) problems.push_back({control.name, it->second});
  }
  return problems;
}

}  // namespace reportserver
