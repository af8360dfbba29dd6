/*
 * Converts query values and raw text between vcl::Variant and the JSON form described in
 * query_json.h. Encoding dispatches on the variant's alternative with std::visit. Decoding
 * switches on the JSON type and turns the single-key objects datetime, float and bytes back into
 * their alternatives. Every rejection goes through ThrowInvalid, so each decoding error has the
 * same prefix and shows the offending JSON.
 */
#include "host/dataworks/query_json.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>

#include "host/vcl/exceptions.h"
#include "host/vcl/strings.h"

namespace dataworks {

using nlohmann::json;

namespace {

[[noreturn]] void ThrowInvalid(const json& value) {
  // With the replace handler, invalid UTF-8 inside the shown value is substituted rather than
  // making dump throw while the message is being built.
  throw vcl::Exception("valor de consulta inválido: " +
                       value.dump(-1, ' ', false, json::error_handler_t::replace));
}

json DoubleToJson(double value) {
  // JSON has no NaN or infinity numbers; nlohmann would dump them as null, which would decode as
  // Null, so they get a named form.
  if (std::isnan(value)) return json{{"float", "nan"}};
  if (std::isinf(value)) return json{{"float", value > 0 ? "inf" : "-inf"}};
  // nlohmann writes a finite double with a fraction or exponent, for example 2.0 as "2.0", so it
  // parses back as number_float and not as an integer.
  return value;
}

double DoubleFromName(const json& value) {
  // at() and get throw json exceptions for a missing or non-string name; ValueFromJson turns those
  // into the invalid-value error.
  const std::string name = value.at("float").get<std::string>();
  if (name == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (name == "inf") return std::numeric_limits<double>::infinity();
  if (name == "-inf") return -std::numeric_limits<double>::infinity();
  // Any other name, for example "big", is refused.
  ThrowInvalid(value);
}

// Accepts both cases, though the encoder writes lowercase; -1 tells the caller the character is
// not a hex digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

json BytesToJson(const std::string& bytes, bool binary) {
  // binary forces hex even for valid UTF-8 text, so blob columns always use the bytes form.
  if (!binary && vcl::IsValidUtf8(bytes)) return bytes;
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    // High nibble first: byte 0xff gives "ff", byte 0x80 gives "80", and bytes 00 ff 80 give
    // "00ff80".
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return json{{"bytes", hex}};
}

std::string BytesFromJson(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  // The key and its type are checked before the lookup below, so any other shape is refused with
  // the value named.
  if (!value.is_object() || !value.contains("bytes") || !value["bytes"].is_string()) {
    ThrowInvalid(value);
  }
  const std::string& hex = value["bytes"].get_ref<const std::string&>();
  // An odd length cannot split into byte pairs, so {"bytes":"0"} is refused.
  if (hex.size() % 2 != 0) ThrowInvalid(value);
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) ThrowInvalid(value);
    // For "ff", high and low are both 15, which gives 15 * 16 + 15 = 255.
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

json ValueToJson(const vcl::Variant& value) {
  return std::visit(
      [](const auto& v) -> json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, vcl::Null>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, vcl::DateTimeValue>) {
          // Date-times are wrapped so that their double of days does not decode as a plain double.
          return json{{"datetime", v.value}};
        } else if constexpr (std::is_same_v<T, std::string>) {
          return BytesToJson(v, false);
        } else if constexpr (std::is_same_v<T, double>) {
          return DoubleToJson(v);
        } else {
          return v;  // int64 and bool keep their JSON kinds
        }
      },
      value);
}

json ValuesToJson(const vcl::VariantArray& values) {
  json out = json::array();
  for (const vcl::Variant& v : values) out.push_back(ValueToJson(v));
  return out;
}

vcl::Variant ValueFromJson(const json& value) {
  try {
    switch (value.type()) {
      case json::value_t::null: return vcl::Null{};
      case json::value_t::boolean: return value.get<bool>();
      case json::value_t::number_unsigned:
        // nlohmann reads non-negative integers as number_unsigned. Values above INT64_MAX, such as
        // 18446744073709551615, break to the refusal; the rest fall through and are read as int64.
        if (value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) break;
        [[fallthrough]];
      case json::value_t::number_integer:
        // The int64_t alternative is named explicitly.
        return vcl::Variant(std::in_place_type<int64_t>, value.get<int64_t>());
      case json::value_t::number_float: return value.get<double>();
      case json::value_t::string: return value.get<std::string>();
      case json::value_t::object:
        // Each tagged form must be the object's only key, so {"outro":1} or a tagged object with
        // extra keys reaches the refusal.
        if (value.size() == 1 && value.contains("datetime")) {
          // A non-number such as {"datetime":"hoje"} makes get throw json::type_error, which is
          // caught below.
          return vcl::DateTimeValue{value["datetime"].get<double>()};
        }
        if (value.size() == 1 && value.contains("float")) return DoubleFromName(value);
        if (value.size() == 1 && value.contains("bytes")) return BytesFromJson(value);
        break;
      default: break;
    }
  } catch (const json::exception&) {
    // A known form holding the wrong kind of value ({"datetime": "x"}) is
    // refused like an unknown form, with the value named.
    ThrowInvalid(value);
  }
  // Reached by every break: an out-of-range unsigned, an unknown object, or an array.
  ThrowInvalid(value);
}

vcl::VariantArray ValuesFromJson(const json& values) {
  // Only an array is accepted; {} is refused.
  if (!values.is_array()) ThrowInvalid(values);
  vcl::VariantArray out;
  out.reserve(values.size());
  for (const json& v : values) out.push_back(ValueFromJson(v));
  return out;
}

}  // namespace dataworks
