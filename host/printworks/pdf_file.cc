/*
 * Writes a PDF front to back. Every byte passes through Write, which adds it to the running offset
 * and to the BLAKE2b digest, so Begin can note each object's offset and Finish can write the
 * cross-reference table and an /ID taken from everything before it. Streams reach Write through
 * WriteStream, deflated first by the kept Deflater when asked. Once a write fails, Write drops
 * every later byte, so Finish still runs but adds nothing.
 */
#include "host/printworks/pdf_file.h"

#include <libdeflate.h>
#include <sodium/core.h>

#include <cerrno>
#include <cstdio>
#include <new>

namespace printworks::pdf {

namespace {

constexpr size_t kIdentifierBytes = 16;  // what PDF readers expect of /ID

}  // namespace

File::File(std::ostream& out, int level) : out_(out), deflater_(level) {
  if (sodium_init() < 0) throw std::bad_alloc();  // it fails only without memory
  // Unkeyed 16-byte digest. The header below goes through Write, so it is digested and counted,
  // and every object's offset lands after it and is never 0.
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
  // packed_ is sized to libdeflate's bound for this input and reused from call to call, which is
  // why the returned view lasts only until the next Compress.
  packed_.resize(libdeflate_zlib_compress_bound(compressor_, data.size()));
  const size_t size = libdeflate_zlib_compress(compressor_, data.data(), data.size(),
                                               packed_.data(), packed_.size());
  if (size == 0) throw std::bad_alloc();  // the bound was not enough: cannot happen
  return std::string_view(packed_.data(), size);
}

void File::Begin(int number) {
  // Objects may be written in any order; gaps stay 0, which Finish lists as free. The offset is
  // taken before the head, so it points at "N 0 obj".
  if (static_cast<size_t>(number) >= offsets_.size()) offsets_.resize(number + 1, 0);
  offsets_[number] = offset_;
  char head[32];
  std::snprintf(head, sizeof head, "%d 0 obj\n", number);
  Write(head);
}

void File::Write(std::string_view text) {
  if (failed_) return;
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  // On failure errno is kept, and the bytes are neither digested nor counted, so offsets stay
  // those of the bytes actually written.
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

void File::Stream(int number, const Dictionary& entries, std::string_view data,
                  bool compress) {
  WriteStream(number, entries, compress ? deflater_.Compress(data) : data, compress);
}

void File::PackedStream(int number, const Dictionary& entries, std::string_view packed) {
  WriteStream(number, entries, packed, true);
}

void File::WriteStream(int number, const Dictionary& entries, std::string_view bytes,
                       bool packed) {
  Dictionary head;
  head.Integer("Length", static_cast<long long>(bytes.size()));
  if (packed) head.Name("Filter", "FlateDecode");
  head.Merge(entries);
  Begin(number);
  Write(head.str());
  Write("\nstream\n");
  Write(bytes);
  Write("\nendstream");
  End();
}

Array File::Identifier() {
  unsigned char hash[kIdentifierBytes];
  crypto_generichash_final(&digest_, hash, sizeof hash);
  const std::string_view bytes(reinterpret_cast<const char*>(hash), sizeof hash);
  return Array().Bytes(bytes).Bytes(bytes);
}

void File::Finish(int catalog, int info) {
  // The table starts where writing is now. Numbers 0 to next_-1 are listed, so objects reserved
  // and never begun get free entries.
  const uint64_t xref = offset_;
  const int count = next_;
  if (offsets_.size() < static_cast<size_t>(count)) offsets_.resize(count, 0);
  // Object 0 heads the free list with generation 65535. Each entry is exactly 20 bytes: a 10-digit
  // offset, a 5-digit generation, the kind, a space and a newline.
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
  // Identifier finalises the digest here, before the table is written, so the /ID covers every
  // byte up to the table.
  const Dictionary trailer = Dictionary()
                                .Integer("Size", count)
                                .Ref("Root", catalog)
                                .Ref("Info", info)
                                .Put("ID", Identifier());
  table += "trailer\n" + trailer.str() + "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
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
