// The folder one server process keeps its runs' documents in: a folder of
// its own under a shared root (several servers may share the root), held by
// an exclusive flock on its lock file for as long as the process lives.
// On start, the folders under the root whose lock nobody holds any more
// (their server was killed, even while it made its folder) are removed. The folder goes when its owner is
// destroyed.
#pragma once

#include <filesystem>
#include <string>

namespace reportserver {

class WorkFolder {
 public:
  // Makes the root when missing, reclaims abandoned folders, makes and locks
  // this process's folder. Raises std::runtime_error with a Portuguese
  // message when the root or the folder cannot be made.
  explicit WorkFolder(const std::filesystem::path& root);
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  // Whether the server folder `name` under `root` is held by a live process
  // (this one included).
  static bool Held(const std::filesystem::path& root, const std::string& name);

  // The name every server folder starts with.
  static constexpr const char* kPrefix = "server-";

 private:
  std::filesystem::path path_;
  int lock_fd_ = -1;
};

}  // namespace reportserver
