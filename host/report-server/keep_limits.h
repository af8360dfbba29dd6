// How long and how much the portal keeps its runs' documents, and which
// documents go when a limit is passed: those older than the days kept, then
// the oldest until the rest fit in the size kept.
#pragma once

#include <chrono>
#include <cstdint>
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

}  // namespace reportserver
