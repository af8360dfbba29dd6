// The distinct texts of a column, each stored once: the bytes in an arena of
// blocks (each text after its length), an id per distinct text, and, while
// texts are being added, a hash table from a text to its id. Addresses,
// names and descriptions repeat across the rows of a report's query, so a
// row keeps a 4-byte id where it would keep a copy. Internal to the runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "host/vcl/chunked_array.h"

namespace vcl::dataset {

class TextPool {
 public:
  // The id of `text`, added when new.
  uint32_t Intern(std::string_view text);
  std::string_view Text(uint32_t id) const;
  // Number of distinct texts.
  size_t Count() const { return starts_.size(); }
  // Frees the hash table once no more texts are expected (it is built again
  // by the next Intern).
  void DropLookup();

 private:
  void Rehash(size_t capacity);
  char* Allocate(size_t bytes);

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;  // the unused end of the current block
  size_t free_bytes_ = 0;
  size_t next_block_ = 1024;
  ChunkedArray<const char*> starts_;  // by id: the length, then the bytes
  std::vector<uint32_t> slots_;       // ids by hash; kFree where unused
};

}  // namespace vcl::dataset
