// Runs and renderings in report-host processes (hosting/child_process.h):
// the child's command line and environment, its record read from its pipe
// as it writes it, its time limit and stop, and what its end means for the
// run or the rendering.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "host/hosting/child_process.h"
#include "host/report-server/refusal.h"
#include "host/report-server/runs/run_events.h"
#include "host/report-server/runs/runner.h"
#include "host/report-server/store/times.h"

namespace fs = std::filesystem;

namespace reportserver {

namespace {

using Clock = std::chrono::steady_clock;

std::string LastLine(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line, last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

// report-host's prefix of its own one-line messages.
std::string WithoutProgramName(std::string message) {
  const std::string prefix = "report-host: ";
  if (message.rfind(prefix, 0) == 0) message.erase(0, prefix.size());
  return message;
}

std::string SignalText(int signal_number) {
  switch (signal_number) {
    case SIGSEGV: return "acesso inválido à memória";
    case SIGABRT: return "abortado";
    case SIGKILL: return "encerrado à força";
    case SIGFPE: return "erro aritmético";
    case SIGBUS: return "erro de barramento";
    case SIGXFSZ: return "o arquivo passou do tamanho máximo permitido";
    default: return "sinal " + std::to_string(signal_number);
  }
}

// Why a rendering child that exited or was signalled did not end well.
std::string EndText(bool signalled, int code, const std::string& message) {
  if (signalled) return "terminou de forma anormal (" + SignalText(code) + ")";
  return message.empty() ? "terminou com o código " + std::to_string(code) : message;
}

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The environment of a child: this process's, with the time a document
// prints as issued fixed to when the run was asked for (unless the server's
// environment fixes it already), so that every rendering of a run agrees,
// and printed in the agency's `zone` (when given) whatever this machine's.
std::vector<std::string> ChildEnvironment(std::chrono::system_clock::time_point created,
                                          const std::string& zone) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    if (!zone.empty() && std::string_view(*entry).starts_with("TZ=")) continue;
    environment.emplace_back(*entry);
  }
  if (!zone.empty()) environment.push_back("TZ=" + zone);
  if (!getenv("SOURCE_DATE_EPOCH")) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(created.time_since_epoch()).count();
    environment.push_back("SOURCE_DATE_EPOCH=" + std::to_string(seconds));
  }
  return environment;
}

// A pipe for a child's standard output, both ends closed with the object.
struct OutputPipe {
  int read_fd = -1;
  int write_fd = -1;
  OutputPipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    read_fd = fds[0];
    write_fd = fds[1];
  }
  ~OutputPipe() {
    CloseWrite();
    if (read_fd >= 0) close(read_fd);
  }
  void CloseWrite() {
    if (write_fd >= 0) close(write_fd);
    write_fd = -1;
  }
};

hosting::ChildLaunch LaunchOf(const std::vector<std::string>& arguments,
                             std::vector<std::string> environment, int stdout_fd,
                             const fs::path& err_path, bool is_run) {
  hosting::ChildLaunch launch;
  launch.arguments = arguments;
  launch.environment = std::move(environment);
  launch.stdout_fd = stdout_fd;
  launch.stderr_path = err_path;
  launch.stderr_mode = static_cast<unsigned>(kKeptFileMode);
  // A child that writes no document itself (a run, whose record goes
  // through the pipe to this process) is freed of a file-size limit as far
  // as the hard limit allows: the limit is for the documents, and the
  // database engine inside the report must never be cut short while it
  // grows its own shared files (lock tables), which other programs share.
  launch.lift_file_size_limit = is_run;
  return launch;
}

}  // namespace

struct Runner::ChildResult {
  enum class End { kExited, kSignalled, kTimedOut, kCancelled, kNotStarted, kWriteFailed };
  End end = End::kNotStarted;
  int code = 0;                        // exit status or signal number
  std::string message;                 // the last line of standard error, or why not written
  std::optional<std::string> raised;   // the trace's error event
  bool lost = false;                   // another instance ended the run meanwhile

  // How the child's run ended: its write failing, a stop asked, the time
  // limit, or the child's own end.
  void Settle(const hosting::ChildEnd& child, bool cancelled, bool timed_out,
              const std::optional<std::string>& write_failure) {
    if (write_failure) {
      end = End::kWriteFailed;
      message = *write_failure;
    } else if (cancelled) {
      end = End::kCancelled;
    } else if (timed_out) {
      end = End::kTimedOut;
    } else {
      end = child.signalled ? End::kSignalled : End::kExited;
      code = child.code;
    }
  }
};

