/*
 * Carries out the account and audit commands against the portal store. The store's
 * std::invalid_argument is turned into CommandError, so the caller prints one line. Passwords come
 * through a callback that runs only after role, offices, name and uniqueness have passed; the
 * password is then checked for strength and hashed before it is stored. Each successful account
 * change appends an audit entry naming the local OS user as "sistema:" plus the login, with
 * address "local". The audit export writes every cell through the spreadsheet CSV cell writer.
 */
#include "host/report-server/service/admin_commands.h"

#include <pwd.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <stdexcept>

#include "host/printworks/spreadsheet.h"
#include "host/report-server/auth/password.h"
#include "host/report-server/store/accounts.h"
#include "host/report-server/store/audit.h"
#include "host/report-server/store/times.h"

namespace reportserver {

namespace {

// Turns the terminal's echo off while it lives.
class NoEcho {
 public:
  // When stdin is no terminal, tcgetattr fails and nothing changes. active_ is set only when echo
  // was really turned off, so the destructor restores only what this object changed.
  NoEcho() {
    if (tcgetattr(STDIN_FILENO, &saved_) == 0) {
      termios quiet = saved_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      // TCSAFLUSH also discards input typed before the prompt, so keys pressed early are not taken
      // as the password.
      active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
  }
  ~NoEcho() {
    if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

bool ReadLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// The prompt goes to stderr, keeping stdout for command output. Echo stays off until this function
// returns.
std::string Prompted(std::istream& in, const char* prompt) {
  std::cerr << prompt << std::flush;
  std::string line;
  NoEcho quiet;
  const bool read = ReadLine(in, line);
  // Echo was off, so the newline the user's Enter would have shown is printed by hand.
  std::cerr << std::endl;
  if (!read) throw CommandError{"nenhuma senha informada"};
  return line;
}

// Who ran the command, for the audit trail.
std::string CommandUser() {
  const passwd* entry = getpwuid(getuid());
  // Without a passwd entry the numeric uid stands in, e.g. "sistema:1001".
  return std::string("sistema:") + (entry && entry->pw_name ? entry->pw_name : std::to_string(getuid()));
}

void AuditUserChange(store::Store& store, const std::string& name, const std::string& outcome) {
  store::AuditTrail(store).Append({store::NowMs(), CommandUser(), "local", "user", name, outcome});
}

// An empty problem text means the password is acceptable; otherwise that text becomes the
// command's error and nothing is hashed.
std::string CheckedPassword(const std::string& password) {
  const std::string problem = auth::PasswordProblem(password);
  if (!problem.empty()) throw CommandError{problem};
  return auth::HashPassword(password);
}

}  // namespace

std::string ReadNewPassword(std::istream& in, bool terminal) {
  if (!terminal) {
    std::string line;
    // The \r is stripped first, so a line of just "\r\n" also counts as no password.
    if (!ReadLine(in, line) || line.empty()) throw CommandError{"nenhuma senha na entrada padrão"};
    return line;
  }
  const std::string first = Prompted(in, "Senha: ");
  const std::string second = Prompted(in, "Repita a senha: ");
  if (first != second) throw CommandError{"as duas senhas digitadas são diferentes"};
  return first;
}

void AddUser(store::Store& store, const std::string& name, const std::string& role,
             const std::string& offices, const std::function<std::string()>& password) {
  store::Account account;
  account.name = name;
  auto parsed_role = store::ParseRole(role);
  if (!parsed_role) throw CommandError{"papel desconhecido '" + role + "': use administrador, gerente ou atendente"};
  account.role = *parsed_role;
  // A std::invalid_argument from anything in this block is rethrown as CommandError, so the caller
  // sees one kind of failure.
  try {
    account.offices = store::ParseOffices(offices);
    if (!store::ValidAccountName(name)) {
      throw CommandError{"nome de conta inválido: use até 64 letras, dígitos, '.', '_', '-' ou '@'"};
    }
    // The duplicate check comes before password() is called, so an existing name is refused before
    // anyone types a password.
    if (store::Accounts(store).Find(name)) throw CommandError{"a conta " + name + " já existe"};
    account.password_hash = CheckedPassword(password());
    store::Accounts(store).Add(account);
  } catch (const std::invalid_argument& e) {
    throw CommandError{e.what()};
  }
  // The audit entry is written only after Add returned. The role is recorded as typed and the
  // offices in the store's text form, e.g. "2, 3" becomes "2,3".
  AuditUserChange(store, name,
                  "criada: " + role + ", escritórios " + store::OfficesText(account.offices));
}

void ChangePassword(store::Store& store, const std::string& name,
                    const std::function<std::string()>& password) {
  store::Accounts accounts(store);
  // An unknown name is refused before the password is asked for.
  if (!accounts.Find(name)) throw CommandError{"conta desconhecida: " + name};
  accounts.SetPassword(name, CheckedPassword(password()));
  AuditUserChange(store, name, "senha trocada");
}

void DisableUser(store::Store& store, const std::string& name) {
  try {
    // Disable itself refuses an unknown account; the test's "zoe" case relies on that.
    store::Accounts(store).Disable(name);
  } catch (const std::invalid_argument& e) {
    throw CommandError{e.what()};
  }
  AuditUserChange(store, name, "desativada");
}

void ListUsers(store::Store& store, std::ostream& out) {
  for (const auto& account : store::Accounts(store).List()) {
    out << account.name << '\t' << store::RoleName(account.role) << '\t'
        << store::OfficesText(account.offices) << '\t' << (account.active ? "ativo" : "desativado")
        << '\n';
  }
}

void PrintAudit(store::Store& store, const std::string& since_day, std::ostream& out) {
  // Zero is the default, so an empty since_day exports the whole trail.
  int64_t since = 0;
  if (!since_day.empty()) {
    auto parsed = store::ParseDayStart(since_day);
    if (!parsed) throw CommandError{"--since: use DD/MM/AAAA, não '" + since_day + "'"};
    since = *parsed;
  }
  WriteAuditCsv(store::AuditTrail(store).Since(since), out);
}

void WriteAuditCsv(const std::vector<store::AuditEntry>& entries, std::ostream& out) {
  // The heading line is written even when there are no entries.
  out << "at;user;address;action;target;outcome\n";
  for (const auto& entry : entries) {
    // Cells as the documents' csv writes them, so none reads as a formula.
    using printworks::CsvTextCell;
    out << CsvTextCell(store::IsoTime(entry.at_ms)) << ';' << CsvTextCell(entry.user) << ';'
        << CsvTextCell(entry.address) << ';' << CsvTextCell(entry.action) << ';' << CsvTextCell(entry.target)
        << ';' << CsvTextCell(entry.outcome) << '\n';
  }
}

}  // namespace reportserver
