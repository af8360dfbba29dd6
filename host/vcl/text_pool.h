// The distinct texts of a column, each stored once: the bytes in an arena of
// blocks, an id per distinct text, and, while texts are being added, a hash
// table from a text to where it is kept. Addresses, names and descriptions
// repeat across the rows of a report's query, so a row keeps a 4-byte
// reference where it would keep a copy.
//
// A reference (Ref) names the place of a text in the arena (its block and
// its offset there), so that reading a row's text is one step from the row;
// the id (0, 1, 2 ... in the order the texts were first added) numbers the
// distinct texts densely, for tables kept per text (collation ranks). Each
// text is kept as its id (4 bytes), its length (7 bits a byte, low bits
// first) and its bytes, at a 4-byte boundary. A reference names one of
// 16 383 blocks of up to 1 MiB (a text longer than 256 KiB has a block of its
// own); a column that needs more raises "Conjunto de dados cheio". Internal
// to the runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "host/vcl/chunked_array.h"

namespace vcl::dataset {

class TextPool {
 public:
  using Ref = uint32_t;

  // The reference of `text`, added when new.
  Ref Intern(std::string_view text);
  // The text and the id of a reference Intern returned.
  std::string_view TextAt(Ref ref) const { return Decode(Entry(ref) + 4); }
  uint32_t IdOf(Ref ref) const {
    uint32_t id;
    std::memcpy(&id, Entry(ref), sizeof id);
    return id;
  }
  // Where the text of a reference is kept (to ask the cache for it early).
  const void* EntryOf(Ref ref) const { return Entry(ref); }
  // The text of an id.
  std::string_view Text(uint32_t id) const { return TextAt(refs_[id]); }
  // Number of distinct texts.
  size_t Count() const { return refs_.size(); }
  // Frees the hash table once no more texts are expected (it is built again
  // by the next Intern).
  void DropLookup();

 private:
  // A reference: the block in the high bits, the offset in 4-byte units in
  // the low ones.
  static constexpr int kOffsetBits = 18;

  char* Entry(Ref ref) const {
    return bases_[ref >> kOffsetBits] + (size_t{ref & ((Ref{1} << kOffsetBits) - 1)} << 2);
  }
  static std::string_view Decode(const char* at) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(at);
    size_t length = 0;
    for (int shift = 0;; shift += 7) {
      const unsigned char b = *p++;
      length |= static_cast<size_t>(b & 0x7f) << shift;
      if (b < 0x80) break;
    }
    return std::string_view(reinterpret_cast<const char*>(p), length);
  }
  void Rehash(size_t capacity);
  // Room for `bytes` (a multiple of 4) at a 4-byte boundary; its reference.
  Ref Allocate(size_t bytes);
  Ref NewBlock(size_t bytes);

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<char*> bases_;        // blocks_' addresses, for reading
  Ref current_ = 0;                 // the block small texts go to
  size_t used_ = 0;                 // bytes taken in it
  size_t block_size_ = 0;           // its size; 0 before the first
  size_t next_block_ = 1024;
  ChunkedArray<Ref> refs_;          // by id
  std::vector<Ref> slots_;          // references by hash; kFree where unused
};

}  // namespace vcl::dataset
