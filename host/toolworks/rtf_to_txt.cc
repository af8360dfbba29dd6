// Rich text to plain text. A single pass over the bytes with a stack of group
// states; every step consumes at least one byte, so malformed input (unclosed
// groups, stray braces, truncated escapes, huge numbers) ends the text
// instead of failing.
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/toolworks/toolworks.h"
#include "host/vcl/strings.h"
#include "host/vcl/utf8.h"

namespace toolworks {

namespace {

// Destinations whose text is not part of the document's body.
bool IsSkippedDestination(std::string_view word) {
  static const std::unordered_set<std::string_view> kSkipped = {
      "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "objdata",
      "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr",
      "footerf", "listtable", "listoverridetable", "rsidtbl", "generator",
      "themedata", "colorschememapping", "latentstyles", "datastore", "xmlnstbl",
      "fldinst", "filetbl", "revtbl", "pgdsctbl", "bkmkstart", "bkmkend",
      "private", "footnote", "annotation", "atnid", "atnauthor", "comment",
      "shppict", "nonshppict", "blipuid", "mmathPr", "xe", "tc", "template"};
  return kSkipped.count(word) > 0;
}

// The text a control word stands for (a line break, a tab, a typographic
// character); nullptr for a word that prints nothing.
const char* TextOfWord(std::string_view word) {
  static const std::unordered_map<std::string_view, const char*> kTexts = {
      {"par", "\r\n"},         {"line", "\r\n"},        {"sect", "\r\n"},
      {"page", "\r\n"},        {"row", "\r\n"},         {"tab", "\t"},
      {"cell", "\t"},           {"emdash", "\u2014"},    {"endash", "\u2013"},
      {"bullet", "\u2022"},     {"lquote", "\u2018"},    {"rquote", "\u2019"},
      {"ldblquote", "\u201C"},  {"rdblquote", "\u201D"}};
  const auto found = kTexts.find(word);
  return found == kTexts.end() ? nullptr : found->second;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendCodePoint(std::string& out, uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  icu::UnicodeString u(static_cast<UChar32>(cp));
  u.toUTF8String(out);
}

// ICU's converter for a Windows code page; null when ICU does not know it.
UConverter* OpenConverter(int codepage) {
  for (const std::string& name : {"windows-" + std::to_string(codepage), "cp" + std::to_string(codepage)}) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(name.c_str(), &status);
    if (U_SUCCESS(status) && conv) return conv;
    if (conv) ucnv_close(conv);
  }
  return nullptr;
}

// The UTF-8 text of each byte of a single-byte code page.
using ByteTable = std::array<std::string, 256>;

// The table of a code page whose characters are one byte each, built once per
// thread and code page; null for code pages of several bytes a character or
// unknown to ICU.
const ByteTable* SingleByteTable(int codepage) {
  thread_local std::map<int, std::unique_ptr<ByteTable>> tables;
  auto found = tables.find(codepage);
  if (found != tables.end()) return found->second.get();
  std::unique_ptr<ByteTable> table;
  if (UConverter* conv = OpenConverter(codepage)) {
    if (ucnv_getMaxCharSize(conv) == 1) {
      table = std::make_unique<ByteTable>();
      for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        UChar units[4];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(conv, units, 4, &byte, 1, &status);
        if (U_FAILURE(status)) {  // no table: the converter takes each run
          table.reset();
          break;
        }
        icu::UnicodeString(units, n).toUTF8String((*table)[b]);
      }
    }
    ucnv_close(conv);
  }
  return tables.emplace(codepage, std::move(table)).first->second.get();
}

// Bytes that end a run of plain text.
bool IsMarkup(char c) {
  static constexpr auto kMarkup = [] {
    std::array<bool, 256> table{};
    for (unsigned char m : {'{', '}', '\\', '\r', '\n'}) table[m] = true;
    return table;
  }();
  return kMarkup[static_cast<unsigned char>(c)];
}

struct GroupState {
  bool skip = false;  // inside a destination that is left out
  int uc = 1;         // characters to skip after \uN
};

class RtfReader {
 public:
  explicit RtfReader(std::string_view rtf) : in_(rtf) {}
  ~RtfReader() {
    if (converter_) ucnv_close(converter_);
  }
  RtfReader(const RtfReader&) = delete;
  RtfReader& operator=(const RtfReader&) = delete;

