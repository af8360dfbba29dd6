// PDF dictionaries and arrays built as text, entry by entry, each value
// written by its type (name, integer, number, reference, text string,
// nested dictionary or array), so that the objects of a document are not
// put together by hand from pieces of syntax. `str()` is the object as the
// file holds it; a stream's dictionary takes `Entries()` (without << >>).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace printworks::pdf {

class Dictionary;

class Array {
 public:
  Array& Name(std::string_view name);
  Array& Integer(long long value);
  Array& Number(double value, int decimals = 3);
  Array& Numbers(std::initializer_list<double> values, int decimals = 3);
  Array& Ref(int number);
  Array& Add(const Dictionary& value);
  Array& Add(const Array& value);

  std::string str() const { return "[" + items_ + "]"; }
  bool empty() const { return items_.empty(); }

 private:
  std::string& Next();
  std::string items_;
};

class Dictionary {
 public:
  Dictionary& Name(std::string_view key, std::string_view name);
  Dictionary& Integer(std::string_view key, long long value);
  Dictionary& Number(std::string_view key, double value, int decimals = 3);
  Dictionary& Ref(std::string_view key, int number);
  // A text string (see TextString in pdf_file.h): any UTF-8 text.
  Dictionary& Text(std::string_view key, std::string_view utf8);
  Dictionary& Put(std::string_view key, const Dictionary& value);
  Dictionary& Put(std::string_view key, const Array& value);

  std::string str() const { return "<< " + entries_ + " >>"; }
  const std::string& Entries() const { return entries_; }

 private:
  std::string& Key(std::string_view key);
  std::string entries_;
};

}  // namespace printworks::pdf
