/*
 * Maps each run state to the text the API shows and back, and tells which states are final; the
 * reverse lookup tries every state in kAll, so it accepts exactly the texts RunStateText gives.
 */
#include "host/report-server/runs/run_state.h"

namespace reportserver {

namespace {

constexpr RunState kAll[] = {RunState::kQueued, RunState::kRunning, RunState::kDone,
                             RunState::kFailed, RunState::kCancelled};

}  // namespace

const char* RunStateText(RunState state) {
  switch (state) {
    case RunState::kQueued: return "queued";
    case RunState::kRunning: return "running";
    case RunState::kDone: return "done";
    case RunState::kFailed: return "failed";
    case RunState::kCancelled: return "cancelled";
  }
  // An out-of-range value falls through the switch and reads as failed.
  return "failed";
}

std::optional<RunState> RunStateFromText(const std::string& text) {
  for (RunState state : kAll) {
    if (text == RunStateText(state)) return state;
  }
  return std::nullopt;
}

bool IsFinal(RunState state) {
  return state == RunState::kDone || state == RunState::kFailed || state == RunState::kCancelled;
}

}  // namespace reportserver
