// The part of ICU's interface that the runtime and toolworks use, answered by
// the Windows API for the 32-bit Windows build, where Debian has no ICU:
// UTF-16 strings, locale case mapping, collation sort keys, white space and
// code-page conversion (UTF-8 reading is unicode/utf8.h's). The Linux build uses ICU itself; the runtime's tests
// check that both give the same results.
#pragma once

#include <cstdint>
#include <string>

typedef char16_t UChar;
typedef int32_t UChar32;

enum UErrorCode { U_ZERO_ERROR = 0, U_ILLEGAL_ARGUMENT_ERROR = 1, U_FILE_ACCESS_ERROR = 4 };
inline bool U_SUCCESS(UErrorCode code) { return code <= U_ZERO_ERROR; }
inline bool U_FAILURE(UErrorCode code) { return code > U_ZERO_ERROR; }

// White space as ICU's u_isUWhiteSpace has it (the Unicode White_Space property).
bool u_isUWhiteSpace(UChar32 c);

// Character classes from the Windows character types: letters and
// non-spacing marks are told apart; every other character reads as
// U_UNASSIGNED. Characters beyond the first plane are none of them.
enum UCharCategory {
  U_UNASSIGNED = 0,
  U_UPPERCASE_LETTER = 1,
  U_LOWERCASE_LETTER = 2,
  U_OTHER_LETTER = 5,
  U_NON_SPACING_MARK = 6,
};
int8_t u_charType(UChar32 c);
bool u_isalpha(UChar32 c);
// The first `c` in the zero-terminated `text`, or null.
UChar* u_strchr(const UChar* text, UChar32 c);

// A code-page converter (windows-N / cpN) into UTF-16.
struct UConverter;
UConverter* ucnv_open(const char* name, UErrorCode* status);
void ucnv_close(UConverter* converter);
int32_t ucnv_toUChars(UConverter* converter, UChar* dest, int32_t capacity, const char* src,
                      int32_t length, UErrorCode* status);
// The most bytes one character of the converter's code page takes.
int8_t ucnv_getMaxCharSize(const UConverter* converter);

namespace icu {

class StringPiece {
 public:
  StringPiece(const char* data, int32_t length) : data_(data), length_(length) {}
  StringPiece(const std::string& text) : data_(text.data()), length_(static_cast<int32_t>(text.size())) {}
  const char* data() const { return data_; }
  int32_t length() const { return length_; }

 private:
  const char* data_;
  int32_t length_;
};

class Locale {
 public:
  explicit Locale(const char* name) : name_(name ? name : "") {}
  const char* getName() const { return name_.c_str(); }

 private:
  std::string name_;
};

class UnicodeString {
 public:
  UnicodeString() = default;
  explicit UnicodeString(UChar32 c) { append(c); }
  UnicodeString(const UChar* units, int32_t length) : units_(units, static_cast<size_t>(length)) {}
  UnicodeString(const UChar* text) : units_(text) {}
  UnicodeString(const UnicodeString& source, int32_t start, int32_t length)
      : units_(source.units_, static_cast<size_t>(start), static_cast<size_t>(length)) {}

  static UnicodeString fromUTF8(StringPiece utf8);
  std::string& toUTF8String(std::string& out) const;

  UnicodeString& toUpper(const Locale& locale);
  UnicodeString& toLower(const Locale& locale);

  int32_t length() const { return static_cast<int32_t>(units_.size()); }
  int32_t countChar32() const;
  UChar32 char32At(int32_t index) const;
  int32_t moveIndex32(int32_t index, int32_t delta) const;
  UnicodeString& append(UChar32 c);
  UnicodeString& append(const UnicodeString& text) {
    units_ += text.units_;
    return *this;
  }
  UnicodeString& replace(int32_t start, int32_t length, const UnicodeString& text) {
    units_.replace(static_cast<size_t>(start), static_cast<size_t>(length), text.units_);
    return *this;
  }
  bool operator==(const UnicodeString& other) const { return units_ == other.units_; }
  const std::u16string& units() const { return units_; }
  const UChar* getBuffer() const { return units_.data(); }

 private:
  std::u16string units_;
};

class Collator {
 public:
  enum ECollationStrength { PRIMARY = 0, SECONDARY = 1, TERTIARY = 2 };
  static Collator* createInstance(const Locale& locale, UErrorCode& status);
  void setStrength(ECollationStrength strength) { strength_ = strength; }
  // Writes the key (ending with a zero byte) when it fits; returns its length.
  int32_t getSortKey(const UnicodeString& text, uint8_t* result, int32_t capacity) const;

 private:
  explicit Collator(std::wstring locale) : locale_(std::move(locale)) {}
  std::wstring locale_;
  ECollationStrength strength_ = TERTIARY;
};

}  // namespace icu
