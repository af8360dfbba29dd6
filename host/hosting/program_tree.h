// Where a program finds its pieces. Two trees are known, told apart by
// where the program itself lies:
//   the build tree      build/bin, build/plugins, build/layouts; the data
//                       (the demo database, the portal's store and
//                       documents) in build/demo;
//   an installed tree   <prefix>/bin, <prefix>/lib/agency-reports/plugins,
//                       <prefix>/share/agency-reports/layouts; the data in
//                       the system's state folder (/var/lib/agency-reports)
//                       and the portal's configuration in
//                       /etc/agency-reports.
// The installed tree may be moved as a whole (its programs find the rest
// relative to themselves); only the data and configuration places are fixed.
#pragma once

#include <filesystem>

namespace hosting {

struct ProgramTree {
  bool installed = false;
  std::filesystem::path programs;  // the folder of the running program
  std::filesystem::path plugins;
  std::filesystem::path layouts;
  std::filesystem::path data;              // the default data folder
  std::filesystem::path demo_database;     // empty in an installed tree
  std::filesystem::path default_config;    // empty in the build tree
};

// The tree of the running program (Linux: found through /proc/self/exe).
ProgramTree ThisProgramTree();

// The tree of a program lying in `programs`.
ProgramTree ProgramTreeAt(const std::filesystem::path& programs);

}  // namespace hosting
