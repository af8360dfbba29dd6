// The plug-ins of a plug-in directory, for `report-host --list` and the
// list of reports in `--help`.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace report_host {

// The deliverable names (file names without ".so") in DIR, sorted; none when
// DIR cannot be read.
std::vector<std::string> PluginNames(const std::filesystem::path& dir);

// One line per plug-in in PLUGIN_DIR, sorted by name: name, a tab, its
// layout's title, a tab, its Versao text (empty when the library registered
// no class). A library that cannot be loaded is a set-up error.
void WritePluginList(const std::filesystem::path& plugin_dir,
                     const std::filesystem::path& layout_dir, std::ostream& out);

// "Reports:" and one line per plug-in with its layout's title, for --help;
// nothing is loaded. Empty when there are no plug-ins. A layout that cannot
// be read leaves its title empty and its reason on standard error.
std::string ReportsHelp(const std::filesystem::path& plugin_dir,
                        const std::filesystem::path& layout_dir);

}  // namespace report_host
