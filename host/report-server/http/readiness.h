// Whether the portal can serve: the store and the agency database each
// answer a trivial query within a second. A check that does not answer in
// time is left to finish on its own thread (a database wait cannot be
// interrupted), and until it does the same target is not tried again, so
// a hung database never gathers threads.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace reportserver {

class ReadinessProbe {
 public:
  // `check` raises std::exception when the target does not answer;
  // `name` says what it is, in the reason ("o armazenamento").
  ReadinessProbe(std::string name, std::function<void()> check,
                 std::chrono::milliseconds limit = std::chrono::seconds(1));

  // Nothing when the target answered within the limit, else why not.
  std::optional<std::string> Problem();

 private:
  struct Attempt;
  std::string name_;
  std::function<void()> check_;
  std::chrono::milliseconds limit_;
  std::mutex starting_;
  std::shared_ptr<Attempt> running_;  // the last attempt, perhaps still waiting
};

}  // namespace reportserver
