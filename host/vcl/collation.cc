#include "host/vcl/collation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/vcl/exceptions.h"
#include "host/vcl/format_settings.h"
#include "host/vcl/strings.h"
#include "host/vcl/utf8.h"

// The Windows stand-in for ICU has no rule-based collator to ask what it
// tailors: there every text's order comes from its whole key.
#if __has_include(<unicode/tblcoll.h>)
#include <unicode/tblcoll.h>
#include <unicode/ucol.h>
#include <unicode/uniset.h>
#include <unicode/usetiter.h>
#define VCL_PRIMARY_TABLE 1
#endif

namespace vcl {

namespace {

// The locale's collator and, for the characters up to U+00FF that have a
// primary weight of their own, the place of that weight among theirs, from 1
// up (0 for the other characters): a byte that orders as the weight does.
struct CollatorState {
  std::unique_ptr<icu::Collator> collator;
  std::string locale;
  std::array<uint8_t, 256> primaries{};
  bool has_primaries = false;
};

#ifdef VCL_PRIMARY_TABLE
// The primary part of the character's sort key (the bytes before the first
// level separator): its primary weights, one byte or more each.
std::string PrimaryBytes(icu::Collator& collator, UChar32 c) {
  uint8_t key[64];
  const int32_t length = collator.getSortKey(icu::UnicodeString(c), key, sizeof key);
  if (length <= 0 || length > static_cast<int32_t>(sizeof key)) return std::string();
  int32_t bytes = 0;
  while (bytes < length && key[bytes] > 1) ++bytes;
  if (bytes == length || key[bytes] != 1) return std::string();
  return std::string(reinterpret_cast<const char*>(key), static_cast<size_t>(bytes));
}

// Whether the locale changes the order of any character up to U+00FF, or of
// a sequence starting with one: then the root order's table would not hold.
bool TailorsLatin1(icu::RuleBasedCollator& collator) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::UnicodeSet> tailored(collator.getTailoredSet(status));
  if (U_FAILURE(status) || !tailored) return true;
  icu::UnicodeSetIterator it(*tailored);
  while (it.nextRange()) {  // ranges by their first character, then strings
    const UChar32 first = it.isString() ? it.getString().char32At(0) : it.getCodepoint();
    if (first < 0x100) return true;
  }
  return false;
}

void BuildPrimaries(CollatorState& state) {
  auto* collator = dynamic_cast<icu::RuleBasedCollator*>(state.collator.get());
  if (!collator) return;
  UErrorCode status = U_ZERO_ERROR;
  if (collator->getAttribute(UCOL_ALTERNATE_HANDLING, status) != UCOL_NON_IGNORABLE ||
      collator->getAttribute(UCOL_NUMERIC_COLLATION, status) != UCOL_OFF || U_FAILURE(status) ||
      TailorsLatin1(*collator)) {
    return;
  }
  // A character has a weight of its own when its key's primary part is one
  // weight: one byte, or two bytes that do not begin with a one-byte weight
  // (weights are prefix-free, so those two are one weight, not two, as in
  // "ß" or "æ"). A one-byte weight is kept as that byte and 1, below the
  // second byte of every two-byte weight that starts with it.
  std::array<std::string, 256> parts;
  std::array<bool, 256> one_byte{};
  for (UChar32 c = 0x20; c < 0x100; ++c) {
    // Controls have no weight; the middle dot follows "l" and "L" in two of
    // the root order's contractions, so it can change the letter before it.
    if ((c >= 0x7F && c < 0xA0) || c == 0xB7) continue;
    parts[c] = PrimaryBytes(*collator, c);
    if (parts[c].size() == 1) one_byte[static_cast<unsigned char>(parts[c][0])] = true;
  }
  std::array<uint16_t, 256> weights{};
  for (size_t c = 0; c < parts.size(); ++c) {
    const std::string& part = parts[c];
    if (part.empty() || part.size() > 2) continue;
    const unsigned lead = static_cast<unsigned char>(part[0]);
    if (part.size() == 2 && one_byte[lead]) continue;
    const unsigned second = part.size() == 2 ? static_cast<unsigned char>(part[1]) : 1;
    weights[c] = static_cast<uint16_t>(lead << 8 | second);
  }
  std::vector<uint16_t> distinct;
  for (uint16_t w : weights) {
    if (w != 0) distinct.push_back(w);
  }
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  for (size_t c = 0; c < weights.size(); ++c) {
    if (weights[c] == 0) continue;
    const auto at = std::lower_bound(distinct.begin(), distinct.end(), weights[c]);
    state.primaries[c] = static_cast<uint8_t>(1 + (at - distinct.begin()));  // at most 224 weights
  }
  state.has_primaries = true;
}
#else
void BuildPrimaries(CollatorState&) {}
#endif

CollatorState& CurrentState() {
  static CollatorState state;
  const std::string& locale = FormatSettings().Locale;
  if (!state.collator || state.locale != locale) {
    UErrorCode status = U_ZERO_ERROR;
    state = CollatorState{};
    state.collator.reset(icu::Collator::createInstance(icu::Locale(locale.c_str()), status));
    if (U_FAILURE(status) || !state.collator) {
      state.collator.reset();
      throw Exception("Não foi possível criar o collator do locale " + locale);
    }
    state.collator->setStrength(icu::Collator::TERTIARY);
    state.locale = locale;
    BuildPrimaries(state);
  }
  return state;
}

icu::Collator& CurrentCollator() { return *CurrentState().collator; }

}  // namespace

void AppendCollationKey(std::string_view text, std::string& out) {
  icu::Collator& collator = CurrentCollator();
  icu::UnicodeString u;
  if (IsValidUtf8(text)) {
    u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  } else {
    const std::string valid = ToValidUtf8(text);
    u = icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
  }
  // The key ends with a zero byte that comparisons do not need.
  const size_t start = out.size();
  constexpr int32_t kGuess = 64;
  out.resize(start + kGuess);
  int32_t length = collator.getSortKey(u, reinterpret_cast<uint8_t*>(out.data() + start), kGuess);
  if (length > kGuess) {
    out.resize(start + length);
    length = collator.getSortKey(u, reinterpret_cast<uint8_t*>(out.data() + start), length);
  }
  out.resize(start + (length > 0 ? length - 1 : 0));
}

bool HasPrimaryTable() { return CurrentState().has_primaries; }

bool AppendPrimaries(std::string_view text, std::string& out) {
  const CollatorState& state = CurrentState();
  if (!state.has_primaries) return false;
  const size_t start = out.size();
  for (size_t i = 0; i < text.size();) {
    char32_t c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
    } else {  // only U+0080..U+00FF are in the table; 0 has no weight
      bool valid = false;
      c = NextCharacter(text, &i, &valid);
      if (!valid || c > 0xFF) c = 0;
    }
    const uint8_t weight = state.primaries[c];
    if (weight == 0) {
      out.resize(start);
      return false;
    }
    out += static_cast<char>(weight);
  }
  return true;
}

std::string CollationKey(std::string_view text) {
  std::string out;
  AppendCollationKey(text, out);
  return out;
}

}  // namespace vcl
