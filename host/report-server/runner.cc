/*
 * Keeps runs of reports and executes each one in a report-host child process. Submit puts a run in
 * runs_, order_ and queue_. Worker threads take runs from the queue, mark them running and Execute
 * them, which copies the child's jsonl trace to output.jsonl and turns its progress lines into
 * events that wake NextEvents waiters. Whenever both locks are held, Runner::mutex_ is taken
 * before a run's own mutex_. Other formats are rendered later by Rendering, one at a time per run,
 * and kept beside the trace.
 */
#include "host/report-server/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace reportserver {

namespace {

// Ids are 64-bit random numbers written in hex without leading zeros, so their length varies. The
// generator is shared static state, so calls are serialised.
std::string NewRunId() {
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}()};
  std::lock_guard<std::mutex> lock(mutex);
  std::ostringstream id;
  id << std::hex << generator();
  return id.str();
}

// Gives the last non-empty line, or empty when the file cannot be opened or holds only blank
// lines.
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
  // Checking rfind at position 0 matches the prefix only at the very start.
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
    default: return "sinal " + std::to_string(signal_number);
  }
}

// Maps an extension asked of Rendering to report-host's --format name. Only "txt" differs,
// becoming "text".
const std::map<std::string, std::string>& HostFormats() {
  static const std::map<std::string, std::string> formats = {
      {"html", "html"}, {"pdf", "pdf"}, {"txt", "text"},
      {"jsonl", "jsonl"}, {"xlsx", "xlsx"}, {"csv", "csv"}};
  return formats;
}

}  // namespace

nlohmann::json Run::State() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A run with no progress events yet reports 0 of 0.
  Progress last = events_.empty() ? Progress{} : events_.back();
  return {{"id", id_},
          {"report", report_},
          {"state", state_},
          {"progress", {{"current", last.current}, {"total", last.total}}},
          {"error", error_ ? nlohmann::json(*error_) : nlohmann::json(nullptr)}};
}

bool Run::Finished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ == "done" || state_ == "failed" || state_ == "cancelled";
}

std::vector<Progress> Run::NextEvents(size_t seen, bool* finished,
                                      std::chrono::milliseconds wait) const {
  std::unique_lock<std::mutex> lock(mutex_);
  auto done = [&] { return state_ == "done" || state_ == "failed" || state_ == "cancelled"; };
  changed_.wait_for(lock, wait, [&] { return events_.size() > seen || done(); });
  *finished = done();
  // A `seen` beyond the recorded events yields an empty list instead of an invalid range.
  if (seen >= events_.size()) return {};
  return std::vector<Progress>(events_.begin() + static_cast<long>(seen), events_.end());
}

Runner::Runner(RunnerOptions options) : options_(std::move(options)) {
  // mkdtemp fills in the X's in place, hence the mutable string.
  std::string pattern = (fs::temp_directory_path() / "report-server-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("não foi possível criar a pasta de trabalho");
  work_dir_ = pattern;
  // At least one worker is started, even when jobs is zero or negative.
  for (int i = 0; i < std::max(1, options_.jobs); ++i) workers_.emplace_back([this] { Work(); });
}

Runner::~Runner() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Workers see stopping_ and return without taking more runs, so queued runs stay "queued".
    // Running children see cancel_requested_ at their next poll and are killed, which lets join
    // finish.
    stopping_ = true;
    for (auto& [id, run] : runs_) {
      std::lock_guard<std::mutex> run_lock(run->mutex_);
      run->cancel_requested_ = true;
    }
  }
  queued_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  std::error_code ignored;
  fs::remove_all(work_dir_, ignored);
}

std::shared_ptr<Run> Runner::Submit(const std::string& report,
                                    std::vector<hosting::Edit> params) {
  auto run = std::make_shared<Run>(NewRunId(), report, std::move(params));
  run->dir_ = work_dir_ / run->Id();
  // create_directories throws before the run is registered, so a failed Submit leaves nothing in
  // the maps or the queue.
  fs::create_directories(run->dir_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    runs_[run->Id()] = run;
    order_.push_back(run->Id());
    queue_.push_back(run);
    ForgetOldRuns();
  }
  queued_.notify_one();
  return run;
}

void Runner::ForgetOldRuns() {
  // Walks from the oldest run while more than kKeptRuns are kept, skipping unfinished runs. The
  // count can stay above the bound while old runs are still queued or running. With 501 runs and
  // the oldest done, only that one is removed.
  for (auto it = order_.begin(); runs_.size() > kKeptRuns && it != order_.end();) {
    std::shared_ptr<Run>& run = runs_[*it];
    if (!run->Finished()) {
      ++it;
      continue;
    }
    std::error_code ignored;
    fs::remove_all(run->dir_, ignored);
    runs_.erase(*it);
    it = order_.erase(it);
  }
}

