#include "host/printworks/pdf_file.h"

#include <libdeflate.h>
#include <sodium/core.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <new>

namespace printworks::pdf {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr size_t kIdentifierBytes = 16;  // what PDF readers expect of /ID

void AppendUnit(std::string& out, unsigned unit) {
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 15];
}

}  // namespace

char32_t NextCodePoint(std::string_view text, size_t& i) {
  const auto b = static_cast<unsigned char>(text[i++]);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : -1;
  if (extra < 0 || i + static_cast<size_t>(extra) > text.size()) return 0xFFFD;
  char32_t c = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
    if ((next & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (next & 0x3F);
  }
  i += static_cast<size_t>(extra);
  return c > 0x10FFFF ? 0xFFFD : c;
}

void AppendNumber(std::string& out, double value, int decimals) {
  static constexpr double kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  if (decimals < 0) decimals = 0;
  if (decimals > 6) decimals = 6;
  if (!std::isfinite(value)) value = 0;
  const bool negative = value < 0;
  const double scaled = (negative ? -value : value) * kScale[decimals] + 0.5;
  if (scaled >= 9e15) {  // beyond what PDF readers take anyway
    char text[48];
    std::snprintf(text, sizeof text, "%.0f", value);
    out += text;
    return;
  }
  auto units = static_cast<uint64_t>(scaled);
  if (units == 0) {
    out += '0';
    return;
  }
  int places = decimals;
  while (places > 0 && units % 10 == 0) {  // no trailing zeros
    units /= 10;
    --places;
  }
  char digits[32];
  char* const end = digits + sizeof digits;
  char* p = end;
  for (int i = 0; i < places; ++i) {
    *--p = static_cast<char>('0' + units % 10);
    units /= 10;
  }
  if (places > 0) *--p = '.';
  do {
    *--p = static_cast<char>('0' + units % 10);
    units /= 10;
  } while (units > 0);
  if (negative) *--p = '-';
  out.append(p, static_cast<size_t>(end - p));
}

std::string TextString(std::string_view utf8) {
  bool plain = true;
  for (char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b > 0x7E) plain = false;
  }
  std::string out;
  if (plain) {
    out += '(';
    for (char c : utf8) {
      if (c == '(' || c == ')' || c == '\\') out += '\\';
      out += c;
    }
    out += ')';
    return out;
  }
  out = "<FEFF";
  for (size_t i = 0; i < utf8.size();) {
    const char32_t c = NextCodePoint(utf8, i);
    if (c >= 0x10000) {
      const char32_t v = c - 0x10000;
      AppendUnit(out, 0xD800 + (v >> 10));
      AppendUnit(out, 0xDC00 + (v & 0x3FF));
    } else {
      AppendUnit(out, c);
    }
  }
  out += '>';
  return out;
}

File::File(std::ostream& out, int level) : out_(out), deflater_(level) {
  if (sodium_init() < 0) throw std::bad_alloc();  // it fails only without memory
  crypto_generichash_init(&digest_, nullptr, 0, kIdentifierBytes);
  // The binary comment tells transfer programs the file is not text.
  Write("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

Deflater::~Deflater() { libdeflate_free_compressor(compressor_); }

std::string_view Deflater::Compress(std::string_view data) {
  if (!compressor_) {
    compressor_ = libdeflate_alloc_compressor(level_);
    if (!compressor_) throw std::bad_alloc();
  }
  packed_.resize(libdeflate_zlib_compress_bound(compressor_, data.size()));
  const size_t size = libdeflate_zlib_compress(compressor_, data.data(), data.size(),
                                               packed_.data(), packed_.size());
  if (size == 0) throw std::bad_alloc();  // the bound was not enough: cannot happen
  return std::string_view(packed_.data(), size);
}

void File::Begin(int number) {
  if (static_cast<size_t>(number) >= offsets_.size()) offsets_.resize(number + 1, 0);
  offsets_[number] = offset_;
  char head[32];
  std::snprintf(head, sizeof head, "%d 0 obj\n", number);
  Write(head);
}

void File::Write(std::string_view text) {
  if (failed_) return;
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out_) {
    failed_ = true;
    error_ = errno;
    return;
  }
  crypto_generichash_update(&digest_, reinterpret_cast<const unsigned char*>(text.data()),
                            text.size());
  offset_ += text.size();
}

void File::End() { Write("\nendobj\n"); }

void File::Object(int number, std::string_view body) {
  Begin(number);
  Write(body);
  End();
}

void File::Stream(int number, std::string_view dictionary, std::string_view data,
                  bool compress) {
  WriteStream(number, dictionary, compress ? deflater_.Compress(data) : data, compress);
}

void File::PackedStream(int number, std::string_view dictionary, std::string_view packed) {
  WriteStream(number, dictionary, packed, true);
}

void File::WriteStream(int number, std::string_view dictionary, std::string_view bytes,
                       bool packed) {
  std::string head = "<< /Length " + std::to_string(bytes.size());
  if (packed) head += " /Filter /FlateDecode";
  if (!dictionary.empty()) {
    head += ' ';
    head += dictionary;
  }
  head += " >>\nstream\n";
  Begin(number);
  Write(head);
  Write(bytes);
  Write("\nendstream");
  End();
}

std::string File::Identifier() {
  unsigned char hash[kIdentifierBytes];
  crypto_generichash_final(&digest_, hash, sizeof hash);
  std::string hex = "<";
  for (size_t i = 0; i < kIdentifierBytes; ++i) {
    hex += kHex[hash[i] >> 4];
    hex += kHex[hash[i] & 15];
  }
  hex += '>';
  return "[" + hex + hex + "]";
}

void File::Finish(int catalog, int info) {
  const uint64_t xref = offset_;
  const int count = next_;
  if (offsets_.size() < static_cast<size_t>(count)) offsets_.resize(count, 0);
  std::string table = "xref\n0 " + std::to_string(count) + "\n0000000000 65535 f \n";
  char line[40];
  for (int n = 1; n < count; ++n) {
    if (offsets_[n] == 0) {
      table += "0000000000 00000 f \n";
    } else {
      std::snprintf(line, sizeof line, "%010llu 00000 n \n",
                    static_cast<unsigned long long>(offsets_[n]));
      table += line;
    }
  }
  table += "trailer\n<< /Size " + std::to_string(count) + " /Root " + std::to_string(catalog) +
           " 0 R /Info " + std::to_string(info) + " 0 R /ID " + Identifier() +
           " >>\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
  Write(table);
  if (!failed_) {
    out_.flush();
    if (!out_) {
      failed_ = true;
      error_ = errno;
    }
  }
}

}  // namespace printworks::pdf
