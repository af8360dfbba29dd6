// A PDF file written front to back: numbered objects, whose byte offsets are
// kept for the cross-reference table written at the end, streams compressed
// with libdeflate, and the trailer, whose /ID is a digest (BLAKE2b, 16
// bytes) of every byte before the table: the same document gives the same
// identifier. Object numbers can be taken before the object
// is written, so that a page can name its parent, its fonts and its footer
// before those exist. Writes go to a std::ostream; the first failed write is
// remembered with the system's reason (errno), and nothing is written after
// it.
//
// Not thread-safe: numbers are taken on one thread, and objects are written
// by one thread at a time (the caller hands the writing over between them).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <sodium/crypto_generichash.h>

#include "host/printworks/pdf_object.h"

struct libdeflate_compressor;

namespace printworks::pdf {

// A compressor to the zlib format PDF reads (libdeflate, a few times faster
// than zlib on whole buffers), kept from stream to stream.
class Deflater {
 public:
  explicit Deflater(int level) : level_(level) {}  // 1 fastest .. 12 smallest
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // `data` compressed; valid until the next call.
  std::string_view Compress(std::string_view data);

 private:
  const int level_;
  ::libdeflate_compressor* compressor_ = nullptr;
  std::string packed_;
};

class File {
 public:
  // Writes the header. Streams are compressed at `level` (1 fastest .. 12
  // smallest).
  explicit File(std::ostream& out, int level = 6);
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // A new object number, to be written later with Begin/Object/Stream.
  int Reserve() { return next_++; }

  // "N 0 obj" ... "endobj" around what Write adds in between.
  void Begin(int number);
  void Write(std::string_view text);
  void End();

  // A whole object: `body` is a dictionary, array or value.
  void Object(int number, std::string_view body);
  void Object(int number, const Dictionary& body) { Object(number, body.str()); }
  // A stream object: `entries` are those of its dictionary besides /Length
  // and /Filter. `compress` deflates `data` first.
  void Stream(int number, const Dictionary& entries, std::string_view data, bool compress);
  // The same with `packed` already deflated (by a Deflater).
  void PackedStream(int number, const Dictionary& entries, std::string_view packed);

  // The cross-reference table and trailer, naming the catalog and the
  // document information objects, and the file's identifier. Objects
  // reserved and never written are listed as free.
  void Finish(int catalog, int info);

  bool failed() const { return failed_; }
  int error() const { return error_; }  // errno of the first failed write, or 0

 private:
  void WriteStream(int number, const Dictionary& entries, std::string_view bytes, bool packed);

  // The identifier: the digest as a byte string, twice (the file as first
  // written and as now, which are the same file).
  Array Identifier();

  std::ostream& out_;
  Deflater deflater_;
  crypto_generichash_state digest_;  // of every byte written
  uint64_t offset_ = 0;
  int next_ = 1;
  std::vector<uint64_t> offsets_;  // by object number; 0: not written
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace printworks::pdf
