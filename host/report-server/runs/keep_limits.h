// How long and how much the portal keeps its runs' documents, and which
// documents go when a limit is passed: those older than the days kept, then
// the oldest until the rest fit in the size kept; and how often the portal
// looks, since a look walks every run that still has documents.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace reportserver {

struct KeepLimits {
  int days = 30;
  std::uint64_t bytes = std::uint64_t{2} << 30;  // 2 GiB
};

// "500M", "2G", "1024K", "1T" (powers of 1024) or plain bytes; nothing for
// anything else, and for zero.
std::optional<std::uint64_t> ParseSize(const std::string& text);

struct KeptDocuments {
  std::string id;
  std::chrono::system_clock::time_point ended;
  std::uint64_t bytes = 0;
};

// The ids of `kept` whose documents go, oldest first.
std::vector<std::string> DocumentsToDrop(std::vector<KeptDocuments> kept, const KeepLimits& limits,
                                         std::chrono::system_clock::time_point now);

// When the documents are next measured against the limits: at the first
// call, then once kEvery has passed or the bytes written since the last look
// reach a sixteenth of the size kept. So a server's documents pass the size
// kept by less than a sixteenth of it (beyond the document just written,
// until the look that follows it), and a document past its days may be
// served for up to kEvery longer. Each server sharing a store counts what it
// writes itself. Safe from any thread.
class KeepCheckPace {
 public:
  static constexpr std::chrono::seconds kEvery{5};
  static constexpr std::uint64_t kShare = 16;

  explicit KeepCheckPace(std::uint64_t limit_bytes) : limit_bytes_(limit_bytes) {}

  // Counts `written` bytes; true when a look is due now, and then the count
  // starts again from this moment.
  bool Due(std::uint64_t written, std::chrono::steady_clock::time_point now);

 private:
  const std::uint64_t limit_bytes_;
  std::mutex mutex_;
  bool looked_ = false;
  std::chrono::steady_clock::time_point last_look_;
  std::uint64_t written_ = 0;
};

}  // namespace reportserver
