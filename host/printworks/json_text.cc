#include "host/printworks/json_text.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "host/vcl/strings.h"
#include "host/vcl/utf8.h"

namespace printworks {

namespace {

// Bit 7 set in the bytes of `word` that cannot go out as they are: 0x80 or
// more, below 0x20, '"' and '\\'. Exact for the lowest such byte, which is all
// the caller uses (a borrow only disturbs the bytes above it).
uint64_t BytesToLookAt(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  auto zero_bytes = [](uint64_t v) { return (v - kOnes) & ~v; };
  return (word | (word - 0x20 * kOnes) | zero_bytes(word ^ ('"' * kOnes)) |
          zero_bytes(word ^ ('\\' * kOnes))) & kHigh;
}

// Whether every byte goes out as it is (printable ASCII but '"' and '\\'),
// as most printed values and every name do.
bool IsPlain(std::string_view text) {
  const size_t n = text.size();
  if (n < 8) {
    for (char ch : text) {
      const unsigned char c = static_cast<unsigned char>(ch);
      if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
    }
    return true;
  }
  uint64_t word;
  for (size_t i = 0; i + 8 <= n; i += 8) {
    std::memcpy(&word, text.data() + i, sizeof word);
    if (BytesToLookAt(word) != 0) return false;
  }
  std::memcpy(&word, text.data() + n - 8, sizeof word);  // the last bytes, again or for the first time
  return BytesToLookAt(word) == 0;
}

// Appends the escaped text in one pass; false (and `out` as it was) when the
// text is not valid UTF-8.
bool AppendEscaped(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  const size_t mark = out.size();
  size_t run = 0;  // start of the run of bytes copied as they are
  for (size_t i = 0; i < text.size();) {
    if (i + 8 <= text.size()) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, sizeof word);
      const uint64_t look = BytesToLookAt(word);
      if (look == 0) {
        i += 8;
        continue;
      }
      i += static_cast<size_t>(std::countr_zero(look)) / 8;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      bool valid = false;
      vcl::NextCharacter(text, &i, &valid);
      if (!valid) {
        out.resize(mark);
        return false;
      }
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(text.data() + run, i - run);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    run = ++i;
  }
  out.append(text.data() + run, text.size() - run);
  return true;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  if (IsPlain(text)) {
    out.append(text);
    out += '"';
    return;
  }
  if (!AppendEscaped(out, text)) AppendEscaped(out, vcl::ToValidUtf8(text));
  out += '"';
}

}  // namespace printworks
