// Who a request acts as, and the ways to become someone: signing in with a
// password (throttled per account and per address), a session id, an API
// key, or, in open mode (no active account), the local administrator.
// Every sign-in, failure, sign-out and key change goes to the audit trail.
//
// Session ids and keys are random 32-byte secrets; the store keeps only their
// digests (secret.h). A session ends when signed out, after `idle_ms` unused
// or `absolute_ms` after it began, or when its account is disabled.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/report-server/auth/sign_in_throttle.h"
#include "host/report-server/store/accounts.h"
#include "host/report-server/store/api_keys.h"
#include "host/report-server/store/audit.h"
#include "host/report-server/store/runs.h"
#include "host/report-server/store/sessions.h"
#include "host/report-server/store/store.h"

namespace reportserver::auth {

struct Caller {
  std::string user;
  store::Role role = store::Role::kAtendente;
  store::Offices offices{"*"};
  bool open_mode = false;      // the local administrator of a store without accounts
  std::string session_digest;  // when it came with a session
  std::string key_id;          // when it came with an API key

  // Whose runs and schedules the caller may see.
  store::RunScope Scope() const { return {user, role, offices}; }
};

struct AccessOptions {
  int64_t idle_ms = 8LL * 3600 * 1000;
  int64_t absolute_ms = 24LL * 3600 * 1000;
  int64_t throttle_window_ms = 15LL * 60 * 1000;
  int account_failures = 5;   // within the window, then the account waits
  int address_failures = 20;  // within the window, then the address waits
  // Whether a store without an active account opens every request (only
  // when the server listens on loopback).
  bool open_mode_allowed = true;
  std::function<int64_t()> now = store::NowMs;
};

struct SignInResult {
  enum class Outcome { kSignedIn, kRefused, kThrottled } outcome = Outcome::kRefused;
  std::string session_id;  // when signed in: the only time it exists in clear
  Caller caller;
  std::string message;  // when not signed in, in Portuguese
};

struct NewKey {
  std::string id;
  std::string key;  // shown once
};

enum class KeyRevocation { kRevoked, kUnknown, kForbidden };

class Access {
 public:
  Access(store::Store& store, AccessOptions options = {});

  SignInResult SignIn(const std::string& user, const std::string& password,
                      const std::string& address);
  void SignOut(const Caller& caller, const std::string& address);

  std::optional<Caller> FromSession(const std::string& session_id);
  std::optional<Caller> FromKey(const std::string& key);
  // The local administrator, when open mode applies now.
  std::optional<Caller> OpenModeCaller();

  // Only a caller who came with a session makes keys (see CreateKey's
  // refusal): a key cannot breed keys that outlive its own revocation.
  NewKey CreateKey(const Caller& caller, const std::string& address);
  // The caller's keys in use, oldest first.
  std::vector<store::KeyRecord> KeysOf(const Caller& caller);
  KeyRevocation RevokeKey(const Caller& caller, const std::string& id, const std::string& address);

  store::AuditTrail& Audit() { return audit_; }
  store::Accounts& AccountList() { return accounts_; }

 private:
  std::optional<Caller> ActiveCaller(const std::string& user);
  void Record(const std::string& user, const std::string& address, const std::string& action,
              const std::string& target, const std::string& outcome);

  AccessOptions options_;
  store::Accounts accounts_;
  store::Sessions sessions_;
  store::ApiKeys keys_;
  store::AuditTrail audit_;
  SignInThrottle throttle_;
};

// The name the open mode's requests act as.
extern const char kLocalAdministrator[];

}  // namespace reportserver::auth
