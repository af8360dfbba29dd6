// Who the programs log in to the database as. A Firebird server checks a
// user name and password; the embedded engine checks none and only needs a
// user name (the database owner, SYSDBA, unless one is given).
//
// The user and password come from a credentials file named on the command
// line (--credentials FILE), else from the Firebird client's own variables
// ISC_USER and ISC_PASSWORD. Never from a program's arguments, which any
// user of the machine can read.
//
// A credentials file holds "user=NAME" and "password=SECRET" lines; blank
// lines and lines starting with '#' are skipped. It must be a regular file
// only its owner can read (mode 600 or 400).
#pragma once

#include <string>

namespace dataworks {

struct TnCredentials {
  std::string user;      // empty: not given
  std::string password;  // empty: not given
};

// The credentials file's contents, or ISC_USER / ISC_PASSWORD when `file` is
// empty. Raises vcl::Exception (in Portuguese, naming the file) when the file
// cannot be read, is not a regular file, may be read or written by anyone
// but its owner, or holds a line of another form.
TnCredentials ReadCredentials(const std::string& file);

// The usage text shared by the programs' --help.
extern const char kCredentialsHelp[];

}  // namespace dataworks
