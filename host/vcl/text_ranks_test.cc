// Ranks of a text column against the reference order: collation key, then
// the bytes; equal texts share a rank, nulls have none.
#include "host/vcl/text_ranks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#if __has_include(<unicode/tblcoll.h>)
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/ucol.h>
#include <unicode/uniset.h>
#include <unicode/usetiter.h>

#include <memory>
#define HAS_ICU_CONTRACTIONS 1
#endif

#include "host/vcl/collation.h"
#include "host/vcl/dataset_column.h"
#include "host/vcl/format_settings.h"

namespace vcl::dataset {
namespace {

int ReferenceCompare(const std::string& a, const std::string& b) {
  const std::string ka = CollationKey(a), kb = CollationKey(b);
  if (ka != kb) return ka < kb ? -1 : 1;
  return a == b ? 0 : (a < b ? -1 : 1);
}

TEST(TextRanks, OrderDistinctTextsAsTheLocaleDoes) {
  ResetFormatSettings();
  const std::string prefix(30, 'x');  // long shared prefixes go several levels deep
  const std::vector<std::optional<std::string>> texts = {
      "b", "Ana", std::nullopt, "ana", "", "Ánà", "á", "a", "A", "Ana", prefix + "b",
      prefix + "a", prefix, prefix + "á", "zé", "Zé", "", std::nullopt, "São Paulo", "Sao Paulo"};
  Column column(TFieldType::ftString);
  column.Resize(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i]) column.SetText(i, *texts[i]);
  }
  const TextRanks& ranks = column.Ranks();
  for (size_t i = 0; i < texts.size(); ++i) {
    if (!texts[i]) continue;
    for (size_t j = 0; j < texts.size(); ++j) {
      if (!texts[j]) continue;
      const int got = column.Rank(i) < column.Rank(j) ? -1 : (column.Rank(j) < column.Rank(i) ? 1 : 0);
      EXPECT_EQ(got, ReferenceCompare(*texts[i], *texts[j])) << *texts[i] << " / " << *texts[j];
    }
    EXPECT_EQ(ranks.DoubledRankOf(column.Texts(), *texts[i]), 2 * uint64_t{column.Rank(i)}) << *texts[i];
  }
  // A text no row holds falls between ranks.
  EXPECT_EQ(ranks.DoubledRankOf(column.Texts(), "Anb") % 2, 1u);
  uint64_t highest = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i]) highest = std::max<uint64_t>(highest, column.Rank(i));
  }
  EXPECT_EQ(ranks.DoubledRankOf(column.Texts(), "zz"), 2 * highest + 1);
}

// Texts built from pieces that test the order: case and accents, accents
// written apart, letters some locales join or order apart, contractions of
// the root order, characters past U+00FF, controls, invalid bytes, and texts
// that are prefixes of others.
std::vector<std::string> TrickyTexts(std::mt19937& random, size_t count) {
  static const char* const kPieces[] = {
      "a", "A", "b", "e", "E", "é", "É", "è", "ê", "ç", "Ç", "ã", "o", "ö", "Ö", "ß", "æ",
      "ø", "å", "ñ", "i", "I", "ı", "İ", "y", "ü", "z", "Z", " ", " ", "-", "'", ".", "0",
      "9", "l", "L", "·", "l·", "e\xcc\x81", "\xcc\x81", "c", "h", "ch", "CH", "aa", "dz", "dzs",
      "ij", "Ω", "ﬁ", "\xc2\xa0", "\xc2\xad", "\x01", "\xff", "\xc3", "Maria ", "Silva", "São"};
  std::vector<std::string> texts = {""};
  for (const char* first : kPieces) {  // every piece before every other
    for (const char* second : kPieces) texts.push_back(std::string(first) + second);
  }
  std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1), length(0, 4);
  while (texts.size() < count) {
    // Most texts grow from the start of one before them, so that many share
    // a beginning and differ right after it.
    const std::string& stem = texts[random() % texts.size()];
    std::string text = stem.substr(0, stem.empty() ? 0 : random() % (stem.size() + 1));
    for (size_t n = length(random); n > 0; --n) text += kPieces[piece(random)];
    texts.push_back(text);
  }
  return texts;
}

// Ranks agree with the reference order in locales whose order allows the
// primary weights and in locales that change the order of Latin letters.
TEST(TextRanks, AgreeWithTheKeysOnTrickyTextsInManyLocales) {
  std::mt19937 random(7);
  for (const char* locale : {"pt_BR", "en_US", "fr_CA", "de_DE", "es_ES", "cs_CZ", "da_DK",
                             "sv_SE", "tr_TR", "is_IS", "hu_HU", "lt_LT", "ja_JP", "zh_CN"}) {
    FormatSettings().Locale = locale;
    const std::vector<std::string> texts = TrickyTexts(random, 6000);
    Column column(TFieldType::ftString);
    column.Resize(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) column.SetText(i, texts[i]);
    const TextRanks& ranks = column.Ranks();
    std::vector<std::pair<std::string, std::string>> expected;  // (key, text)
    for (const std::string& text : texts) expected.emplace_back(CollationKey(text), text);
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    ASSERT_EQ(ranks.sorted.size(), expected.size()) << locale;
    for (size_t p = 0; p < expected.size(); ++p) {
      ASSERT_EQ(column.Texts().Text(ranks.sorted[p]), expected[p].second) << locale << " at " << p;
    }
    for (size_t i = 0; i < texts.size(); i += 7) {
      EXPECT_EQ(ranks.DoubledRankOf(column.Texts(), texts[i]), 2 * uint64_t{column.Rank(i)})
          << locale << ": " << texts[i];
    }
  }
  ResetFormatSettings();
}

#ifdef HAS_ICU_CONTRACTIONS
// The primary weights are used where the locale leaves Latin letters in the
// root order; no text made of characters that form one of the order's
// contractions has them.
TEST(TextRanks, NoContractionHasPrimaryWeights) {
  ResetFormatSettings();
  ASSERT_TRUE(HasPrimaryTable());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(
      icu::Collator::createInstance(icu::Locale("pt_BR"), status));
  icu::UnicodeSet contractions;
  ucol_getContractionsAndExpansions(collator->toUCollator(), contractions.toUSet(), nullptr, true,
                                    &status);
  ASSERT_TRUE(U_SUCCESS(status));
  icu::UnicodeSetIterator it(contractions);
  int latin = 0;
  while (it.next()) {
    if (!it.isString() || it.getString().char32At(0) >= 0x100) continue;
    ++latin;
    std::string text;
    it.getString().toUTF8String(text);
    std::string weights;
    EXPECT_FALSE(AppendPrimaries(text, weights)) << text;
    EXPECT_TRUE(weights.empty()) << text;
  }
  EXPECT_GT(latin, 0);
  for (const char* locale : {"cs_CZ", "da_DK", "tr_TR"}) {
    FormatSettings().Locale = locale;
    EXPECT_FALSE(HasPrimaryTable()) << locale;
  }
  ResetFormatSettings();
}
#endif

}  // namespace
}  // namespace vcl::dataset
