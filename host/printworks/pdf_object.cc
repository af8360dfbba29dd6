/*
 * Writes values in PDF object syntax into growing strings. Free functions format numbers, names,
 * literal, hex and text strings. Array and Dictionary build their bodies by appending one item or
 * key at a time: a private helper reserves the slot, and the matching free function then writes
 * the value. Nesting pastes another object's str() in place, and nothing is parsed back.
 */
#include "host/printworks/pdf_object.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "host/vcl/utf8.h"

namespace printworks::pdf {

namespace {

// Uppercase digits, indexed by a nibble from 0 to 15 for both name escapes and hex strings.
constexpr char kHex[] = "0123456789ABCDEF";

// An indirect reference with generation 0, for example 12 gives "12 0 R".
void AppendRef(std::string& out, int number) {
  out += std::to_string(number);
  out += " 0 R";
}

}  // namespace

void AppendNumber(std::string& out, double value, int decimals) {
  static constexpr double kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  if (decimals < 0) decimals = 0;
  if (decimals > 6) decimals = 6;
  if (!std::isfinite(value)) value = 0;
  const bool negative = value < 0;
  // Rounds half up on the magnitude and applies the sign afterwards: -34.0157 with 3 places gives
  // 34015.7 + 0.5, truncated to 34016 and written "-34.016".
  const double scaled = (negative ? -value : value) * kScale[decimals] + 0.5;
  if (scaled >= 9e15) {  // beyond what PDF readers take anyway
    char text[48];
    std::snprintf(text, sizeof text, "%.0f", value);
    out += text;
    return;
  }
  auto units = static_cast<uint64_t>(scaled);
  // A value that rounds to zero is written "0" with no sign, for example -0.0004 at 3 places
  // scales only to 0.9.
  if (units == 0) {
    out += '0';
    return;
  }
  int places = decimals;
  // For example 100.0 at 2 places: units 10000 lose two zeros, places reaches 0, and no point is
  // written, giving "100".
  while (places > 0 && units % 10 == 0) {  // no trailing zeros
    units /= 10;
    --places;
  }
  char digits[32];
  char* const end = digits + sizeof digits;
  char* p = end;
  // Digits are written backwards from the buffer's end: fraction digits first, then the point,
  // then at least one integer digit, so 0.05 yields "0.05".
  for (int i = 0; i < places; ++i) {
    *--p = static_cast<char>('0' + units % 10);
    units /= 10;
  }
  if (places > 0) *--p = '.';
  do {
    *--p = static_cast<char>('0' + units % 10);
    units /= 10;
  } while (units > 0);
  if (negative) *--p = '-';
  out.append(p, static_cast<size_t>(end - p));
}

bool IsRegularNameByte(char c) {
  static constexpr std::string_view kDelimiters = "()<>[]{}/%#";
  const auto b = static_cast<unsigned char>(c);
  // Only printable ASCII other than the delimiters passes; space, control bytes, '#' itself and
  // bytes from 0x7F up are escaped by AppendName.
  return b > ' ' && b < 0x7F && kDelimiters.find(c) == std::string_view::npos;
}

void AppendName(std::string& out, std::string_view name) {
  out += '/';
  for (char c : name) {
    if (IsRegularNameByte(c)) {
      out += c;
      continue;
    }
    const auto b = static_cast<unsigned char>(c);
    out += '#';
    // A byte is escaped, not a character, so UTF-8 "é" becomes "#C3#A9".
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
}

void AppendLiteral(std::string& out, std::string_view bytes) {
  out += '(';
  for (char c : bytes) AppendLiteralByte(out, static_cast<unsigned char>(c));
  out += ')';
}

void AppendHexUnit(std::string& out, unsigned unit) {
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 15];
}

void AppendUtf16Hex(std::string& out, char32_t c) {
  // Beyond the BMP, U+1F600 gives v = 0xF600, a high unit of D83D and a low unit of DE00.
  if (c >= 0x10000) {
    const char32_t v = c - 0x10000;
    AppendHexUnit(out, 0xD800 + (v >> 10));
    AppendHexUnit(out, 0xDC00 + (v & 0x3FF));
  } else {
    AppendHexUnit(out, c);
  }
}

std::string TextString(std::string_view utf8) {
  bool plain = true;
  for (char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    // A single byte outside 0x20–0x7E, such as a newline or any UTF-8 lead byte, sends the whole
    // string to the UTF-16 form.
    if (b < 0x20 || b > 0x7E) plain = false;
  }
  std::string out;
  if (plain) {
    AppendLiteral(out, utf8);
    return out;
  }
  out = "<FEFF";
  // NextCharacter advances i past one character per call, so the loop ends at the string's end.
  for (size_t i = 0; i < utf8.size();) AppendUtf16Hex(out, vcl::NextCharacter(utf8, &i));
  out += '>';
  return out;
}

std::string HexString(std::string_view bytes) {
  std::string out = "<";
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  out += '>';
  return out;
}

std::string& Array::Next() {
  // Items are separated by one space, with none before the first.
  if (!items_.empty()) items_ += ' ';
  return items_;
}

Array& Array::Name(std::string_view name) {
  AppendName(Next(), name);
  return *this;
}

Array& Array::Integer(long long value) {
  Next() += std::to_string(value);
  return *this;
}

Array& Array::Number(double value, int decimals) {
  AppendNumber(Next(), value, decimals);
  return *this;
}

Array& Array::Numbers(std::initializer_list<double> values, int decimals) {
  for (double v : values) Number(v, decimals);
  return *this;
}

Array& Array::Ref(int number) {
  AppendRef(Next(), number);
  return *this;
}

Array& Array::Bytes(std::string_view bytes) {
  Next() += HexString(bytes);
  return *this;
}

Array& Array::Add(const Dictionary& value) {
  Next() += value.str();
  return *this;
}

Array& Array::Add(const Array& value) {
  Next() += value.str();
  return *this;
}

std::string& Dictionary::Key(std::string_view key) {
  if (!entries_.empty()) entries_ += ' ';
  AppendName(entries_, key);
  // The key's name and a space are written before the buffer is returned, so each caller appends
  // only the value.
  entries_ += ' ';
  return entries_;
}

Dictionary& Dictionary::Name(std::string_view key, std::string_view name) {
  AppendName(Key(key), name);
  return *this;
}

Dictionary& Dictionary::Integer(std::string_view key, long long value) {
  Key(key) += std::to_string(value);
  return *this;
}

Dictionary& Dictionary::Number(std::string_view key, double value, int decimals) {
  AppendNumber(Key(key), value, decimals);
  return *this;
}

Dictionary& Dictionary::Ref(std::string_view key, int number) {
  AppendRef(Key(key), number);
  return *this;
}

Dictionary& Dictionary::Text(std::string_view key, std::string_view utf8) {
  Key(key) += TextString(utf8);
  return *this;
}

Dictionary& Dictionary::Put(std::string_view key, const Dictionary& value) {
  Key(key) += value.str();
  return *this;
}

Dictionary& Dictionary::Put(std::string_view key, const Array& value) {
  Key(key) += value.str();
  return *this;
}

Dictionary& Dictionary::Merge(const Dictionary& more) {
  // An empty `more` adds nothing, so no stray space is left; keys are not compared, so a key in
  // both dictionaries is written twice.
  if (more.entries_.empty()) return *this;
  if (!entries_.empty()) entries_ += ' ';
  entries_ += more.entries_;
  return *this;
}

}  // namespace printworks::pdf
