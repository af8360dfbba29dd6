// ICU's interface on the Windows API (see unicode/icu_win32.h).
#include "unicode/icu_win32.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

// UTF-16 units are passed as wchar_t, which is 16 bits on Windows, so the string can go to the
// wide Windows API.
const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.data()); }

// "pt_BR" and "pt_BR.UTF-8" become the Windows locale name "pt-BR".
std::wstring WindowsLocaleName(const std::string& name) {
  std::wstring out;
  for (char c : name) {
    // Stops at an encoding or modifier suffix and turns underscores into hyphens, so "pt_BR.UTF-8"
    // gives "pt-BR" and "de_DE@euro" gives "de-DE".
    if (c == '.' || c == '@') break;
    out += static_cast<wchar_t>(c == '_' ? '-' : c);
  }
  return out;
}

bool LanguageIs(const std::string& locale, const char* lang) {
  // Setting bit 0x20 lowers an ASCII letter, so this matches the lowercase lang in any case. The
  // two letters must end the name or be followed by a separator, so "TR" and "tr_TR" match "tr"
  // but "tra" does not.
  return locale.size() >= 2 && (locale[0] | 0x20) == lang[0] && (locale[1] | 0x20) == lang[1] &&
         (locale.size() == 2 || locale[2] == '_' || locale[2] == '-' || locale[2] == '@' ||
          locale[2] == '.');
}