std::vector<std::string> Runner::RunArguments(const Run& run) const {
  std::vector<std::string> arguments = {options_.host_program.string(), "--plugin-dir",
                                        options_.plugin_dir.string(), "--format", "jsonl"};
  if (!options_.database.empty()) {
    arguments.insert(arguments.end(), {"--database", options_.database});
  }
  if (!options_.credentials_file.empty()) {
    arguments.insert(arguments.end(), {"--credentials", options_.credentials_file});
  }
  arguments.push_back(run.Report());
  // Parameters go after "--": a value starting with '-' stays a value.
  arguments.push_back("--");
  for (const auto& [name, value] : run.Params()) arguments.push_back(name + "=" + value);
  return arguments;
}

std::vector<std::string> Runner::RenderArguments(const Run& run, const std::string& format,
                                                 const fs::path& output) const {
  std::vector<std::string> arguments = {options_.host_program.string(),
                                        "--plugin-dir",
                                        options_.plugin_dir.string(),
                                        "--format",
                                        format,
                                        "--output",
                                        output.string(),
                                        "--render",
                                        (run.Dir() / "output.jsonl").string(),
                                        run.Report(),
                                        "--"};
  for (const auto& [name, value] : run.Params()) arguments.push_back(name + "=" + value);
  return arguments;
}

