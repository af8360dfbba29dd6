// The states a run goes through: queued, then running, then one of done,
// failed or cancelled. The API shows each by its text.
#pragma once

#include <optional>
#include <string>

namespace reportserver {

enum class RunState { kQueued, kRunning, kDone, kFailed, kCancelled };

// "queued", "running", "done", "failed", "cancelled".
const char* RunStateText(RunState state);
// The state of that text, or nothing for any other text.
std::optional<RunState> RunStateFromText(const std::string& text);
// Done, failed or cancelled: nothing more happens to the run.
bool IsFinal(RunState state);

}  // namespace reportserver
