// One archive of a portal's data, to keep elsewhere and rebuild the portal
// from on any machine: report-server backup and restore.
//
// The archive is a gzip-compressed tar holding, in this order:
//   MANIFEST                       what it is and which version wrote it
//   portal.fbk                     the store, as the engine's backup makes it:
//                                  one consistent snapshot taken while servers
//                                  go on working
//   documents/runs/ID/FILE         the kept documents of the runs that snapshot
//                                  holds (what a download of them sends)
// Before the archive is written, the snapshot is restored into a scratch
// database beside it: an archive that would not restore is never left
// behind, and the scratch copy says exactly which runs' documents belong.
#pragma once

#include <filesystem>
#include <string>

#include "host/dataworks/credentials.h"

namespace reportserver {

// Writes the archive of the store `store` (a DSN) and the documents under
// `documents` to `to` (replaced whole only once it is complete). Raises
// std::runtime_error with a Portuguese message when anything fails; no
// archive is left then.
void WriteArchive(const std::string& store, const dataworks::TnCredentials& credentials,
                  const std::filesystem::path& documents, const std::filesystem::path& to);

// Rebuilds the portal of the archive `from` in the data folder `data_dir`
// (made when missing): the store as data_dir/portal.fdb, the documents under
// data_dir/documents. Refuses (std::runtime_error, Portuguese) a folder that
// already holds a store or documents, and a file that is not such an
// archive; nothing is left in the folder when it fails.
void RestoreArchive(const std::filesystem::path& from, const std::filesystem::path& data_dir);

}  // namespace reportserver
