// The portal's data folder (--data-dir): the store (portal.fdb, unless
// --store names another), the kept documents and the servers' work folders
// (documents/), and nothing else of the portal's is written anywhere. What
// the portal makes there is its account's alone: the programs set their
// umask to 027 (files 0640, folders 0750).
//
// A command run by root on a folder that belongs to another account (the
// service's, agency-reports) runs as that account: files the engine or the
// portal would make as root there (the store, its lock table, documents)
// would lock the service out of its own data.
#pragma once

#include <filesystem>
#include <string>

namespace reportserver {

struct DataFolder {
  std::filesystem::path dir;        // absolute
  std::string store;                // the store's DSN
  std::filesystem::path documents;  // dir/documents
};

// The folder named (relative to the working folder), else `default_dir`;
// the store named, else portal.fdb in the folder.
DataFolder DataFolderOf(const std::string& named_dir, const std::string& named_store,
                        const std::filesystem::path& default_dir);

// Makes the folder when missing. Raises std::runtime_error (Portuguese,
// naming it) when it cannot be made.
void MakeDataFolder(const DataFolder& folder);

// Takes from the file `file` every permission but its owner's to read and
// write and its group's to read (the engine makes its database files
// writable by their group).
void KeepToOwner(const std::filesystem::path& file);

// When this process runs as root and `dir` (or, while it does not exist,
// the nearest folder above it that does) belongs to another account:
// becomes that account (its groups too) for good. Raises
// std::runtime_error when the switch fails.
void BecomeOwnerOf(const std::filesystem::path& dir);

}  // namespace reportserver
