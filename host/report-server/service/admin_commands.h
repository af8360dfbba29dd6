// The command-line side of the portal's store: accounts (users add, passwd,
// disable, list) and the audit trail as CSV. Passwords come from standard
// input, never from the arguments: one line, or, on a terminal, typed twice
// without echo. Account changes are audited as action "user".
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "host/report-server/store/audit.h"
#include "host/report-server/store/store.h"

namespace reportserver {

// A usage or set-up error of a command: exit status 2, one line.
struct CommandError {
  std::string message;
};

// Reads the password as described above; raises CommandError when there is
// none or the two typed differ.
std::string ReadNewPassword(std::istream& in, bool terminal);

// The password is asked for (`password`) once the rest is found good.
void AddUser(store::Store& store, const std::string& name, const std::string& role,
             const std::string& offices, const std::function<std::string()>& password);
void ChangePassword(store::Store& store, const std::string& name,
                    const std::function<std::string()>& password);
void DisableUser(store::Store& store, const std::string& name);
// name TAB role TAB offices TAB ativo|desativado, one line per account.
void ListUsers(store::Store& store, std::ostream& out);
// `entries` as CSV with ';' and a heading line. Names, targets and outcomes
// come from people: a cell that would read as a formula in a spreadsheet
// (a leading =, +, - or @) gets a ' before it.
void WriteAuditCsv(const std::vector<store::AuditEntry>& entries, std::ostream& out);
// The trail from the start of `since_day` (DD/MM/AAAA; empty: all), as CSV
// with ';' and a heading line.
void PrintAudit(store::Store& store, const std::string& since_day, std::ostream& out);

}  // namespace reportserver