std::shared_ptr<Run> Runner::Find(const std::string& id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = runs_.find(id);
  return it == runs_.end() ? nullptr : it->second;
}

void Runner::Cancel(Run& run) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A queued run is removed and marked cancelled under both locks, so no worker can take it in
    // between.
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (it->get() == &run) {
        queue_.erase(it);
        std::lock_guard<std::mutex> run_lock(run.mutex_);
        run.state_ = "cancelled";
        run.changed_.notify_all();
        return;
      }
    }
  }
  std::unique_lock<std::mutex> run_lock(run.mutex_);
  // Only a running run is signalled. A run that is done, failed or cancelled is left as it is.
  if (run.state_ != "running") return;
  run.cancel_requested_ = true;
  // The worker sees the request within its polling interval and reaps the
  // child; the answer carries the final state.
  run.changed_.wait_for(run_lock, std::chrono::seconds(10), [&] { return run.state_ != "running"; });
}

void Runner::Work() {
  for (;;) {
    std::shared_ptr<Run> run;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The run is taken and marked running under Runner::mutex_, so Cancel finds it either in the
      // queue or running, never in between.
      queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      run = queue_.front();
      queue_.pop_front();
      std::lock_guard<std::mutex> run_lock(run->mutex_);
      run->state_ = "running";
    }
    Execute(*run);
  }
}

std::vector<std::string> Runner::HostArguments(const Run& run, const std::string& format,
                                               const fs::path& output) const {
  // execv does not search PATH, so host_program must be a path.
  std::vector<std::string> arguments = {options_.host_program.string(), "--plugin-dir",
                                        options_.plugin_dir.string(), "--format", format};
  if (!output.empty()) arguments.insert(arguments.end(), {"--output", output.string()});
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

struct Runner::ChildResult {
  enum class End { kExited, kSignalled, kTimedOut, kCancelled, kNotStarted };
  End end = End::kNotStarted;
  int code = 0;                        // exit status or signal number
  std::string message;                 // the last line of standard error
  std::optional<std::string> raised;   // the trace's error event
};

namespace {

// Starts `arguments` in a process group of its own, standard output to
// `stdout_fd`, standard error to `stderr_path`, every other descriptor closed.
pid_t Spawn(const std::vector<std::string>& arguments, int stdout_fd, const fs::path& stderr_path) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Standard error goes to a file, so the child cannot block on it. O_CLOEXEC keeps this
  // descriptor out of children that other workers spawn at the same time.
  int err_fd = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (err_fd < 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    // The child leads a new process group, so kill(-pid) also reaches anything it starts.
    setpgid(0, 0);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(stdout_fd, 1);
    dup2(err_fd, 2);
    syscall(SYS_close_range, 3U, ~0U, 0U);
    // An ignored SIGPIPE would survive execv, so the child gets the default back.
    signal(SIGPIPE, SIG_DFL);
    execv(argv[0], argv.data());
    // This is reached only when execv fails. Execute reports it as exit code 127.
    _exit(127);
  }
  if (pid > 0) setpgid(pid, pid);  // no race with the kill below
  close(err_fd);
  return pid;
}

void KillGroup(pid_t pid) {
  // The second kill reaches the child by its pid even if the group was never set up.
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
}

}  // namespace

Runner::ChildResult Runner::RunChild(Run& run, const std::vector<std::string>& arguments,
                                     const fs::path& err_path, std::ostream* trace) {
  ChildResult result;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    result.message = "não foi possível iniciar o relatório";
    return result;
  }
  pid_t pid = Spawn(arguments, pipe_fds[1], err_path);
  // The parent closes its write end so the read end sees end of file once the child's side is
  // closed.
  close(pipe_fds[1]);
  if (pid < 0) {
    close(pipe_fds[0]);
    result.message = "não foi possível iniciar o relatório";
    return result;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(options_.time_limit_seconds);
  bool timed_out = false, cancelled = false, open_pipe = true;
  std::string pending;
  std::vector<char> buffer(1 << 16);
  int status = 0;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(run.mutex_);
      cancelled = run.cancel_requested_;
    }
    // The 100 ms poll and the 20 ms sleep bound how long a cancel or the deadline waits to be
    // noticed.
    if (cancelled || Clock::now() > deadline) {
      timed_out = !cancelled;
      KillGroup(pid);
      // A blocking waitpid reaps the killed child. Its status is not used, because the flags
      // decide the end.
      waitpid(pid, &status, 0);
      break;
    }
    // After end of file the child may still be running, so it is waited on without blocking.
    if (!open_pipe) {
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      usleep(20000);
      continue;
    }
    pollfd fd{pipe_fds[0], POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    ssize_t n = read(pipe_fds[0], buffer.data(), buffer.size());
    if (n <= 0) {
      open_pipe = false;
      continue;
    }
    // Without a trace the output is read and dropped, which keeps the child from stalling on a
    // full pipe.
    if (!trace) continue;
    trace->write(buffer.data(), n);
    pending.append(buffer.data(), static_cast<size_t>(n));
    ReadTraceLines(run, pending, result.raised);
  }
  close(pipe_fds[0]);
  // Whatever the report started in its group goes with it.
  kill(-pid, SIGKILL);
  if (trace) trace->flush();
  result.message = WithoutProgramName(LastLine(err_path));
  // Cancellation wins over timing out when both apply.
  if (cancelled) {
    result.end = ChildResult::End::kCancelled;
  } else if (timed_out) {
    result.end = ChildResult::End::kTimedOut;
  } else if (WIFSIGNALED(status)) {
    result.end = ChildResult::End::kSignalled;
    result.code = WTERMSIG(status);
  } else {
    result.end = ChildResult::End::kExited;
    result.code = WEXITSTATUS(status);
  }
  return result;
}