  std::string Read() {
    stack_.push_back(GroupState{});
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c == '{') {
        ++pos_;
        FlushBytes();
        stack_.push_back(stack_.back());
        group_start_ = true;
        skip_chars_ = 0;
        continue;
      }
      if (c == '}') {
        ++pos_;
        FlushBytes();
        group_start_ = false;
        skip_chars_ = 0;
        stack_.pop_back();
        if (stack_.empty()) break;  // the document's group is closed
        continue;
      }
      if (c == '\\') {
        ReadControl();
        continue;
      }
      ++pos_;
      group_start_ = false;
      if (c == '\r' || c == '\n') continue;
      if (skip_chars_ == 0 && !Skipping()) {
        // A run of plain text goes over in one piece.
        const size_t start = pos_ - 1;
        while (pos_ < in_.size() && !IsMarkup(in_[pos_])) ++pos_;
        Text(in_.substr(start, pos_ - start));
        continue;
      }
      if (skip_chars_ > 0) {
        --skip_chars_;
        // A raw character of several bytes counts as one.
        --pos_;
        vcl::NextCharacter(in_, &pos_);
        continue;
      }
      if (!Skipping()) Text(c);
    }
    FlushBytes();
    return out_;
  }

 private:
  bool Skipping() const { return stack_.back().skip; }

  void Text(std::string_view text) {
    if (!coded_.empty()) FlushBytes();
    raw_ += text;
  }
  void Text(char c) { Text(std::string_view(&c, 1)); }

  void CodedByte(unsigned char b) {
    if (!raw_.empty()) FlushBytes();
    coded_ += static_cast<char>(b);
  }

  void Emit(std::string_view text) {
    FlushBytes();
    out_ += text;
  }

  // Raw text is read as UTF-8 (bytes that are not valid UTF-8 as Windows-1252);
  // \'hh bytes in the document's code page.
  void FlushBytes() {
    if (!raw_.empty()) {
      vcl::AppendValidUtf8(out_, raw_);
      raw_.clear();
    }
    if (!coded_.empty()) {
      AppendCodePage(coded_);
      coded_.clear();
    }
  }

  // Appends bytes of the document's code page as UTF-8. A single-byte code
  // page goes through its table of 256 texts.
  void AppendCodePage(const std::string& bytes) {
    if (codepage_ == 65001) {
      vcl::AppendValidUtf8(out_, bytes);
      return;
    }
    if (const ByteTable* table = Table()) {
      for (char b : bytes) out_ += (*table)[static_cast<unsigned char>(b)];
      return;
    }
    if (UConverter* conv = Converter()) {
      UErrorCode status = U_ZERO_ERROR;
      std::vector<UChar> units(bytes.size() * 2 + 4);
      const int32_t n = ucnv_toUChars(conv, units.data(), static_cast<int32_t>(units.size()),
                                      bytes.data(), static_cast<int32_t>(bytes.size()), &status);
      if (U_SUCCESS(status)) {
        icu::UnicodeString(units.data(), n).toUTF8String(out_);
        return;
      }
    }
    // Unknown code page: Windows-1252, byte by byte.
    for (char b : bytes) vcl::AppendValidUtf8(out_, std::string_view(&b, 1));
  }

  // The byte table of the document's code page, looked up once per code page:
  // a document in Portuguese has an escaped byte in every other word.
  const ByteTable* Table() {
    if (table_codepage_ != codepage_) {
      table_ = SingleByteTable(codepage_);
      table_codepage_ = codepage_;
    }
    return table_;
  }

  // The converter of the document's code page, opened once; null when ICU
  // does not know the code page.
  UConverter* Converter() {
    if (converter_codepage_ != codepage_) {
      if (converter_) ucnv_close(converter_);
      converter_ = OpenConverter(codepage_);
      converter_codepage_ = codepage_;
    }
    return converter_;
  }

  void ReadControl() {
    ++pos_;  // the backslash
    if (pos_ >= in_.size()) return;
    const char c = in_[pos_];
    if (IsLetter(c)) {
      ReadControlWord();
      return;
    }
    ++pos_;
    group_start_ = false;
    switch (c) {
      case '\\':
      case '{':
      case '}':
        if (ConsumeSkip()) return;
        if (!Skipping()) Text(c);
        return;
      case '\'': {
        int value = -1;
        if (pos_ + 1 < in_.size() && HexValue(in_[pos_]) >= 0 && HexValue(in_[pos_ + 1]) >= 0) {
          value = HexValue(in_[pos_]) * 16 + HexValue(in_[pos_ + 1]);
          pos_ += 2;
        }
        if (ConsumeSkip()) return;
        if (value >= 0 && !Skipping()) CodedByte(static_cast<unsigned char>(value));
        return;
      }
      case '*':
        stack_.back().skip = true;  // {\*\dest ...}: a destination to leave out
        return;
      case '\r':
      case '\n':
        if (!Skipping()) Emit("\r\n");
        return;
      case '~':
        if (!Skipping()) Emit("\xC2\xA0");
        return;
      case '_':
        if (!Skipping()) Emit("-");
        return;
      default:
        return;  // \- \| \: and other symbols print nothing
    }
  }

  // Eats one character of the fallback text after \uN; true when it did.
  bool ConsumeSkip() {
    if (skip_chars_ <= 0) return false;
    --skip_chars_;
    return true;
  }

  // A control word as read: its letters and its optional signed number.
  struct ControlWord {
    std::string_view word;
    bool has_param = false;
    int64_t param = 0;
  };

  // Reads the letters, the number (capped, so that a long run of digits
  // cannot overflow) and the one blank that may end the word.
  ControlWord ReadWordAndParam() {
    ControlWord read;
    const size_t start = pos_;
    while (pos_ < in_.size() && IsLetter(in_[pos_])) ++pos_;
    read.word = in_.substr(start, pos_ - start);
    bool negative = false;
    if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() && IsDigit(in_[pos_ + 1])) {
      negative = true;
      ++pos_;
    }
    while (pos_ < in_.size() && IsDigit(in_[pos_])) {
      read.has_param = true;
      if (read.param < 100000000000LL) read.param = read.param * 10 + (in_[pos_] - '0');
      ++pos_;
    }
    if (negative) read.param = -read.param;
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;  // the delimiter
    return read;
  }

  void ReadControlWord() {
    const auto [word, has_param, param] = ReadWordAndParam();
    const bool at_group_start = group_start_;
    group_start_ = false;
    if (at_group_start && IsSkippedDestination(word)) {
      stack_.back().skip = true;
      return;
    }
    if (word == "bin") {
      // Binary data of `param` bytes follows.
      if (has_param && param > 0) {
        const size_t n = static_cast<size_t>(param);
        pos_ = n >= in_.size() - pos_ ? in_.size() : pos_ + n;
      }
      return;
    }
    if (word == "ansicpg" && has_param && param > 0 && param < 100000) {
      FlushBytes();
      codepage_ = static_cast<int>(param);
      return;
    }
    if (word == "uc" && has_param) {
      stack_.back().uc = param < 0 ? 0 : static_cast<int>(param > 10 ? 10 : param);
      return;
    }
    if (word == "u" && has_param) {
      int64_t cp = param < 0 ? param + 65536 : param;
      if (!Skipping()) UnicodeChar(cp < 0 ? 0xFFFD : static_cast<uint32_t>(cp));
      skip_chars_ = stack_.back().uc;
      return;
    }
    if (ConsumeSkip()) return;
    if (Skipping()) return;
    if (const char* text = TextOfWord(word)) Emit(text);
  }

  // \uN, pairing UTF-16 surrogates written as two \u words.
  void UnicodeChar(uint32_t unit) {
    FlushBytes();
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (high_surrogate_) AppendCodePoint(out_, 0xFFFD);
      high_surrogate_ = unit;
      pending_surrogate_at_ = out_.size();
      return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF && high_surrogate_ && pending_surrogate_at_ == out_.size()) {
      AppendCodePoint(out_, 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (unit - 0xDC00));
      high_surrogate_ = 0;
      return;
    }
    high_surrogate_ = 0;
    AppendCodePoint(out_, unit);
  }

  std::string_view in_;
  size_t pos_ = 0;
  std::vector<GroupState> stack_;
  bool group_start_ = false;
  int skip_chars_ = 0;
  int codepage_ = 1252;
  UConverter* converter_ = nullptr;
  int converter_codepage_ = 0;
  const ByteTable* table_ = nullptr;
  int table_codepage_ = 0;
  uint32_t high_surrogate_ = 0;
  size_t pending_surrogate_at_ = 0;
  std::string raw_, coded_, out_;
};

bool IsRichText(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  return text.substr(0, 5) == "{\\rtf";
}

}  // namespace

std::string RTFToTXT(std::string_view rtf) {
  if (!IsRichText(rtf)) return std::string(rtf);
  size_t start = rtf.find('{');
  return RtfReader(rtf.substr(start)).Read();
}

}  // namespace toolworks
