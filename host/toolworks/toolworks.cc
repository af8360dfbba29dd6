#include "host/toolworks/toolworks.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/vcl/format_settings.h"
#include "host/vcl/strings.h"

namespace toolworks {

namespace {

// Words that stay in lower case inside a name when another word follows them
// ("Rua das Flores", "São José dos Campos"). The articles "a", "o", "as", "os" are
// left out: "Rua A", "Quadra O" are names of their own.
bool IsConnectingWord(std::u16string_view word) {
  static constexpr std::u16string_view kWords[] = {
      u"de",   u"da",    u"do",    u"das",   u"dos",  u"e",   u"em",
      u"na",   u"no",   u"nas",   u"nos",   u"ao",    u"aos",  u"à",   u"às",
      u"com",  u"sem",  u"sob",   u"por",   u"para",  u"pela", u"pelo", u"pelas",
      u"pelos", u"num", u"numa"};
  for (std::u16string_view w : kWords) {
    if (word == w) return true;
  }
  return false;
}

// The 27 Brazilian federative units.
bool IsStateCode(std::u16string_view word) {
  static constexpr std::u16string_view kStates[] = {
      u"ac", u"al", u"ap", u"am", u"ba", u"ce", u"df", u"es", u"go", u"ma",
      u"mt", u"ms", u"mg", u"pa", u"pb", u"pr", u"pe", u"pi", u"rj", u"rn",
      u"rs", u"ro", u"rr", u"sc", u"sp", u"se", u"to"};
  for (std::u16string_view s : kStates) {
    if (word == s) return true;
  }
  return false;
}

// Roman numerals up to 39 ("Dom Pedro II", "Rua XV de Novembro").
bool IsRomanNumeral(std::u16string_view word) {
  size_t i = 0;
  while (i < word.size() && i < 3 && word[i] == u'x') ++i;
  const std::u16string_view rest = word.substr(i);
  static constexpr std::u16string_view kUnits[] = {u"",  u"i",  u"ii",  u"iii",  u"iv",
                                                    u"v", u"vi", u"vii", u"viii", u"ix"};
  for (std::u16string_view unit : kUnits) {
    if (rest == unit) return !word.empty();
  }
  return false;
}

bool IsWordChar(UChar32 c) {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return u_isalpha(c) || u_charType(c) == U_NON_SPACING_MARK;
}

// A text in UTF-16 (valid: it comes from valid UTF-8), read by code points.
class Units {
 public:
  explicit Units(const icu::UnicodeString& text) : s_(text.getBuffer()), n_(text.length()) {}
  int32_t size() const { return n_; }
  std::u16string_view Slice(int32_t from, int32_t to) const {
    return {s_ + from, static_cast<size_t>(to - from)};
  }
  // The code point at `i`, and where the next one begins.
  UChar32 At(int32_t i, int32_t* next) const {
    const char16_t u = s_[i];
    if (IsLead(u) && i + 1 < n_ && IsTrail(s_[i + 1])) {
      *next = i + 2;
      return 0x10000 + ((u - 0xD800) << 10) + (s_[i + 1] - 0xDC00);
    }
    *next = i + 1;
    return u;
  }
  // The start of the code point before `i`.
  int32_t Back(int32_t i) const {
    --i;
    if (i > 0 && IsTrail(s_[i]) && IsLead(s_[i - 1])) --i;
    return i;
  }