// Only lines that begin exactly with one of the two prefixes are parsed, and unparsable ones are
// skipped. For example, a complete progress line with current 3 and total 10, followed by the
// start of another line, yields Progress{3, 10}. The unfinished part stays in pending for the next
// read.
void Runner::ReadTraceLines(Run& run, std::string& pending, std::optional<std::string>& raised) {
  static const std::string kProgress = R"({"event":"progress",)";
  static const std::string kError = R"({"event":"error",)";
  std::vector<Progress> found;
  size_t start = 0, end;
  while ((end = pending.find('\n', start)) != std::string::npos) {
    const bool progress = pending.compare(start, kProgress.size(), kProgress) == 0;
    const bool error = pending.compare(start, kError.size(), kError) == 0;
    if (progress || error) {
      auto event = nlohmann::json::parse(pending.begin() + static_cast<long>(start),
                                         pending.begin() + static_cast<long>(end), nullptr, false);
      if (event.is_object() && progress) {
        found.push_back({event.value("current", 0LL), event.value("total", 0LL)});
      } else if (event.is_object()) {
        // A later error event replaces an earlier one.
        raised = event.value("message", "");
      }
    }
    start = end + 1;
  }
  pending.erase(0, start);
  if (found.empty()) return;
  std::lock_guard<std::mutex> lock(run.mutex_);
  run.events_.insert(run.events_.end(), found.begin(), found.end());
  run.changed_.notify_all();
}

void Runner::Execute(Run& run) {
  ChildResult result;
  {
    // The trace stream closes at the end of this block, before the state becomes done. So when
    // Rendering returns output.jsonl, the file is already complete.
    std::ofstream trace(run.dir_ / "output.jsonl", std::ios::binary);
    result = RunChild(run, HostArguments(run, "jsonl", ""), run.dir_ / "run.err", &trace);
  }
  std::string state = "failed";
  std::optional<std::string> error;
  switch (result.end) {
    case ChildResult::End::kExited:
      if (result.code == 0) {
        state = "done";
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
    case ChildResult::End::kCancelled:
      state = "cancelled";
      break;
    case ChildResult::End::kNotStarted:
      error = result.message;
      break;
  }
  std::lock_guard<std::mutex> lock(run.mutex_);
  run.state_ = state;
  run.error_ = error;
  run.changed_.notify_all();
}

fs::path Runner::Rendering(Run& run, const std::string& extension) {
  auto format = HostFormats().find(extension);
  if (format == HostFormats().end()) throw RenderError{404, "formato desconhecido: " + extension};
  {
    std::lock_guard<std::mutex> lock(run.mutex_);
    if (run.state_ != "done") throw RenderError{409, "a execução não terminou com sucesso"};
  }
  // Renderings of one run are made one at a time, so a second request for the same format finds
  // the file the first one made.
  std::lock_guard<std::mutex> render_lock(run.render_mutex_);
  const fs::path path = run.dir_ / ("output." + extension);
  std::error_code ec;
  // jsonl is always found here, because output.jsonl is the trace.
  if (fs::exists(path, ec)) return path;
  const fs::path partial = run.dir_ / ("partial." + extension);
  ChildResult result =
      RunChild(run, HostArguments(run, format->second, partial), partial.string() + ".err", nullptr);
  fs::remove(partial.string() + ".err", ec);
  if (result.end == ChildResult::End::kExited && result.code == 0) {
    fs::rename(partial, path, ec);
    if (!ec) return path;
  }
  fs::remove(partial, ec);
  // Exit code 2 with --format in the message is taken as a format report-host cannot make, and
  // answers 501. Other failures answer 500.
  if (result.end == ChildResult::End::kExited && result.code == 2 &&
      result.message.find("--format") != std::string::npos) {
    throw RenderError{501, "formato '" + extension + "' ainda não disponível: " + result.message};
  }
  throw RenderError{500, "não foi possível gerar o formato '" + extension + "': " +
                             (result.message.empty() ? "o relatório terminou de forma anormal"
                                                     : result.message)};
}

}  // namespace reportserver
