#include "host/toolworks/toolworks.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "host/vcl/format_settings.h"
#include "host/vcl/strings.h"

namespace toolworks {

namespace {

// The word's UTF-16 units, for comparing with literals without copying.
std::u16string_view View(const icu::UnicodeString& word) {
  return {word.getBuffer(), static_cast<size_t>(word.length())};
}

// Words that stay in lower case inside a name when another word follows them
// ("Rua das Flores", "São José dos Campos"). The articles "a", "o", "as", "os" are
// left out: "Rua A", "Quadra O" are names of their own.
bool IsConnectingWord(const icu::UnicodeString& word) {
  static constexpr std::u16string_view kWords[] = {
      u"de",   u"da",    u"do",    u"das",   u"dos",  u"e",   u"em",
      u"na",   u"no",   u"nas",   u"nos",   u"ao",    u"aos",  u"à",   u"às",
      u"com",  u"sem",  u"sob",   u"por",   u"para",  u"pela", u"pelo", u"pelas",
      u"pelos", u"num", u"numa"};
  const std::u16string_view text = View(word);
  for (std::u16string_view w : kWords) {
    if (text == w) return true;
  }
  return false;
}

// The 27 Brazilian federative units.
bool IsStateCode(const icu::UnicodeString& word) {
  static constexpr std::u16string_view kStates[] = {
      u"ac", u"al", u"ap", u"am", u"ba", u"ce", u"df", u"es", u"go", u"ma",
      u"mt", u"ms", u"mg", u"pa", u"pb", u"pr", u"pe", u"pi", u"rj", u"rn",
      u"rs", u"ro", u"rr", u"sc", u"sp", u"se", u"to"};
  const std::u16string_view text = View(word);
  for (std::u16string_view s : kStates) {
    if (text == s) return true;
  }
  return false;
}

// Roman numerals up to 39 ("Dom Pedro II", "Rua XV de Novembro").
bool IsRomanNumeral(const icu::UnicodeString& word) {
  const std::u16string_view text = View(word);
  size_t i = 0;
  while (i < text.size() && i < 3 && text[i] == u'x') ++i;
  const std::u16string_view rest = text.substr(i);
  static constexpr std::u16string_view kUnits[] = {u"",  u"i",  u"ii",  u"iii",  u"iv",
                                                    u"v", u"vi", u"vii", u"viii", u"ix"};
  for (std::u16string_view unit : kUnits) {
    if (rest == unit) return !text.empty();
  }
  return false;
}

bool IsWordChar(UChar32 c) { return u_isalpha(c) || u_charType(c) == U_NON_SPACING_MARK; }

// The first character at or after `i` (going forward) or before `i` (going
// back) that is not a blank; 0 at the ends of the text.
UChar32 NextNonBlank(const icu::UnicodeString& text, int32_t i) {
  while (i < text.length() && u_isUWhiteSpace(text.char32At(i))) i = text.moveIndex32(i, 1);
  return i < text.length() ? text.char32At(i) : 0;
}

UChar32 PreviousNonBlank(const icu::UnicodeString& text, int32_t i) {
  while (i > 0) {
    i = text.moveIndex32(i, -1);
    const UChar32 c = text.char32At(i);
    if (!u_isUWhiteSpace(c)) return c;
  }
  return 0;
}

// A state code is a two-letter word set off as a part of the address: after a
// word or a separator ("São Paulo - SP", "Guarulhos/SP") and before the end or
// a separator. "Ap 12" (after a number or before one) stays a word.
bool StandsAsState(const icu::UnicodeString& text, int32_t start, int32_t end) {
  const UChar32 before = PreviousNonBlank(text, start);
  const UChar32 after = NextNonBlank(text, end);
  const bool separated_before =
      before == 0 || IsWordChar(before) || (before < 0x80 && u_strchr(u"-/,(", before));
  const bool separated_after = after == 0 || (after < 0x80 && u_strchr(u"-/,;.)", after));
  return separated_before && separated_after;
}


// Capitalize's work, without the memory of names done before.
std::string CapitalizeOnce(std::string_view text) {
  const std::string valid = vcl::ToValidUtf8(text);
  const icu::Locale locale(vcl::FormatSettings().Locale.c_str());
  icu::UnicodeString lower =
      icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
  lower.toLower(locale);
  icu::UnicodeString out;
  bool first_word = true;
  for (int32_t i = 0; i < lower.length();) {
    if (!IsWordChar(lower.char32At(i))) {
      out.append(lower.char32At(i));
      i = lower.moveIndex32(i, 1);
      continue;
    }
    int32_t end = i;
    while (end < lower.length() && IsWordChar(lower.char32At(end))) end = lower.moveIndex32(end, 1);
    icu::UnicodeString word(lower, i, end - i);
    const UChar32 after = end < lower.length() ? lower.char32At(end) : 0;
    const bool elided = after == u'\'' || after == u'\u2019';  // d'Oeste
    if (word.countChar32() == 2 && IsStateCode(word) && StandsAsState(lower, i, end)) {
      word.toUpper(locale);
    } else if (IsRomanNumeral(word)) {
      word.toUpper(locale);
    } else if (!first_word && elided && word == u"d") {
      // stays in lower case
    } else if (!first_word && IsConnectingWord(word) && IsWordChar(NextNonBlank(lower, end))) {
      // stays in lower case
    } else {
      const int32_t first_end = word.moveIndex32(0, 1);
      icu::UnicodeString first(word, 0, first_end);
      word.replace(0, first_end, first.toUpper(locale));
    }
    out.append(word);
    first_word = false;
    i = end;
  }
  std::string result;
  out.toUTF8String(result);
  return result;
}

}  // namespace

// A report capitalizes the same names over and over (the office's city on
// every page, a property on each of its rows), so each thread remembers the
// last few thousand it did.
std::string Capitalize(std::string_view text) {
  constexpr size_t kRemembered = 4096;
  thread_local std::unordered_map<std::string, std::string> done;
  thread_local std::string locale;
  if (locale != vcl::FormatSettings().Locale) {
    done.clear();
    locale = vcl::FormatSettings().Locale;
  }
  const std::string key(text);
  auto found = done.find(key);
  if (found != done.end()) return found->second;
  if (done.size() >= kRemembered) done.clear();
  return done.emplace(key, CapitalizeOnce(text)).first->second;
}

uint32_t HashOf(std::string_view text) {
  // FNV-1a, 32 bits.
  uint32_t hash = 2166136261u;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

void Add(std::string& list, const std::string& item, const std::string& separator, bool) {
  if (!list.empty()) list += separator;
  list += item;
}

}  // namespace toolworks
