#include "host/report-server/forms/record_names.h"

#include "host/report-server/ops/log.h"

namespace reportserver {

std::string RecordName(LookupSource& names, const LookupList& list, const std::string& code,
                       const std::string& office) {
  if (code.empty() || code.size() > LookupSource::kMaxText) return "";
  try {
    for (const LookupEntry& entry : names.Search(list, code, {"*"}, office)) {
      if (entry.value == code) return entry.text;
    }
  } catch (const std::exception& e) {
    // A name is a courtesy: the code stands for it, and what asked for it
    // (a refusal, a run's labels, a mail) goes on.
    LogEvent("record-name-not-found", {{"list", std::string(list.name)}, {"code", code}, {"error", e.what()}});
  }
  return "";
}

std::map<std::string, std::string> OfficeNamesOf(LookupSource& names,
                                                 const std::vector<std::string>& codes) {
  std::map<std::string, std::string> found;
  const LookupList* list = FindLookupList("escritorios");
  if (!list) return found;
  for (const std::string& code : codes) {
    const std::string name = RecordName(names, *list, code, "");
    if (!name.empty()) found[code] = name;
  }
  return found;
}

}  // namespace reportserver
