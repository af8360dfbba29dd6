// The text a rendering writes, gathered in memory and passed to its stream
// in large blocks: one write per block rather than one per printed line.
// The renderings append to Text() and call FlushIfFull() after each band or
// event; the stream's own state tells whether a block failed to go out.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace printworks {

class BufferedOutput {
 public:
  static constexpr size_t kBlock = 1 << 16;

  explicit BufferedOutput(std::ostream& out) : out_(out) { text_.reserve(kBlock + 4096); }
  // Writes what is left (a rendering ended early still gives what it had).
  ~BufferedOutput() { Flush(); }
  BufferedOutput(const BufferedOutput&) = delete;
  BufferedOutput& operator=(const BufferedOutput&) = delete;

  std::string& Text() { return text_; }
  // Passes the gathered text on once it has reached a block.
  void FlushIfFull() {
    if (text_.size() >= kBlock) Flush();
  }
  // Passes the gathered text on to the stream.
  void Flush() {
    if (text_.empty()) return;
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }
  // Passes it on and flushes the stream itself (the end of a rendering, or
  // progress that a reader waits for).
  void FlushAll() {
    Flush();
    out_.flush();
  }

 private:
  std::ostream& out_;
  std::string text_;
};

}  // namespace printworks
