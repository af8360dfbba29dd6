/*
 * Converts roles and office lists to and from their stored text, checks account names, and reads
 * and writes the ACCOUNTS table through the store's Read and Write. Every Account read back is
 * built by Row from the same column list. Each changing method first looks the name up with Find,
 * then makes its changes in one write transaction. Changing a password and disabling also end the
 * account's open sessions and API keys in that same transaction, so both take effect together or
 * not at all.
 */
#include "host/report-server/store/accounts.h"

#include <stdexcept>

#include "host/vcl/strings.h"

namespace reportserver::store {

std::optional<Role> ParseRole(const std::string& text) {
  if (text == "administrador") return Role::kAdministrador;
  if (text == "gerente") return Role::kGerente;
  if (text == "atendente") return Role::kAtendente;
  return std::nullopt;
}

std::string RoleName(Role role) {
  switch (role) {
    case Role::kAdministrador: return "administrador";
    case Role::kGerente: return "gerente";
    case Role::kAtendente: return "atendente";
  }
  // Reached only for a value outside the enum; it falls back to the least role.
  return "atendente";
}

namespace {

bool Digits(const std::string& text) {
  // At most 9 digits keeps std::stol below from overflowing: 999999999 fits in 32 bits.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

Offices ParseOffices(const std::string& text) {
  // Only a lone "*" (spaces allowed) means every office; "*,2" takes the code path and throws,
  // because "*" is not digits.
  if (vcl::Trim(text) == "*") return {"*"};
  Offices offices;
  size_t begin = 0;
  while (true) {
    const size_t comma = text.find(',', begin);
    // With no comma left, the piece runs to the end of the text. Empty pieces, as in "", "1,,2" or
    // "1,", fail Digits and throw.
    std::string code = vcl::Trim(text.substr(begin, comma == std::string::npos ? std::string::npos
                                                                              : comma - begin));
    if (!Digits(code)) {
      throw std::invalid_argument("escritórios: use códigos numéricos separados por vírgula, ou *");
    }
    code = std::to_string(std::stol(code));  // "02" and "2" are one office
    // Duplicates are kept once, in first order: "2, 02, 3" gives {"2","3"}.
    bool seen = false;
    for (const auto& office : offices) seen = seen || office == code;
    if (!seen) offices.push_back(code);
    if (comma == std::string::npos) break;
    begin = comma + 1;
  }
  return offices;
}

std::string OfficesText(const Offices& offices) {
  std::string text;
  // Joined with bare commas so that ParseOffices reads the text back; {"*"} gives "*".
  for (const auto& office : offices) text += (text.empty() ? "" : ",") + office;
  return text;
}

// Only the exact one-element list {"*"} counts as every office.
bool AllOffices(const Offices& offices) { return offices.size() == 1 && offices[0] == "*"; }

bool ValidAccountName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-' || c == '@';
    if (!ok) return false;
  }
  return true;
}

namespace {

constexpr char kColumns[] = "SELECT NAME, ROLE_NAME, OFFICES, PASSWORD_HASH, ACTIVE FROM ACCOUNTS";

Account Row(dataworks::TnClientDataSet& rows) {
  Account account;
  account.name = rows.FieldByName("NAME").AsString();
  // A stored role text that is not known is read as atendente rather than failing; an office text
  // that does not parse raises here.
  account.role = ParseRole(rows.FieldByName("ROLE_NAME").AsString()).value_or(Role::kAtendente);
  account.offices = ParseOffices(rows.FieldByName("OFFICES").AsString());
  account.password_hash = rows.FieldByName("PASSWORD_HASH").AsString();
  account.active = rows.FieldByName("ACTIVE").AsInteger() != 0;
  return account;
}

// Both updates touch only rows still open, so sessions and keys ended earlier keep their first end
// time.
void EndSessionsAndKeys(dataworks::TnWriteTransaction& t, const std::string& name) {
  t.Execute("UPDATE SESSIONS SET ENDED_MS = :pAt WHERE USER_NAME = :pName AND ENDED_MS IS NULL",
            {NowMs(), name});
  t.Execute("UPDATE API_KEYS SET REVOKED_MS = :pAt WHERE USER_NAME = :pName AND REVOKED_MS IS NULL",
            {NowMs(), name});
}

}  // namespace

void Accounts::Add(const Account& account) {
  if (!ValidAccountName(account.name)) {
    throw std::invalid_argument("nome de conta inválido: use até 64 letras, dígitos, '.', '_', '-' ou '@'");
  }
  if (Find(account.name)) throw std::invalid_argument("a conta " + account.name + " já existe");
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    // New accounts always start active, with the creation time taken at the write.
    t.Execute(
        "INSERT INTO ACCOUNTS (NAME, ROLE_NAME, OFFICES, PASSWORD_HASH, ACTIVE, CREATED_MS) "
        "VALUES (:pName, :pRole, :pOffices, :pHash, 1, :pAt)",
        {account.name, RoleName(account.role), OfficesText(account.offices), account.password_hash,
         NowMs()});
  });
}

std::optional<Account> Accounts::Find(const std::string& name) {
  auto rows = store_.Read(std::string(kColumns) + " WHERE NAME = :pName", {name});
  if (rows->Eof()) return std::nullopt;
  return Row(*rows);
}

void Accounts::SetPassword(const std::string& name, const std::string& password_hash) {
  // Checked first so that an unknown name raises, instead of the update matching no row and
  // passing silently.
  if (!Find(name)) throw std::invalid_argument("conta desconhecida: " + name);
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute("UPDATE ACCOUNTS SET PASSWORD_HASH = :pHash WHERE NAME = :pName", {password_hash, name});
    // Whoever signed in with the old password is signed out, and the keys
    // made with it stop working: a new password shuts out whoever had them.
    EndSessionsAndKeys(t, name);
  });
}

void Accounts::Disable(const std::string& name) {
  if (!Find(name)) throw std::invalid_argument("conta desconhecida: " + name);
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute("UPDATE ACCOUNTS SET ACTIVE = 0 WHERE NAME = :pName", {name});
    // Its sessions and keys end with it.
    EndSessionsAndKeys(t, name);
  });
}

std::vector<Account> Accounts::List() {
  auto rows = store_.Read(std::string(kColumns) + " ORDER BY NAME", {});
  std::vector<Account> accounts;
  for (; !rows->Eof(); rows->Next()) accounts.push_back(Row(*rows));
  return accounts;
}

bool Accounts::AnyActive() {
  auto rows = store_.Read("SELECT COUNT(*) AS N FROM ACCOUNTS WHERE ACTIVE <> 0", {});
  // COUNT(*) always yields one row, so the field is read without an Eof check.
  return rows->Fields(0).AsInteger() > 0;
}

}  // namespace reportserver::store
