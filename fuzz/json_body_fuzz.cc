// The portal's reading of JSON request bodies over any bytes: it never
// crashes or recurses past its bound; what it accepts is valid UTF-8, no
// deeper than the bound, and reads back as itself once printed; what it
// refuses comes with a message and no value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "host/report-server/http/json_body.h"
#include "host/vcl/strings.h"

namespace {

int Depth(const nlohmann::json& value) {
  if (!value.is_structured()) return 0;
  int deepest = 0;
  for (const auto& item : value) deepest = std::max(deepest, Depth(item));
  return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const reportserver::JsonBody read = reportserver::ReadJsonBody(body);
  if (!read.ok()) {
    fuzz::Check(read.value.is_null(), "a refused body has a value", body);
    return 0;
  }
  fuzz::Check(vcl::IsValidUtf8(body), "a body that is not UTF-8 was accepted", body);
  fuzz::Check(Depth(read.value) <= reportserver::kMostJsonDepth, "a body deeper than the bound was accepted",
              body);
  const reportserver::JsonBody again = reportserver::ReadJsonBody(read.value.dump());
  fuzz::Check(again.ok() && again.value == read.value, "an accepted body does not read back", body);
  return 0;
}