 private:
  static bool IsLead(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
  static bool IsTrail(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
  const char16_t* s_;
  int32_t n_;
};

// The first character at or after `i` (going forward) or before `i` (going
// back) that is not a blank; 0 at the ends of the text.
UChar32 NextNonBlank(const Units& text, int32_t i) {
  while (i < text.size()) {
    int32_t next;
    const UChar32 c = text.At(i, &next);
    if (!u_isUWhiteSpace(c)) return c;
    i = next;
  }
  return 0;
}

UChar32 PreviousNonBlank(const Units& text, int32_t i) {
  while (i > 0) {
    i = text.Back(i);
    int32_t next;
    const UChar32 c = text.At(i, &next);
    if (!u_isUWhiteSpace(c)) return c;
  }
  return 0;
}

// A state code is a two-letter word set off as a part of the address: after a
// word or a separator ("São Paulo - SP", "Guarulhos/SP") and before the end or
// a separator. "Ap 12" (after a number or before one) stays a word.
bool StandsAsState(const Units& text, int32_t start, int32_t end) {
  const UChar32 before = PreviousNonBlank(text, start);
  const UChar32 after = NextNonBlank(text, end);
  const bool separated_before =
      before == 0 || IsWordChar(before) || (before < 0x80 && u_strchr(u"-/,(", before));
  const bool separated_after = after == 0 || (after < 0x80 && u_strchr(u"-/,;.)", after));
  return separated_before && separated_after;
}

// The locale's case mapping, and whether it maps the ASCII letters as ASCII
// does: all but the Turkic languages (where "i" becomes "İ").
struct CaseLocale {
  explicit CaseLocale(const std::string& locale_name)
      : name(locale_name),
        locale(locale_name.c_str()),
        ascii_as_ascii(!vcl::LocaleLanguageIn(locale_name, {"tr", "az"})) {}
  std::string name;
  icu::Locale locale;
  bool ascii_as_ascii;
};

// Appends `text` in capitals: ASCII directly, anything else through ICU.
void AppendUpper(std::u16string& out, std::u16string_view text, const CaseLocale& cases) {
  bool ascii = cases.ascii_as_ascii;
  for (char16_t u : text) ascii = ascii && u < 0x80;
  if (ascii) {
    for (char16_t u : text) out += (u >= u'a' && u <= u'z') ? static_cast<char16_t>(u - 32) : u;
    return;
  }
  icu::UnicodeString upper(text.data(), static_cast<int32_t>(text.size()));
  upper.toUpper(cases.locale);
  out.append(upper.getBuffer(), static_cast<size_t>(upper.length()));
}

// Capitalize's work, without the memory of names done before.
std::string CapitalizeOnce(std::string_view text, const CaseLocale& cases) {
  const std::string valid = vcl::ToValidUtf8(text);
  icu::UnicodeString lower_text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
  lower_text.toLower(cases.locale);
  const Units lower(lower_text);
  std::u16string out;
  out.reserve(static_cast<size_t>(lower.size()));
  bool first_word = true;
  for (int32_t i = 0; i < lower.size();) {
    int32_t first_end;
    if (!IsWordChar(lower.At(i, &first_end))) {
      out += lower.Slice(i, first_end);
      i = first_end;
      continue;
    }
    int32_t end = first_end;
    UChar32 after = 0;
    while (end < lower.size()) {
      int32_t next;
      after = lower.At(end, &next);
      if (!IsWordChar(after)) break;
      after = 0;
      end = next;
    }
    const std::u16string_view word = lower.Slice(i, end);
    const bool elided = after == u'\'' || after == u'\u2019';  // d'Oeste
    if (word.size() == 2 && IsStateCode(word) && StandsAsState(lower, i, end)) {
      AppendUpper(out, word, cases);
    } else if (IsRomanNumeral(word)) {
      AppendUpper(out, word, cases);
    } else if (!first_word && elided && word == u"d") {
      out += word;  // stays in lower case
    } else if (!first_word && IsConnectingWord(word) && IsWordChar(NextNonBlank(lower, end))) {
      out += word;  // stays in lower case
    } else {
      AppendUpper(out, lower.Slice(i, first_end), cases);
      out += lower.Slice(first_end, end);
    }
    first_word = false;
    i = end;
  }
  std::string result;
  icu::UnicodeString(out.data(), static_cast<int32_t>(out.size())).toUTF8String(result);
  return result;
}

}  // namespace

// A report capitalizes the same names over and over (the office's city on
// every page, a property on each of its rows), so each thread remembers the
// last few thousand it did.
std::string Capitalize(std::string_view text) {
  constexpr size_t kRemembered = 4096;
  thread_local std::unordered_map<std::string, std::string> done;
  thread_local std::unique_ptr<CaseLocale> cases;
  if (!cases || cases->name != vcl::FormatSettings().Locale) {
    done.clear();
    cases = std::make_unique<CaseLocale>(vcl::FormatSettings().Locale);
  }
  const std::string key(text);
  auto found = done.find(key);
  if (found != done.end()) return found->second;
  if (done.size() >= kRemembered) done.clear();
  return done.emplace(key, CapitalizeOnce(text, *cases)).first->second;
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