std::u16string MapCase(const std::u16string& text, const std::string& locale, bool upper) {
  if (text.empty()) return text;
  const std::wstring name = WindowsLocaleName(locale);
  const DWORD flags = upper ? LCMAP_UPPERCASE : LCMAP_LOWERCASE;
  // The first call has no buffer and returns the needed unit count, and the second fills a string
  // of that size. If the call fails it returns 0 and the result is empty.
  const int n = LCMapStringEx(name.c_str(), flags, Wide(text), static_cast<int>(text.size()),
                              nullptr, 0, nullptr, nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  LCMapStringEx(name.c_str(), flags, Wide(text), static_cast<int>(text.size()),
                reinterpret_cast<wchar_t*>(out.data()), n, nullptr, nullptr, 0);
  return out;
}

// Full case mappings and language rules that the Windows mapping (one unit
// for one unit, no language rules) does not make.
std::u16string SpecialCase(const std::u16string& text, const std::string& locale, bool upper) {
  // The turkic and lithuanian flags add language rules. With any other locale only ß is expanded
  // here, and every other unit is left for MapCase.
  const bool turkic = LanguageIs(locale, "tr") || LanguageIs(locale, "az");
  const bool lithuanian = LanguageIs(locale, "lt");
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (upper && c == u'\u00DF') {
      // One unit becomes two, so out can be longer than text, and reserve is only a first guess.
      out += u"SS";
    } else if (upper && turkic && c == u'i') {
      out += u'\u0130';
    } else if (!upper && turkic && c == u'I') {
      out += u'\u0131';
    } else if (!upper && turkic && c == u'\u0130') {
      out += u'i';
    } else if (!upper && lithuanian && (c == u'\u00CC' || c == u'\u00CD' || c == u'\u0128')) {
      // Lithuanian keeps the dot of i under an accent.
      out += u"i\u0307";
      // The combining accent follows the dot, so Ì gives i, U+0307, U+0300, while Í ends with
      // U+0301 and Ĩ with U+0303.
      out += c == u'\u00CC' ? u'\u0300' : c == u'\u00CD' ? u'\u0301' : u'\u0303';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

bool u_isUWhiteSpace(UChar32 c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

namespace {

WORD CharacterType(UChar32 c, DWORD info_type) {
  WORD type = 0;
  // GetStringTypeW is given one UTF-16 unit. Negatives, surrogates and anything above U+FFFF
  // therefore get type 0, which u_charType reads as U_UNASSIGNED.
  if (c < 0 || c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  const wchar_t unit = static_cast<wchar_t>(c);
  GetStringTypeW(info_type, &unit, 1, &type);
  return type;
}

}  // namespace

int8_t u_charType(UChar32 c) {
  // Non-spacing marks are checked first. A letter is then told upper, lower or other by its C1
  // bits. Digits, punctuation and anything else without C1_ALPHA read as U_UNASSIGNED.
  if (CharacterType(c, CT_CTYPE3) & C3_NONSPACING) return U_NON_SPACING_MARK;
  const WORD type = CharacterType(c, CT_CTYPE1);
  if (!(type & C1_ALPHA)) return U_UNASSIGNED;
  if (type & C1_UPPER) return U_UPPERCASE_LETTER;
  if (type & C1_LOWER) return U_LOWERCASE_LETTER;
  return U_OTHER_LETTER;
}

bool u_isalpha(UChar32 c) {
  const int8_t category = u_charType(c);
  // The letter categories defined are 1, 2 and 5, and no other category lies in that range.
  return category >= U_UPPERCASE_LETTER && category <= U_OTHER_LETTER;
}

UChar* u_strchr(const UChar* text, UChar32 c) {
  // Each unit is compared with c, so a c above U+FFFF never matches, and searching for 0 returns
  // null because the loop ends at the terminator.
  for (; *text; ++text) {
    if (*text == c) return const_cast<UChar*>(text);
  }
  return nullptr;
}

struct UConverter {
  UINT code_page;
};

UConverter* ucnv_open(const char* name, UErrorCode* status) {
  std::string text = name ? name : "";
  // Accepts names such as "windows-1252" or "cp1252". The digits after the prefix give the code
  // page, which is kept only when GetCPInfo knows it. Any other name sets U_FILE_ACCESS_ERROR and
  // returns null.
  for (const char* prefix : {"windows-", "cp"}) {
    const std::string p = prefix;
    if (text.compare(0, p.size(), p) == 0 && text.size() > p.size()) {
      const UINT code_page = static_cast<UINT>(std::stoul(text.substr(p.size())));
      CPINFO info;
      if (GetCPInfo(code_page, &info)) return new UConverter{code_page};
    }
  }
  *status = U_FILE_ACCESS_ERROR;
  return nullptr;
}

void ucnv_close(UConverter* converter) { delete converter; }

int32_t ucnv_toUChars(UConverter* converter, UChar* dest, int32_t capacity, const char* src,
                      int32_t length, UErrorCode* status) {
  // Empty input returns 0 with no error. Otherwise a 0 from the conversion is treated as failure.
  if (length == 0) return 0;
  const int n = MultiByteToWideChar(converter->code_page, 0, src, length,
                                    reinterpret_cast<wchar_t*>(dest), capacity);
  if (n == 0) *status = U_ILLEGAL_ARGUMENT_ERROR;
  return n;
}

int8_t ucnv_getMaxCharSize(const UConverter* converter) {
  CPINFO info;
  // Gives 0 when GetCPInfo fails, and 1 for a single-byte page such as windows-1252.
  return GetCPInfo(converter->code_page, &info) ? static_cast<int8_t>(info.MaxCharSize) : 0;
}

namespace icu {

UnicodeString UnicodeString::fromUTF8(StringPiece utf8) {
  UnicodeString out;
  if (utf8.length() == 0) return out;
  // Counts the units first, then converts into units_ resized to that count, as MapCase does.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), utf8.length(), nullptr, 0);
  out.units_.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), utf8.length(),
                      reinterpret_cast<wchar_t*>(out.units_.data()), n);
  return out;
}

std::string& UnicodeString::toUTF8String(std::string& out) const {
  // The result is appended to out, not put in its place, and an empty string leaves out unchanged.
  if (units_.empty()) return out;
  const int n = WideCharToMultiByte(CP_UTF8, 0, Wide(units_), static_cast<int>(units_.size()),
                                    nullptr, 0, nullptr, nullptr);
  const size_t start = out.size();
  out.resize(start + static_cast<size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, Wide(units_), static_cast<int>(units_.size()), out.data() + start,
                      n, nullptr, nullptr);
  return out;
}

UnicodeString& UnicodeString::toUpper(const Locale& locale) {
  // SpecialCase must run first, because MapCase maps one unit to one unit and would otherwise turn
  // ß and the turkic i without the language rule.
  units_ = MapCase(SpecialCase(units_, locale.getName(), true), locale.getName(), true);
  return *this;
}

UnicodeString& UnicodeString::toLower(const Locale& locale) {
  units_ = MapCase(SpecialCase(units_, locale.getName(), false), locale.getName(), false);
  return *this;
}

UChar32 UnicodeString::char32At(int32_t index) const {
  const char16_t c = units_[static_cast<size_t>(index)];
  if (c >= 0xD800 && c <= 0xDBFF && static_cast<size_t>(index) + 1 < units_.size()) {
    const char16_t d = units_[static_cast<size_t>(index) + 1];
    // A lead followed by a trail unit combines, so D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
    // = 0x1F600. An unpaired surrogate, or a lead at the end, comes back as the unit itself.
    if (d >= 0xDC00 && d <= 0xDFFF) return 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
  }
  return c;
}

int32_t UnicodeString::moveIndex32(int32_t index, int32_t delta) const {
  // Moving forward steps two units over a pair and one otherwise. Both loops stop at the ends, so
  // a delta past either end clamps to length() or 0.
  for (; delta > 0 && index < length(); --delta) index += char32At(index) > 0xFFFF ? 2 : 1;
  for (; delta < 0 && index > 0; ++delta) {
    --index;
    const char16_t c = units_[static_cast<size_t>(index)];
    // Landing on a trail unit steps back once more when a lead precedes it, so a pair counts as
    // one step.
    if (c >= 0xDC00 && c <= 0xDFFF && index > 0) {
      const char16_t lead = units_[static_cast<size_t>(index) - 1];
      if (lead >= 0xD800 && lead <= 0xDBFF) --index;
    }
  }
  return index;
}

int32_t UnicodeString::countChar32() const {
  int32_t count = 0;
  // Counting steps through moveIndex32, so a pair counts once and an unpaired surrogate counts as
  // one character.
  for (int32_t i = 0; i < length(); i = moveIndex32(i, 1)) ++count;
  return count;
}

UnicodeString& UnicodeString::append(UChar32 c) {
  // A value above U+FFFF is split into a pair. For example 0x1F600 - 0x10000 = 0xF600, giving lead
  // 0xD800 + 0x3D = 0xD83D and trail 0xDC00 + 0x200 = 0xDE00.
  if (c > 0xFFFF) {
    c -= 0x10000;
    units_ += static_cast<char16_t>(0xD800 + (c >> 10));
    units_ += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  } else {
    units_ += static_cast<char16_t>(c);
  }
  return *this;
}

Collator* Collator::createInstance(const Locale& locale, UErrorCode& status) {
  std::wstring name = WindowsLocaleName(locale.getName());
  // The name is checked in its Windows form, so "pt_BR" must be known as "pt-BR".
  if (!IsValidLocaleName(name.c_str())) {
    status = U_ILLEGAL_ARGUMENT_ERROR;
    return nullptr;
  }
  return new Collator(std::move(name));
}

int32_t Collator::getSortKey(const UnicodeString& text, uint8_t* result, int32_t capacity) const {
  // Punctuation sorts as symbols (before digits and letters), as in ICU,
  // rather than being ignored as in the Windows word sort.
  DWORD flags = LCMAP_SORTKEY | SORT_STRINGSORT;
  // PRIMARY ignores case and non-spacing marks, SECONDARY ignores only case, and TERTIARY ignores
  // neither.
  if (strength_ == PRIMARY) flags |= NORM_IGNORECASE | NORM_IGNORENONSPACE;
  if (strength_ == SECONDARY) flags |= NORM_IGNORECASE;
  const std::u16string& units = text.units();
  // An empty text gets a one-byte key, which is just the terminating zero.
  if (units.empty()) {
    if (capacity > 0) result[0] = 0;
    return 1;
  }
  // With LCMAP_SORTKEY the count and the output are in bytes, so key is sized in bytes even though
  // its buffer is passed as wchar_t*.
  std::vector<uint8_t> key(static_cast<size_t>(
      LCMapStringEx(locale_.c_str(), flags, Wide(units), static_cast<int>(units.size()), nullptr, 0,
                    nullptr, nullptr, 0)));
  LCMapStringEx(locale_.c_str(), flags, Wide(units), static_cast<int>(units.size()),
                reinterpret_cast<wchar_t*>(key.data()), static_cast<int>(key.size()), nullptr,
                nullptr, 0);
  // A terminating zero is added only when Windows did not end the key with one, so the key always
  // ends in exactly the zero the header promises.
  if (key.empty() || key.back() != 0) key.push_back(0);
  const int32_t length = static_cast<int32_t>(key.size());
  // When the key does not fit, nothing is written, but the full length is still returned so that
  // the caller can ask again with enough room.
  if (length <= capacity) std::copy(key.begin(), key.end(), result);
  return length;
}

}  // namespace icu
