#include "host/report-server/forms/typed_values.h"

#include <regex>

#include "host/report-server/forms/office_scope.h"
#include "host/report-server/scheduler/relative_dates.h"
#include "host/vcl/strings.h"

namespace reportserver {

namespace {

std::string Lower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Whether the text is written as codes (one, or a selection of codes and
// ranges), right or wrong: what the selection check reads, never a name.
bool LooksLikeCodes(const std::string& text) {
  return text.find_first_not_of("0123456789 ;,-") == std::string::npos;
}

// The office the lists per office are narrowed to: the last one the edits
// name, else the one a person limited to some offices is preset to.
std::string EditedOffice(const std::vector<hosting::Edit>& params, const OfficeScope& scope) {
  std::string office;
  for (const auto& [name, value] : params) {
    if (IsOfficeParameter(name)) office = value;
  }
  if (office.empty() && !scope.empty() && !store::AllOffices(scope)) office = scope.front();
  return office;
}

// The one record of `list` whose name holds `typed`: a name equal to it
// (letter case aside) wins over names that only contain it.
std::optional<LookupEntry> OneRecord(const std::vector<LookupEntry>& found, const std::string& typed,
                                     std::string* problem, const LookupList& list) {
  if (found.size() == 1) return found.front();
  std::optional<LookupEntry> same;
  int equal = 0;
  for (const LookupEntry& entry : found) {
    if (Lower(vcl::Trim(entry.text)) == Lower(typed)) {
      same = entry;
      ++equal;
    }
  }
  if (equal == 1) return same;
  if (found.empty()) {
    *problem = std::string(list.none) + " com '" + typed + "'.";
  } else {
    *problem = "Há " + std::string(found.size() >= LookupSource::kMaxEntries ? "muitos" : "vários") +
               " com '" + typed + "' (" + std::to_string(found.size()) +
               (found.size() >= LookupSource::kMaxEntries ? " ou mais" : "") +
               "): escolha um na lista.";
  }
  return std::nullopt;
}

}  // namespace

std::string DateOfWord(const std::string& text, scheduler::Instant now, const std::string& zone) {
  const std::string word = Lower(vcl::Trim(text));
  if (word == "hoje") return scheduler::ResolveRelativeDate("@hoje", now, zone);
  if (word == "ontem") return scheduler::ResolveRelativeDate("@ontem", now, zone);
  static const std::regex day_month(R"((\d{1,2})/(\d{1,2}))");
  std::smatch parts;
  if (!std::regex_match(word, parts, day_month)) return "";
  const int year = static_cast<int>(scheduler::LocalDate(now, zone).year());
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(std::stoul(parts[2].str())),
                                         std::chrono::day(std::stoul(parts[1].str()))};
  if (!date.ok()) return "";
  char out[16];
  std::snprintf(out, sizeof out, "%02u/%02u/%04d", unsigned(date.day()), unsigned(date.month()), year);
  return out;
}

TypedValues ResolveTyped(const ReportEntry& report, std::vector<hosting::Edit> params,
                         LookupSource& names, const OfficeScope& scope, scheduler::Instant now,
                         const std::string& zone) {
  TypedValues result;
  // Edits of one control: the last one decides, so only it is resolved.
  std::map<std::string, size_t> last;
  for (size_t i = 0; i < params.size(); ++i) last[vcl::UpperAscii(params[i].first)] = i;
  const std::string office = EditedOffice(params, scope);
  for (size_t i = 0; i < params.size(); ++i) {
    auto& [name, value] = params[i];
    const printworks::LayoutFormControl* control = Catalogue::LayoutControl(report, name);
    const std::string typed = vcl::Trim(value);
    if (!control || typed.empty() || last[vcl::UpperAscii(name)] != i) continue;
    if (control->kind == "date") {
      const std::string date = DateOfWord(typed, now, zone);
      if (date.empty()) continue;
      value = date;
      result.resolved.push_back({name, date, date});
      continue;
    }
    const LookupList* list = FindLookupList(control->lookup);
    if (!list || LooksLikeCodes(typed) || typed.size() > LookupSource::kMaxText) continue;
    std::string problem;
    auto found = OneRecord(names.Search(*list, typed, scope, list->follows_office ? office : ""),
                           typed, &problem, *list);
    if (!found) {
      result.problems.push_back({control->name, problem});
      continue;
    }
    value = found->value;
    result.resolved.push_back({name, found->value, found->text});
  }
  result.params = std::move(params);
  return result;
}

}  // namespace reportserver
