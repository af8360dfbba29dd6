// Copies of a whole database through the engine's service manager, as the
// engine's own backup tool makes them: a backup is one consistent snapshot
// of a database in use (others go on reading and writing while it is made),
// in the engine's portable backup format; a restore builds a new database
// file from one.
//
// A database is named as for a connection: a file for the embedded engine,
// or host[/port]:path on a Firebird server (the backup then comes over the
// connection, wherever the server keeps its files). Credentials as for a
// connection: the embedded engine needs only a user name (SYSDBA unless one
// is given).
#pragma once

#include <ostream>
#include <string>

#include "host/dataworks/credentials.h"

namespace dataworks {

// Writes a backup of `database` to `out`. Raises vcl::Exception with a
// Portuguese message naming the database when the engine refuses or fails.
void BackupDatabase(const std::string& database, const TnCredentials& credentials, std::ostream& out);

// Creates the database file `database` (embedded engine; the file must not
// exist) from the backup file `backup`. Raises vcl::Exception with a
// Portuguese message naming both when the engine refuses or fails.
void RestoreDatabase(const std::string& backup, const std::string& database,
                     const TnCredentials& credentials);

}  // namespace dataworks
