/*
 * Counts open progress streams per person and for the whole server under one mutex: Take raises
 * both counts and returns a StreamSlot holding a shared_ptr to its StreamSlots, and that slot's
 * destructor calls Give to lower them again.
 */
#include "host/report-server/http/stream_slots.h"

namespace reportserver {

StreamSlot::StreamSlot(std::shared_ptr<StreamSlots> slots, std::string person)
    : slots_(std::move(slots)), person_(std::move(person)) {}

StreamSlot::~StreamSlot() { slots_->Give(person_); }

std::shared_ptr<StreamSlots> StreamSlots::Make(size_t per_person, size_t in_all) {
  return std::shared_ptr<StreamSlots>(new StreamSlots(per_person, in_all));
}

std::unique_ptr<StreamSlot> StreamSlots::Take(const std::string& person) {
  {
    hosting::MutexLock lock(&mutex_);
    auto found = by_person_.find(person);
    const size_t mine = found == by_person_.end() ? 0 : found->second;
    // Both limits are checked and both counts raised under one lock, so two threads cannot both
    // win the last place; with per_person 2 and in_all 4, a person's third take fails, and so does
    // anyone's fifth.
    if (open_ >= in_all_ || mine >= per_person_) return nullptr;
    ++open_;
    ++by_person_[person];
  }
  return std::unique_ptr<StreamSlot>(new StreamSlot(shared_from_this(), person));
}

void StreamSlots::Give(const std::string& person) {
  hosting::MutexLock lock(&mutex_);
  --open_;
  auto found = by_person_.find(person);
  // Erasing at zero lets OpenFor answer 0 through its not-found branch.
  if (--found->second == 0) by_person_.erase(found);
}

size_t StreamSlots::Open() const {
  hosting::MutexLock lock(&mutex_);
  return open_;
}

size_t StreamSlots::OpenFor(const std::string& person) const {
  hosting::MutexLock lock(&mutex_);
  auto found = by_person_.find(person);
  return found == by_person_.end() ? 0 : found->second;
}

}  // namespace reportserver
