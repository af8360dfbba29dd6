#include "host/report-server/runs/work_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace reportserver {

namespace {

constexpr const char* kLockName = "lock";
constexpr const char* kMakingPrefix = ".making-";

// Removes a server folder whose lock is free. A folder being made by
// another server that has not locked it yet is left alone: it has no lock
// file, or its lock is taken by the time we ask.
void ReclaimIfAbandoned(const fs::path& folder) {
  const int fd = open((folder / kLockName).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  close(fd);
}

}  // namespace

WorkFolder::WorkFolder(const fs::path& root) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) {
    throw std::runtime_error("não foi possível criar a pasta dos documentos " + root.string() +
                             ": " + ec.message());
  }
  // A folder still being made is left a minute for its server to finish.
  const auto made_long_ago = fs::file_time_type::clock::now() - std::chrono::minutes(1);
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    if (!entry.is_directory(ec)) continue;
    const std::string name = entry.path().filename().string();
    const bool making = name.rfind(kMakingPrefix, 0) == 0;
    if (name.rfind(kPrefix, 0) == 0 ||
        (making && fs::last_write_time(entry.path(), ec) < made_long_ago && !ec)) {
      ReclaimIfAbandoned(entry.path());
    }
  }
  // Made and locked under a name no other server reclaims, then given its
  // server name: another server starting meanwhile never sees it unlocked.
  std::string pattern = (root / (std::string(kMakingPrefix) + "XXXXXX")).string();
  if (!mkdtemp(pattern.data())) {
    throw std::runtime_error("não foi possível criar uma pasta de trabalho em " + root.string());
  }
  const fs::path making = pattern;
  lock_fd_ = open((making / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0 || flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (lock_fd_ >= 0) close(lock_fd_);
    fs::remove_all(making, ec);
    throw std::runtime_error("não foi possível travar a pasta de trabalho em " + root.string());
  }
  path_ = root / (std::string(kPrefix) +
                  making.filename().string().substr(std::string(kMakingPrefix).size()));
  fs::rename(making, path_, ec);
  if (ec) {
    close(lock_fd_);
    fs::remove_all(making, ec);
    throw std::runtime_error("não foi possível criar uma pasta de trabalho em " + root.string());
  }
}

WorkFolder::~WorkFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
  close(lock_fd_);
}

bool WorkFolder::Held(const fs::path& root, const std::string& name) {
  if (name.rfind(kPrefix, 0) != 0 || name.find('/') != std::string::npos) return false;
  const int fd = open((root / name / "lock").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A lock taken here is one nobody else held; it goes with the descriptor.
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0;
  close(fd);
  return held;
}

}  // namespace reportserver
