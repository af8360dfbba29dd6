#include "host/printworks/pdf_object.h"

#include "host/printworks/pdf_file.h"

namespace printworks::pdf {

namespace {

// "/name", with the bytes a name cannot hold as they are written #XX.
void AppendName(std::string& out, std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kDelimiters = "()<>[]{}/%#";
  out += '/';
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= ' ' || b >= 0x7F || kDelimiters.find(c) != std::string_view::npos) {
      out += '#';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
}

void AppendRef(std::string& out, int number) {
  out += std::to_string(number);
  out += " 0 R";
}

}  // namespace

std::string& Array::Next() {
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

}  // namespace printworks::pdf
