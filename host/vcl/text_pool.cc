#include "host/vcl/text_pool.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "host/vcl/exceptions.h"

namespace vcl::dataset {

namespace {

constexpr uint32_t kFree = std::numeric_limits<uint32_t>::max();
constexpr size_t kLargestBlock = size_t{1} << 20;
// Blocks a reference can name; the last would make kFree a reference.
constexpr size_t kMostBlocks = (size_t{1} << 14) - 1;

// Eight bytes at a time, each word multiplied in, then the bits mixed so
// that the low ones the table uses depend on every byte. The texts are a
// column's values, short and not chosen to collide.
size_t HashOf(std::string_view text) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  const char* p = text.data();
  const size_t n = text.size();
  uint64_t h = (n + 1) * kMultiplier;
  auto mix = [&h](uint64_t word) {
    h = (h ^ word) * kMultiplier;
    h ^= h >> 29;
  };
  uint64_t word;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::memcpy(&word, p + i, sizeof word);
    mix(word);
  }
  if (i < n) {
    if (n >= 8) {
      std::memcpy(&word, p + n - 8, sizeof word);  // the last eight bytes, some again
    } else {
      word = 0;
      for (size_t k = 0; k < n; ++k) word |= uint64_t{static_cast<unsigned char>(p[k])} << (8 * k);
    }
    mix(word);
  }
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  return static_cast<size_t>(h);
}

// The length of a text in front of its bytes: 7 bits a byte, low bits first.
size_t LengthSize(size_t length) {
  size_t n = 1;
  while (length >= 0x80) {
    length >>= 7;
    ++n;
  }
  return n;
}

[[noreturn]] void RaiseFull() { throw EDatabaseError("Conjunto de dados cheio"); }

}  // namespace

TextPool::Ref TextPool::NewBlock(size_t bytes) {
  static_assert(kLargestBlock >> 2 <= size_t{1} << kOffsetBits, "offsets must fit a reference");
  if (blocks_.size() >= kMostBlocks) RaiseFull();
  blocks_.push_back(std::make_unique_for_overwrite<char[]>(bytes));  // written before read
  bases_.push_back(blocks_.back().get());
  return static_cast<Ref>(blocks_.size() - 1) << kOffsetBits;
}

TextPool::Ref TextPool::Allocate(size_t bytes) {
  if (bytes > block_size_ - used_) {
    if (bytes > kLargestBlock / 4) return NewBlock(bytes);  // a long text gets a block of its own
    while (next_block_ < bytes) next_block_ *= 2;
    current_ = NewBlock(next_block_);
    used_ = 0;
    block_size_ = next_block_;
    if (next_block_ < kLargestBlock) next_block_ *= 2;
  }
  const Ref ref = current_ | static_cast<Ref>(used_ >> 2);
  used_ += bytes;
  return ref;
}

TextPool::Ref TextPool::Intern(std::string_view text) {
  if (slots_.size() < 2 * (Count() + 1)) Rehash(slots_.empty() ? 16 : 2 * slots_.size());
  const size_t mask = slots_.size() - 1;
  size_t slot = HashOf(text) & mask;
  for (; slots_[slot] != kFree; slot = (slot + 1) & mask) {
    if (TextAt(slots_[slot]) == text) return slots_[slot];
  }
  if (Count() >= kFree) RaiseFull();
  const uint32_t id = static_cast<uint32_t>(Count());
  const size_t bytes = 4 + LengthSize(text.size()) + text.size();
  const Ref ref = Allocate((bytes + 3) & ~size_t{3});
  unsigned char* p = reinterpret_cast<unsigned char*>(Entry(ref));
  std::memcpy(p, &id, sizeof id);
  p += sizeof id;
  size_t length = text.size();
  while (length >= 0x80) {
    *p++ = static_cast<unsigned char>(length | 0x80);
    length >>= 7;
  }
  *p++ = static_cast<unsigned char>(length);
  if (!text.empty()) std::memcpy(p, text.data(), text.size());
  refs_.push_back(ref);
  slots_[slot] = ref;
  return ref;
}

void TextPool::Rehash(size_t capacity) {
  while (capacity < 2 * (Count() + 1)) capacity *= 2;
  slots_.assign(capacity, kFree);
  const size_t mask = capacity - 1;
  for (uint32_t id = 0; id < Count(); ++id) {
    size_t slot = HashOf(Text(id)) & mask;
    while (slots_[slot] != kFree) slot = (slot + 1) & mask;
    slots_[slot] = refs_[id];
  }
}

void TextPool::DropLookup() { slots_ = {}; }

}  // namespace vcl::dataset
