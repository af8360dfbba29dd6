// Readable views of what a plug-in did in a recorded run (PluginRun), shared
// by the report tests. Printed values are looked up by name without regard
// to case, as the report engine does; a value the plug-in never set reads as
// `unset` ("<unset>" unless a view says otherwise).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/printworks/sink.h"
#include "host/vcl/strings.h"
#include "tests/support/plugin_harness.h"

namespace testing_support {

inline const char* const kUnset = "<unset>";

// The value `name` showed when the section event `e` was recorded.
inline std::string Shown(const printworks::RecordedEvent& e, const std::string& name,
                         const std::string& unset = kUnset) {
  for (const auto& [n, v] : e.params)
    if (vcl::SameText(n, name)) return v;
  return unset;
}

// The value `name` showed at every print of `section`, in order.
inline std::vector<std::string> ShownAt(const PluginRun& run, int section,
                                        const std::string& name,
                                        const std::string& unset = kUnset) {
  std::vector<std::string> values;
  for (const auto& e : run.sink.Events())
    if (e.event == "section" && e.section == section) values.push_back(Shown(e, name, unset));
  return values;
}

// One text per printed section: the section number, then the values that
// the named printed parameters showed at that moment ("8|00001|3").
// Sections not named in `columns` print their number only.
inline std::vector<std::string> Printed(const PluginRun& run,
                                        const std::map<int, std::vector<std::string>>& columns) {
  std::vector<std::string> lines;
  for (const auto& e : run.sink.Events()) {
    if (e.event != "section") continue;
    std::string line = std::to_string(e.section);
    auto it = columns.find(e.section);
    if (it != columns.end()) {
      for (const auto& name : it->second) line += "|" + Shown(e, name);
    }
    lines.push_back(line);
  }
  return lines;
}

// One line per section ("9 pImovel=...|pProprietario=...", a value never set
// reading as empty) and per progress call ("progress 1/2"), in the order they
// happened; sets are left out.
inline std::vector<std::string> Trace(const PluginRun& run,
                                      const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& e : run.sink.Events()) {
    if (e.event == "section") {
      std::string line = std::to_string(e.section);
      for (size_t i = 0; i < names.size(); ++i)
        line += (i == 0 ? " " : "|") + names[i] + "=" + Shown(e, names[i], "");
      out.push_back(line);
    } else if (e.event == "progress") {
      out.push_back("progress " + std::to_string(e.current) + "/" + std::to_string(e.total));
    }
  }
  return out;
}

// Sets, sections, progress calls, page ends and captions in the order they
// happened, as PluginRun::Lines writes them; the error is left out.
inline std::vector<std::string> Trace(const PluginRun& run) {
  std::vector<std::string> lines;
  for (const auto& line : run.Lines())
    if (line.rfind("error ", 0) != 0) lines.push_back(line);
  return lines;
}

// Only the printing skeleton: sections, progress calls and page ends.
inline std::vector<std::string> Skeleton(const PluginRun& run) {
  std::vector<std::string> lines;
  for (const auto& line : Trace(run))
    if (line.rfind("set ", 0) != 0 && line.rfind("caption ", 0) != 0) lines.push_back(line);
  return lines;
}

// Section numbers only, in order.
inline std::vector<int> Sections(const PluginRun& run) {
  std::vector<int> out;
  for (const auto& e : run.sink.Events())
    if (e.event == "section") out.push_back(e.section);
  return out;
}

// Every value the plug-in set for `name`, in order.
inline std::vector<std::string> SetsOf(const PluginRun& run, const std::string& name) {
  std::vector<std::string> values;
  for (const auto& e : run.sink.Events())
    if (e.event == "set" && e.name == name) values.push_back(e.value);
  return values;
}

// The value last set for a printed parameter, or "<unset>".
inline std::string LastSet(const PluginRun& run, const std::string& name) {
  const std::vector<std::string> values = SetsOf(run, name);
  return values.empty() ? kUnset : values.back();
}

// True when a run that raised printed, set and showed nothing before it.
inline bool OnlyTheError(const PluginRun& run) {
  return run.Lines() == std::vector<std::string>{"error " + run.error};
}

// `defaults` with the values of `params` put over them (names compared
// without regard to case); names only in `params` come last.
inline ParamList Merge(ParamList defaults, const ParamList& params) {
  for (const auto& [name, value] : params) {
    bool found = false;
    for (auto& [n, v] : defaults)
      if (vcl::SameText(n, name)) v = value, found = true;
    if (!found) defaults.emplace_back(name, value);
  }
  return defaults;
}

}  // namespace testing_support
