// The portal's accounts: a name, a role, the offices the account may see and
// an Argon2id password hash (auth/password.h makes and checks it). Accounts
// are disabled, never deleted, so that the audit trail keeps naming them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/report-server/store/store.h"

namespace reportserver::store {

enum class Role { kAdministrador, kGerente, kAtendente };

// "administrador", "gerente", "atendente"; nothing for another text.
std::optional<Role> ParseRole(const std::string& text);
std::string RoleName(Role role);

// Office codes, or {"*"} for every office.
using Offices = std::vector<std::string>;

// "*" or codes separated by ',' (spaces allowed around them); raises
// std::invalid_argument with a Portuguese message for anything else.
Offices ParseOffices(const std::string& text);
std::string OfficesText(const Offices& offices);
bool AllOffices(const Offices& offices);

// 1 to 64 letters, digits, '.', '_', '-' or '@'.
bool ValidAccountName(const std::string& name);

struct Account {
  std::string name;
  Role role = Role::kAtendente;
  Offices offices{"*"};
  bool active = true;
  std::string password_hash;
};

class Accounts {
 public:
  explicit Accounts(Store& store) : store_(store) {}

  // Raises std::invalid_argument when the name is taken or not valid.
  void Add(const Account& account);
  std::optional<Account> Find(const std::string& name);
  // Both raise std::invalid_argument for an unknown name, and both end the
  // account's sessions and revoke its API keys.
  void SetPassword(const std::string& name, const std::string& password_hash);
  void Disable(const std::string& name);
  // Sorted by name.
  std::vector<Account> List();
  // Whether any account is active: without one the portal is in open mode.
  bool AnyActive();

 private:
  Store& store_;
};

}  // namespace reportserver::store
