// Values last found by name, remembered by the address of the name's text.
// Reports look the same names up over and over (a field on every row, a
// printed value in every band), each spelled by the same string every time:
// a hit costs one comparison of the bytes instead of hashing the name without
// regard to case. A copy of the name is kept, so a string reused for another
// name is not mistaken for the first. Not safe for use from two threads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace vcl {

template <class V>
class RecentNames {
 public:
  // The value remembered for `name` (this very text, not an equal one), or null.
  const V* Find(std::string_view name) {
    if (!sets_) return nullptr;
    Entry* set = SetOf(name);
    if (set[0].Is(name)) return &set[0].value;
    if (set[1].Is(name)) {  // the last hit goes first in its set
      std::swap(set[0], set[1]);
      return &set[0].value;
    }
    return nullptr;
  }

  void Remember(std::string_view name, V value) {
    if (!sets_) sets_ = std::make_unique<std::array<Entry, 2 * kSets>>();
    Entry* set = SetOf(name);
    std::swap(set[0], set[1]);
    set[0].at = name.data();
    set[0].name.assign(name);
    set[0].value = std::move(value);
    set[0].used = true;
  }

 private:
  struct Entry {
    const char* at = nullptr;
    std::string name;
    V value{};
    bool used = false;
    bool Is(std::string_view n) const {
      return used && at == n.data() && std::string_view(name) == n;
    }
  };
  static constexpr int kSets = 64;  // two entries each

  Entry* SetOf(std::string_view name) {
    const uint64_t hash = reinterpret_cast<uintptr_t>(name.data()) * 0x9E3779B97F4A7C15ull;
    return &(*sets_)[2 * (hash >> 58)];
  }

  std::unique_ptr<std::array<Entry, 2 * kSets>> sets_;
};

}  // namespace vcl
