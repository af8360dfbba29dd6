/*
 * Works out where the portal keeps its data and prepares it. DataFolderOf derives the absolute
 * folder, the store DSN and the documents path. MakeDataFolder creates the folder, KeepToOwner
 * narrows a file's mode, and BecomeOwnerOf drops root to the account that owns the folder.
 * BecomeOwnerOf accepts a folder that does not exist yet, by looking at the nearest existing
 * folder above it.
 */
#include "host/report-server/service/data_folder.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace reportserver {

DataFolder DataFolderOf(const std::string& named_dir, const std::string& named_store,
                        const fs::path& default_dir) {
  DataFolder folder;
  // lexically_normal removes "." and ".." textually, e.g. "dados/../x" run from /srv gives /srv/x.
  folder.dir = fs::absolute(named_dir.empty() ? default_dir : fs::path(named_dir)).lexically_normal();
  // A named store DSN is used as given, not resolved against the folder.
  folder.store = named_store.empty() ? (folder.dir / "portal.fdb").string() : named_store;
  folder.documents = folder.dir / "documents";
  return folder;
}

void MakeDataFolder(const DataFolder& folder) {
  std::error_code ec;
  const bool made = fs::create_directories(folder.dir, ec);
  if (ec) {
    throw std::runtime_error("não foi possível criar a pasta de dados " + folder.dir.string() + ": " +
                             ec.message());
  }
  // Made here, it is the portal's and its group's alone, whatever the umask;
  // one made beforehand keeps the mode it was given.
  if (made) fs::permissions(folder.dir, fs::perms(0750), ec);
  if (ec) {
    throw std::runtime_error("não foi possível restringir a pasta de dados " + folder.dir.string() + ": " +
                             ec.message());
  }
}

void KeepToOwner(const fs::path& file) {
  struct stat status {};
  // Only files owned by the effective user that grant group write or execute, or any permission to
  // others (mask 0037), are changed; e.g. 0664 becomes 0640. Failures of stat and chmod are
  // ignored.
  if (stat(file.c_str(), &status) == 0 && status.st_uid == geteuid() && (status.st_mode & 0037) != 0) {
    chmod(file.c_str(), status.st_mode & 0740);
  }
}

void BecomeOwnerOf(const fs::path& dir) {
  if (geteuid() != 0) return;
  // A folder still to be made belongs to whoever owns where it goes.
  fs::path owned = fs::absolute(dir);
  struct stat status {};
  // Walks up to the nearest folder that exists. At "/" the parent path equals the path itself,
  // which ends the walk.
  while (stat(owned.c_str(), &status) != 0) {
    if (owned == owned.parent_path()) return;
    owned = owned.parent_path();
  }
  if (status.st_uid == 0) return;
  const passwd* account = getpwuid(status.st_uid);
  const gid_t group = account ? account->pw_gid : status.st_gid;
  // Without a passwd entry, supplementary groups are cleared and the folder's own group is used.
  const bool groups_set = account ? initgroups(account->pw_name, group) == 0 : setgroups(0, nullptr) == 0;
  // Groups and gid must change before uid, because after setuid the process can no longer change
  // them.
  if (!groups_set || setgid(group) != 0 || setuid(status.st_uid) != 0) {
    throw std::runtime_error("não foi possível passar à conta dona de " + owned.string() +
                             ": rode o comando com essa conta (runuser -u CONTA -- ...)");
  }
}

}  // namespace reportserver
