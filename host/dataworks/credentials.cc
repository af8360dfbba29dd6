/*
 * Loads the database login either from the ISC_USER and ISC_PASSWORD variables, when no file is
 * named, or from a file of user= and password= lines. The file is used only after
 * RequirePrivateFile accepts it. Any key that is not given stays empty.
 */
#include "host/dataworks/credentials.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "host/vcl/exceptions.h"
#include "host/vcl/strings.h"

namespace dataworks {

const char kCredentialsHelp[] =
    "file with the database user and password (lines user=NAME and password=SECRET); "
    "without it, ISC_USER and ISC_PASSWORD; a file database needs none";

namespace {

// An unset variable gives "", which callers read as "not given".
std::string Variable(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

// A credentials file must be a regular file that only its owner may read or
// write (where the system has such permissions): a password others can read
// is no secret.
void RequirePrivateFile(const std::string& file) {
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) {
    throw vcl::Exception("não foi possível ler o arquivo de credenciais '" + file + "'");
  }
  if (!S_ISREG(info.st_mode)) {
    throw vcl::Exception("o arquivo de credenciais '" + file + "' não é um arquivo comum");
  }
#ifndef _WIN32
  // 077 masks every group and other bit. For example, 0640 & 077 = 040, so it is refused, while
  // 0600 & 077 = 0 passes.
  if ((info.st_mode & 077) != 0) {
    throw vcl::Exception("o arquivo de credenciais '" + file +
                         "' pode ser lido ou alterado por outros usuários: use chmod 600");
  }
#endif
}

}  // namespace

TnCredentials ReadCredentials(const std::string& file) {
  TnCredentials credentials;
  if (file.empty()) {
    credentials.user = Variable("ISC_USER");
    credentials.password = Variable("ISC_PASSWORD");
    return credentials;
  }
  // The permission check runs before the file is opened, so a readable but exposed file is refused
  // without being read.
  RequirePrivateFile(file);
  std::ifstream in(file);
  if (!in) throw vcl::Exception("não foi possível ler o arquivo de credenciais '" + file + "'");
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const std::string text = vcl::Trim(line);
    // Trimming comes first, so an indented '#' line is still skipped.
    if (text.empty() || text[0] == '#') continue;
    const size_t eq = text.find('=');
    // find takes the first '=', so "password=a=b" yields "a=b". A line with no '=' becomes a key
    // with an empty value: a bare "user" clears the user, and any other word raises.
    const std::string key = eq == std::string::npos ? text : vcl::Trim(text.substr(0, eq));
    const std::string value = eq == std::string::npos ? "" : vcl::Trim(text.substr(eq + 1));
    // A repeated key overwrites the earlier one, so the last line wins.
    if (key == "user") {
      credentials.user = value;
    } else if (key == "password") {
      credentials.password = value;
    } else {
      throw vcl::Exception("arquivo de credenciais '" + file + "', linha " +
                           std::to_string(number) + ": use user=NOME ou password=SENHA");
    }
  }
  return credentials;
}

}  // namespace dataworks
