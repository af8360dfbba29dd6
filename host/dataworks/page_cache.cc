/*
 * Reads the page-cache size for the engine from AGENCY_PAGE_BUFFERS. An unset or empty variable
 * gives kReportPageBuffers; anything other than a plain decimal 0 or an in-range count raises
 * vcl::Exception quoting the text.
 */
#include "host/dataworks/page_cache.h"

#include <cstdlib>
#include <string>

#include "host/vcl/exceptions.h"

namespace dataworks {

unsigned PageCacheBuffers() {
  const char* text = std::getenv("AGENCY_PAGE_BUFFERS");
  if (text == nullptr || *text == '\0') return kReportPageBuffers;
  char* end = nullptr;
  const unsigned long pages = std::strtoul(text, &end, 10);
  // The engine takes between 50 and 131 072 pages per cache.
  const bool digits = text[0] >= '0' && text[0] <= '9' && *end == '\0';
  // strtoul also accepts leading spaces, a sign or trailing text, so the parse must start on a
  // digit and consume the whole string: " 100", "-5" and "12k" are refused. An overflowing number
  // saturates above 131072 and is refused too.
  if (!digits || (pages != 0 && (pages < 50 || pages > 131072))) {
    throw vcl::Exception("AGENCY_PAGE_BUFFERS deve ser 0 ou um número de páginas entre 50 e 131072: '" +
                         std::string(text) + "'");
  }
  return static_cast<unsigned>(pages);
}

}  // namespace dataworks
