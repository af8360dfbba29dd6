/*
 * Works out where a program finds its plug-ins, layouts and data from the folder it runs in. A
 * plugins folder under the package libraries marks an installed tree, whose data and configuration
 * places are fixed when the project is built. Otherwise the build tree's folders beside the
 * program folder are used, with the demo database in the demo folder.
 */
#include "host/hosting/program_tree.h"

#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace hosting {

namespace {

fs::path RunningProgramFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // When /proc/self/exe cannot be read, the current folder is taken instead.
  return ec ? fs::current_path() : exe.parent_path();
}

}  // namespace

ProgramTree ProgramTreeAt(const fs::path& programs) {
  ProgramTree tree;
  tree.programs = programs;
  const fs::path package_libraries = (programs / AGENCY_PROGRAMS_TO_PACKAGE_LIBRARIES).lexically_normal();
  std::error_code ec;
  tree.installed = fs::is_directory(package_libraries / "plugins", ec);
  if (tree.installed) {
    tree.plugins = package_libraries / "plugins";
    tree.layouts = (programs / AGENCY_PROGRAMS_TO_PACKAGE_DATA / "layouts").lexically_normal();
    tree.data = AGENCY_STATE_FOLDER;
    tree.default_config = AGENCY_CONFIG_FILE;
  } else {
    // lexically_normal folds the '..', so a program in build/bin gets build/plugins.
    tree.plugins = (programs / ".." / "plugins").lexically_normal();
    tree.layouts = (programs / ".." / "layouts").lexically_normal();
    tree.data = (programs / ".." / "demo").lexically_normal();
    tree.demo_database = tree.data / "agency.fdb";
  }
  return tree;
}

ProgramTree ThisProgramTree() { return ProgramTreeAt(RunningProgramFolder()); }

}  // namespace hosting
