// The PDF syntax of the document's objects, written by type: numbers,
// names, references, strings (text strings in UTF-16 where they need it,
// byte strings in hex), and dictionaries and arrays built entry by entry.
// Every object of a document, and the names and strings of its page
// operators, are written through here, so that a name or a string is
// escaped one way only. `str()` is the object as the file holds it; a
// stream's own entries are a Dictionary handed to File::Stream.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace printworks::pdf {

// Appends a number as PDF writes one: fixed point, at most `decimals`
// places, no trailing zeros, no exponent, "-" only before a non-zero value.
void AppendNumber(std::string& out, double value, int decimals = 3);

// Whether a name holds byte `c` as it is; any other is written #XX.
bool IsRegularNameByte(char c);
// "/name", each byte a name cannot hold as it is written #XX.
void AppendName(std::string& out, std::string_view name);

// One byte inside a literal string's parentheses, escaped when the string's
// syntax needs it (parentheses, backslash, and carriage return, which a
// reader would take for an end of line).
inline void AppendLiteralByte(std::string& out, unsigned char b) {
  if (b == '(' || b == ')' || b == '\\') {
    out += '\\';
  } else if (b == '\r') {
    out += "\\r";
    return;
  }
  out += static_cast<char>(b);
}
// Bytes as a literal string: "(...)".
void AppendLiteral(std::string& out, std::string_view bytes);

// `unit` as four hex digits.
void AppendHexUnit(std::string& out, unsigned unit);
// `c` as UTF-16BE in hex: one unit, or a surrogate pair beyond U+FFFF.
void AppendUtf16Hex(std::string& out, char32_t c);

// A text string (document information, bookmark titles) as a PDF literal:
// printable ASCII in parentheses, anything else as UTF-16BE with its byte
// order mark, in hex. A malformed UTF-8 sequence stands for U+FFFD.
std::string TextString(std::string_view utf8);
// Bytes as a hex string: "<...>".
std::string HexString(std::string_view bytes);

class Dictionary;

class Array {
 public:
  Array& Name(std::string_view name);
  Array& Integer(long long value);
  Array& Number(double value, int decimals = 3);
  Array& Numbers(std::initializer_list<double> values, int decimals = 3);
  Array& Ref(int number);
  Array& Bytes(std::string_view bytes);  // a hex string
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
  // A text string (see TextString): any UTF-8 text.
  Dictionary& Text(std::string_view key, std::string_view utf8);
  Dictionary& Put(std::string_view key, const Dictionary& value);
  Dictionary& Put(std::string_view key, const Array& value);
  // The entries of `more` after these.
  Dictionary& Merge(const Dictionary& more);

  std::string str() const { return "<< " + entries_ + " >>"; }
  bool empty() const { return entries_.empty(); }

 private:
  std::string& Key(std::string_view key);
  std::string entries_;
};

}  // namespace printworks::pdf
