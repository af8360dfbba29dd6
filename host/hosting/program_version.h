// What a program of the project prints for --version: its name, the
// project's version and the commit it was built from, on one line, e.g.
// "report-server 1.0.0 (commit 3f2a9c1d0b7e)".
#pragma once

#include <string>

namespace hosting {

std::string ProgramVersion(const std::string& program);

}  // namespace hosting
