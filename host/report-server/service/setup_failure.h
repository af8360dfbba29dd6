// Why the portal cannot start or a command cannot run, before any work is
// done: a wrong option, a database that does not open, a port in use. The
// message reaches the person as it is, on one line, and the program exits 2.
#pragma once

#include <string>

namespace reportserver {

struct SetUpError {
  std::string message;
};

constexpr int kExitSetUp = 2;

}  // namespace reportserver
