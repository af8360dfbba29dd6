/*
 * Flattens a message to one line: trailing CR and LF go, and inner ones become spaces.
 */
#include "host/hosting/setup_error.h"

namespace hosting {

std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace hosting
