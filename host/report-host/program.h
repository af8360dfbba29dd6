// What the host program needs of its operating system: the directory of its
// own executable, and a command line and standard streams that carry UTF-8
// bytes unchanged (on Windows the arguments come from the UTF-16 command line
// and the streams are switched to binary, so "\n" stays "\n").
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace report_host {

std::filesystem::path ProgramDirectory();

// The arguments in UTF-8; on Windows re-read from the command line.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Standard output and error pass bytes through untranslated.
void UseBinaryStreams();

// Standard output and standard error are the same terminal.
bool OutputAndErrorsOnOneTerminal();

}  // namespace report_host
