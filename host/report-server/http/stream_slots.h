// How many progress streams may be open at once: at most `per_person` for
// one person and `in_all` for the whole server. A stream holds its slot for
// as long as the StreamSlot object lives; destroying it gives the slot back.
// Thread-safe.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "host/hosting/mutex.h"

namespace reportserver {

class StreamSlots;

// One open stream's place. Returns it to its StreamSlots when destroyed.
class StreamSlot {
 public:
  StreamSlot(const StreamSlot&) = delete;
  StreamSlot& operator=(const StreamSlot&) = delete;
  ~StreamSlot();

 private:
  friend class StreamSlots;
  StreamSlot(std::shared_ptr<StreamSlots> slots, std::string person);

  std::shared_ptr<StreamSlots> slots_;
  std::string person_;
};

class StreamSlots : public std::enable_shared_from_this<StreamSlots> {
 public:
  // Made only through Make, so that a slot may outlive the last other owner.
  static std::shared_ptr<StreamSlots> Make(size_t per_person, size_t in_all);

  // A slot for `person`, or null when that person or the server is at its limit.
  std::unique_ptr<StreamSlot> Take(const std::string& person) EXCLUDES(mutex_);

  size_t Open() const EXCLUDES(mutex_);
  size_t OpenFor(const std::string& person) const EXCLUDES(mutex_);

 private:
  friend class StreamSlot;
  StreamSlots(size_t per_person, size_t in_all) : per_person_(per_person), in_all_(in_all) {}
  void Give(const std::string& person) EXCLUDES(mutex_);

  const size_t per_person_;
  const size_t in_all_;
  mutable hosting::Mutex mutex_;
  size_t open_ GUARDED_BY(mutex_) = 0;
  std::map<std::string, size_t> by_person_ GUARDED_BY(mutex_);  // only people with a stream open
};

}  // namespace reportserver
