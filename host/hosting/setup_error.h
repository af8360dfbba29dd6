// The errors of setting a run up, before anything prints: a plug-in that
// cannot be loaded, a layout that cannot be read, an edit the form refuses.
// Their messages reach the user as they are (report-host exits with status 2),
// on one line.
#pragma once

#include <stdexcept>
#include <string>

namespace hosting {

struct SetUpError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// An edit naming a parameter the form lacks.
struct UnknownParameter : SetUpError {
  using SetUpError::SetUpError;
};
// An edit that would change the text of a closed (disabled) control.
struct ClosedControl : SetUpError {
  using SetUpError::SetUpError;
};

// A message as the one line a program writes on standard error: line breaks
// inside become blanks, those at the end go.
std::string OneLine(std::string text);

}  // namespace hosting