Runner::ChildResult Runner::RunChild(Run& run, const std::vector<std::string>& arguments,
                                     const fs::path& err_path, DocumentWriter* record) {
  ChildResult result;
  OutputPipe pipe;
  if (pipe.read_fd < 0) {
    result.message = "não foi possível iniciar o relatório";
    return result;
  }
  // A rendering writes its own document; a run's record comes through the pipe.
  const int null_fd = record ? -1 : open("/dev/null", O_WRONLY | O_CLOEXEC);
  auto child = hosting::ChildProcess::Start(
      LaunchOf(arguments, ChildEnvironment(run.Created(), options_.time_zone),
               record ? pipe.write_fd : null_fd, err_path, /*is_run=*/record != nullptr));
  pipe.CloseWrite();
  if (null_fd >= 0) close(null_fd);
  if (!child) {
    result.message = "não foi possível iniciar o relatório";
    return result;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(options_.time_limit_seconds);
  bool timed_out = false, cancelled = false, open_pipe = record != nullptr;
  std::optional<std::string> write_failure;
  TraceReader trace;
  std::vector<char> buffer(1 << 16);
  // The run was claimed a moment ago: the first look at the store for a
  // cancel or to write progress waits as long as the next ones.
  auto next_look = Clock::now() + std::chrono::milliseconds(300);
  for (;;) {
    cancelled = run.StopAsked();
    if (!cancelled && store_ && record && Clock::now() >= next_look) {
      // A cancel may be asked of another instance: it is in the store.
      next_look = Clock::now() + std::chrono::milliseconds(300);
      LookAtStore(run, &result.lost);
      cancelled = run.StopAsked();
    }
    if (cancelled || write_failure || Clock::now() > deadline) {
      timed_out = !cancelled && !write_failure;
      child->Stop(kStopGrace, open_pipe ? pipe.read_fd : -1);
      break;
    }
    if (!open_pipe) {
      if (child->Ended()) break;
      child->AwaitExit(std::chrono::milliseconds(20));
      continue;
    }
    pollfd fd{pipe.read_fd, POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    ssize_t n = read(pipe.read_fd, buffer.data(), buffer.size());
    if (n <= 0) {
      open_pipe = false;
      continue;
    }
    if (!record->Write(buffer.data(), static_cast<size_t>(n))) {
      write_failure = record->Error();
    } else if (record->Size() > options_.keep.bytes) {
      write_failure = "o documento passou do espaço que o portal guarda (--keep-size)";
    }
    run.AddTrace(trace.Read(buffer.data(), static_cast<size_t>(n)));
  }
  // Whatever the report started in its group goes with it.
  child->KillGroup();
  result.raised = trace.Raised();
  result.message = WithoutProgramName(LastLine(err_path));
  result.Settle(child->End(), cancelled, timed_out, write_failure);
  return result;
}

void Runner::ExecuteNoted(Run& run) {
  NoteRunStarted(run.Id(), run.Report(), run.User());
  const auto started = Clock::now();
  Execute(run);
  NoteEnd(run, MsSince(started));
}

void Runner::NoteEnd(const Run& run, long long ms) {
  const RunEndFacts facts = run.EndFacts();
  const RunEnd end{RunStateText(facts.state), facts.error, ms, facts.rows, facts.pages};
  // The instance that ended it wrote its audit row: this one only logs it.
  NoteRunEnded(facts.ended_elsewhere ? nullptr : options_.store, run.Id(), run.Report(), run.User(), end);
}

void Runner::Execute(Run& run) {
  const fs::path record_path = run.Dir() / "output.jsonl";
  ChildResult result;
  std::optional<DocumentWriter> record;
  try {
    record.emplace(record_path);
    result = RunChild(run, RunArguments(run), run.Dir() / "run.err", &*record);
  } catch (const std::runtime_error& e) {
    // The record could not be made: the run ends failed with the reason.
    result.message = e.what();
  }
  RunState state = RunState::kFailed;
  std::optional<std::string> error;
  switch (result.end) {
    case ChildResult::End::kExited:
      if (result.code == 0) {
        state = RunState::kDone;
      } else if (result.code == 1 && result.raised) {
        error = *result.raised;
      } else {
        error = result.message.empty() ? "o relatório terminou com o código " +
                                             std::to_string(result.code)
                                       : result.message;
      }
      break;
    case ChildResult::End::kSignalled:
      error = "o relatório terminou de forma anormal (" + SignalText(result.code) + ")";
      break;
    case ChildResult::End::kTimedOut:
      error = "o relatório passou do tempo limite de " + std::to_string(options_.time_limit_seconds) +
              " s e foi encerrado";
      break;
    case ChildResult::End::kCancelled: {
      // Ended because the server stops: interrupted, as after a restart.
      hosting::MutexLock lock(&mutex_);
      if (stopping_ && store_) {
        error = store::kInterruptedError;
      } else {
        state = RunState::kCancelled;
      }
      break;
    }
    case ChildResult::End::kNotStarted:
      error = result.message;
      break;
    case ChildResult::End::kWriteFailed:
      error = "não foi possível gravar o documento por inteiro: " + result.message;
      break;
  }
  std::optional<std::chrono::system_clock::time_point> ended;
  if (result.lost) AdoptStoredEnd(run, &state, &error, &ended);
  if (state == RunState::kDone && !record->Commit()) {
    state = RunState::kFailed;
    error = "não foi possível gravar o documento por inteiro: " + record->Error();
  }
  const std::uint64_t bytes = record ? record->Size() : 0;
  record.reset();
  RecordEnd(run, &state, &error, &ended);
  const auto took = run.Finish(state, error, ended.value_or(std::chrono::system_clock::now()),
                               result.lost, bytes);
  if (took) priority_.RunTook(run.Report(), *took);
}

void Runner::Render(Run& run, const std::string& extension) {
  const fs::path output = run.Dir() / ("output." + extension);
  const fs::path partial = DocumentWriter::PartialPath(output);
  const fs::path err_path = run.Dir() / (extension + ".err");
  const auto start = Clock::now();
  ChildResult result = RunChild(run, RenderArguments(run, HostFormats().at(extension), partial),
                                err_path, nullptr);
  // Left behind, a file here is only a file: the rendering's outcome is
  // decided by the child's end and the document, not by these removals.
  std::error_code ignored;
  fs::remove(err_path, ignored);
  std::string error;
  std::uint64_t bytes = 0;
  const bool format_missing = result.end == ChildResult::End::kExited && result.code == 2 &&
                              result.message.find("--format") != std::string::npos;
  if (result.end == ChildResult::End::kExited && result.code == 0) {
    if (CommitPartial(output, &error)) {
      bytes = fs::file_size(output, ignored);
      if (bytes > options_.keep.bytes) {
        fs::remove(output, ignored);
        error = "o documento passou do espaço que o portal guarda (--keep-size)";
      }
    }
  } else {
    fs::remove(partial, ignored);
    switch (result.end) {
      case ChildResult::End::kTimedOut:
        error = "passou do tempo limite de " + std::to_string(options_.time_limit_seconds) + " s";
        break;
      case ChildResult::End::kCancelled:
        error = "o portal está sendo encerrado";
        break;
      case ChildResult::End::kNotStarted:
        error = result.message;
        break;
      default:
        error = EndText(result.end == ChildResult::End::kSignalled, result.code, result.message);
    }
  }
  if (!error.empty() && store_) {
    try {
      store_->Release(run.Id(), extension);  // it may be tried again, here or elsewhere
    } catch (const std::exception& e) {
      // Its claim lapses with this instance's lease instead.
      LogStoreError("release", run.Id(), e);
    }
  }
  NoteRendering(run.Id(), run.Report(), extension, error, MsSince(start));
  if (error.empty()) {
    priority_.RenderingTook(run.Report(), extension, MsSince(start));
    run.KeepRendering(extension, bytes);
  } else {
    run.FailRendering(extension, "não foi possível gerar o formato '" + extension + "': " + error,
                      format_missing ? RefusalKind::kNotBuilt : RefusalKind::kFailed);
  }
}

}  // namespace reportserver
