#include "host/vcl/text_pool.h"

#include <cstring>
#include <functional>
#include <limits>

#include "host/vcl/exceptions.h"

namespace vcl::dataset {

namespace {

constexpr uint32_t kFree = std::numeric_limits<uint32_t>::max();
constexpr size_t kLargestBlock = size_t{1} << 20;

size_t HashOf(std::string_view text) { return std::hash<std::string_view>()(text); }

// The length of a text in front of its bytes: 7 bits a byte, low bits first.
size_t LengthSize(size_t length) {
  size_t n = 1;
  while (length >= 0x80) {
    length >>= 7;
    ++n;
  }
  return n;
}

}  // namespace

std::string_view TextPool::Text(uint32_t id) const {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(starts_[id]);
  size_t length = 0;
  for (int shift = 0;; shift += 7) {
    const unsigned char b = *p++;
    length |= static_cast<size_t>(b & 0x7f) << shift;
    if (b < 0x80) break;
  }
  return std::string_view(reinterpret_cast<const char*>(p), length);
}

char* TextPool::Allocate(size_t bytes) {
  if (bytes > free_bytes_) {
    if (bytes > kLargestBlock / 4) {  // a long text gets a block of its own
      blocks_.push_back(std::make_unique<char[]>(bytes));
      return blocks_.back().get();
    }
    while (next_block_ < bytes) next_block_ *= 2;
    blocks_.push_back(std::make_unique<char[]>(next_block_));
    free_ = blocks_.back().get();
    free_bytes_ = next_block_;
    if (next_block_ < kLargestBlock) next_block_ *= 2;
  }
  char* out = free_;
  free_ += bytes;
  free_bytes_ -= bytes;
  return out;
}

uint32_t TextPool::Intern(std::string_view text) {
  if (slots_.size() < 2 * (Count() + 1)) Rehash(slots_.empty() ? 16 : 2 * slots_.size());
  const size_t mask = slots_.size() - 1;
  size_t slot = HashOf(text) & mask;
  for (; slots_[slot] != kFree; slot = (slot + 1) & mask) {
    if (Text(slots_[slot]) == text) return slots_[slot];
  }
  if (Count() >= kFree) throw EDatabaseError("Conjunto de dados cheio");
  char* start = Allocate(LengthSize(text.size()) + text.size());
  unsigned char* p = reinterpret_cast<unsigned char*>(start);
  size_t length = text.size();
  while (length >= 0x80) {
    *p++ = static_cast<unsigned char>(length | 0x80);
    length >>= 7;
  }
  *p++ = static_cast<unsigned char>(length);
  if (!text.empty()) std::memcpy(p, text.data(), text.size());
  const uint32_t id = static_cast<uint32_t>(Count());
  starts_.push_back(start);
  slots_[slot] = id;
  return id;
}

void TextPool::Rehash(size_t capacity) {
  while (capacity < 2 * (Count() + 1)) capacity *= 2;
  slots_.assign(capacity, kFree);
  const size_t mask = capacity - 1;
  for (uint32_t id = 0; id < Count(); ++id) {
    size_t slot = HashOf(Text(id)) & mask;
    while (slots_[slot] != kFree) slot = (slot + 1) & mask;
    slots_[slot] = id;
  }
}

void TextPool::DropLookup() { slots_ = {}; }

}  // namespace vcl::dataset
