/*
 * Gives the host its executable's directory, its arguments as UTF-8 and standard streams that pass
 * bytes unchanged. It also tells whether standard output and standard error share one terminal.
 * Each function has a Windows body and a POSIX body chosen at compile time. On POSIX the arguments
 * and streams pass through untouched.
 */
#include "host/report-host/program.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>

namespace report_host {

namespace fs = std::filesystem;

#if defined(_WIN32)

namespace {

std::string Utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The size returned counts the terminating null, so the string holds n - 1 characters; a failed
  // conversion (n of 0) gives an empty string.
  std::string out(n > 0 ? n - 1 : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

fs::path ProgramDirectory() {
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD n = 0;
  // The call returns the full buffer size when the path was cut short, so the buffer doubles (260,
  // 520, 1040, ...) until the returned length is smaller.
  while ((n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()))) ==
         buffer.size()) {
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(n);
  return fs::path(buffer).parent_path();
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // When the command line cannot be split, the narrow argv is used as given.
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return out;
}

void UseBinaryStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// A console is not told apart from another here: the message is printed by
// both the rendering and the host, as on any other output.
bool OutputAndErrorsOnOneTerminal() { return false; }

#else

fs::path ProgramDirectory() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Without /proc/self/exe, for instance on a system with no procfs, the current directory stands
  // in for the program's.
  return ec ? fs::current_path() : exe.parent_path();
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void UseBinaryStreams() {}

bool OutputAndErrorsOnOneTerminal() {
  if (!isatty(STDOUT_FILENO) || !isatty(STDERR_FILENO)) return false;
  struct stat out {}, err {};
  // Both descriptors must be terminals, and the same device number means the same terminal; two
  // different pseudo-terminals differ in st_rdev.
  return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
         out.st_rdev == err.st_rdev;
}

#endif

}  // namespace report_host
