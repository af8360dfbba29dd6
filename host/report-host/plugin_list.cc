/*
 * Lists the plug-in libraries of one directory by file stem, and gives each its layout title.
 * PluginNames is the single scan behind both WritePluginList and ReportsHelp, so both show the
 * same sorted set of names. The list loads every library to read its version. The help only reads
 * layouts and keeps going when one of them fails.
 */
#include "host/report-host/plugin_list.h"

#include <algorithm>
#include <iostream>

#include "host/hosting/plugin.h"
#include "host/hosting/setup_error.h"
#include "host/vcl/dynamic_library.h"

namespace fs = std::filesystem;

namespace report_host {

using hosting::LoadLayout;
using hosting::Plugin;

std::vector<std::string> PluginNames(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // Opening the directory with an error code means a missing or unreadable directory yields no
  // entries, and so an empty list, instead of an exception.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    // The suffix is compared before the file's type is queried; an entry whose status cannot be
    // read counts as not a regular file and is skipped.
    if (entry.path().extension() == vcl::kLibrarySuffix && entry.is_regular_file(ec)) {
      names.push_back(entry.path().stem().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

void WritePluginList(const fs::path& plugin_dir, const fs::path& layout_dir, std::ostream& out) {
  for (const std::string& name : PluginNames(plugin_dir)) {
    // The library is opened by an absolute path rebuilt from the stem and the suffix. A library or
    // layout that fails here propagates out of the whole list.
    Plugin plugin(fs::absolute(plugin_dir / (name + vcl::kLibrarySuffix)));
    out << name << '\t' << LoadLayout(name, layout_dir).title << '\t' << plugin.Version()
        << '\n';
  }
}

std::string ReportsHelp(const fs::path& plugin_dir, const fs::path& layout_dir) {
  const std::vector<std::string> names = PluginNames(plugin_dir);
  if (names.empty()) return "";
  size_t width = 0;
  for (const std::string& name : names) width = std::max(width, name.size());
  std::string text = "Reports:\n";
  for (const std::string& name : names) {
    std::string title;
    try {
      title = LoadLayout(name, layout_dir).title;
    } catch (const std::exception& e) {
      // The help still lists the report, without a title; the run of that
      // report refuses the layout. The reason goes to standard error.
      std::cerr << "report-host: " << hosting::OneLine(e.what()) << std::endl;
    }
    // Two spaces past the longest name align every title in one column: with names "Ab" and
    // "Abcd", width is 4, "Ab" gets 4 spaces and "Abcd" gets 2.
    text += "  " + name + std::string(width - name.size() + 2, ' ') + title + "\n";
  }
  return text;
}

}  // namespace report_host
