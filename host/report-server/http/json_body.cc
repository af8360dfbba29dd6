#include "host/report-server/http/json_body.h"

#include "host/vcl/strings.h"

namespace reportserver {

using nlohmann::json;

JsonBody ReadJsonBody(std::string_view body) {
  JsonBody read;
  if (!vcl::IsValidUtf8(body)) {
    read.problem = "corpo inválido: o texto não é UTF-8 válido";
    return read;
  }
  // The parser walks nested values with a stack of its own; the callback
  // drops every array or object past the bound before it is built, so no
  // deep value ever exists to be copied, printed or freed recursively.
  bool too_deep = false;
  const json::parser_callback_t bound = [&too_deep](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= kMostJsonDepth) {
      too_deep = true;
      return false;
    }
    return true;
  };
  json value = json::parse(body.begin(), body.end(), bound, false);
  if (too_deep) {
    read.problem = "corpo inválido: listas ou objetos aninhados além de " + std::to_string(kMostJsonDepth) +
                   " níveis";
  } else if (value.is_discarded()) {
    read.problem = "corpo inválido: não é JSON";
  } else {
    read.value = std::move(value);
  }
  return read;
}

}  // namespace reportserver
