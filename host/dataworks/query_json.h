// The one JSON form of query values, shared by the recordings of query
// results and their replay (query_log.h) and the query capture
// (query_capture.h):
//
//   Null       null
//   integer    an integer number                  41
//   double     a number with a fraction or exponent  0.1, 2.0
//              (NaN and infinities: {"float": "nan" | "inf" | "-inf"})
//   date-time  {"datetime": days since 30/12/1899}
//   boolean    true / false
//   text       a string when it is valid UTF-8, else {"bytes": "<hex>"},
//              so that any bytes come back as they went
//
// Decoding gives back the same variant, alternative and value alike.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "host/vcl/variant.h"

namespace dataworks {

nlohmann::json ValueToJson(const vcl::Variant& value);
nlohmann::json ValuesToJson(const vcl::VariantArray& values);

// Raise vcl::Exception "valor de consulta inválido: <json>" for anything the
// encoding does not produce.
vcl::Variant ValueFromJson(const nlohmann::json& json);
vcl::VariantArray ValuesFromJson(const nlohmann::json& json);

// Text or bytes: a string when `bytes` is valid UTF-8 and not `binary`, else
// {"bytes": "<hex>"}; and back.
nlohmann::json BytesToJson(const std::string& bytes, bool binary);
std::string BytesFromJson(const nlohmann::json& json);

}  // namespace dataworks
