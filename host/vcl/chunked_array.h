// A growable array kept in blocks of a fixed size: growing never moves what
// is stored (no copy and no doubled peak of a large array being reallocated),
// and at most one block is partly used. The first block grows as a vector
// does, so that small arrays stay small. Internal to the runtime.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace vcl::dataset {

template <class T, size_t kBlockShift = 14>
class ChunkedArray {
 public:
  static constexpr size_t kBlock = size_t{1} << kBlockShift;

  size_t size() const { return size_; }
  T& operator[](size_t i) { return blocks_[i >> kBlockShift][i & (kBlock - 1)]; }
  const T& operator[](size_t i) const { return blocks_[i >> kBlockShift][i & (kBlock - 1)]; }

  void push_back(const T& value) {
    if ((size_ & (kBlock - 1)) == 0 && (size_ >> kBlockShift) == blocks_.size()) {
      blocks_.emplace_back();
      // Blocks after the first are taken whole at once.
      if (blocks_.size() > 1) blocks_.back().reserve(kBlock);
    }
    blocks_.back().push_back(value);
    ++size_;
  }

  // Grows with `fill` or shrinks to `n` elements.
  void resize(size_t n, const T& fill = T()) {
    while (size_ > n) {
      blocks_.back().pop_back();
      if (blocks_.back().empty()) blocks_.pop_back();
      --size_;
    }
    while (size_ < n) push_back(fill);
  }

  void reserve(size_t n) {
    if (blocks_.empty()) blocks_.emplace_back();
    if (blocks_.size() == 1) blocks_[0].reserve(n < kBlock ? n : kBlock);
  }

  void clear() {
    blocks_.clear();
    size_ = 0;
  }

  // Bytes taken, for the benchmarks.
  size_t Capacity() const {
    size_t n = 0;
    for (const auto& b : blocks_) n += b.capacity();
    return n;
  }

 private:
  std::vector<std::vector<T>> blocks_;
  size_t size_ = 0;
};

}  // namespace vcl::dataset
