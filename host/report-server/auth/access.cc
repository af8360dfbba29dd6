/*
 * Decides whom a request acts as: a password sign-in, a session id, an API key or open mode. It
 * also writes sign-ins, sign-outs and key changes to the audit trail. Session and key lookups, and
 * a successful sign-in, go through ActiveCaller, which rereads the account, so disabling an
 * account stops its sessions and keys at their next use. Session ids and keys reach the store only
 * as SecretDigest values, and every time comes from options_.now.
 */
#include "host/report-server/auth/access.h"

#include "host/report-server/auth/password.h"
#include "host/report-server/auth/secret.h"

namespace reportserver::auth {

const char kLocalAdministrator[] = "local";

namespace {

// A session's or key's last use is written at most this often.
constexpr int64_t kTouchEveryMs = 60 * 1000;

}  // namespace

Access::Access(store::Store& store, AccessOptions options)
    : options_(std::move(options)),
      accounts_(store),
      sessions_(store),
      keys_(store),
      audit_(store),
      throttle_(store, {options_.account_failures, options_.address_failures, options_.throttle_window_ms}) {}

void Access::Record(const std::string& user, const std::string& address, const std::string& action,
                    const std::string& target, const std::string& outcome) {
  audit_.Append({options_.now(), user, address, action, target, outcome});
}

std::optional<Caller> Access::ActiveCaller(const std::string& user) {
  auto account = accounts_.Find(user);
  // A missing or inactive account gives no caller, and this recheck on every lookup is what ends a
  // disabled account's access.
  if (!account || !account->active) return std::nullopt;
  Caller caller;
  caller.user = account->name;
  caller.role = account->role;
  caller.offices = account->offices;
  return caller;
}

SignInResult Access::SignIn(const std::string& user, const std::string& password,
                            const std::string& address) {
  SignInResult result;
  const int64_t now = options_.now();
  // Throttled first: then even the right password waits, and no hash is
  // spent. The check is reserved until its outcome is recorded below.
  auto reservation = throttle_.Reserve(user, address, now);
  if (!reservation) {
    Record(user, address, "sign-in-failed", user, store::kThrottledOutcome);
    result.outcome = SignInResult::Outcome::kThrottled;
    result.message = "tentativas demais: aguarde alguns minutos antes de tentar de novo";
    return result;
  }
  // Each refusal below keeps the default kRefused outcome and one shared message, so an unknown
  // name and a wrong password look alike to the caller; only the recorded reason differs.
  auto account = accounts_.Find(user);
  std::string why;
  if (!account) {
    CheckAgainstNothing(password);
    why = "conta desconhecida";
  } else if (!CheckPassword(password, account->password_hash)) {
    why = "senha incorreta";
  } else if (!account->active) {
    why = "conta desativada";
  }
  if (!why.empty()) {
    // The failure goes through the reservation, which counts it against the throttle; the test
    // finds it in the trail as sign-in-failed.
    reservation->Fail({options_.now(), user, address, "sign-in-failed", user, why});
    result.message = "usuário ou senha incorretos";
    return result;
  }
  result.outcome = SignInResult::Outcome::kSignedIn;
  // The clear id leaves only in the result; the store and the caller keep its digest.
  result.session_id = RandomSecret();
  result.caller = *ActiveCaller(user);
  result.caller.session_digest = SecretDigest(result.session_id);
  sessions_.Start(result.caller.session_digest, user, now);
  Record(user, address, "sign-in", user, "ok");
  return result;
}

void Access::SignOut(const Caller& caller, const std::string& address) {
  if (caller.session_digest.empty()) return;
  sessions_.End(caller.session_digest, options_.now());
  Record(caller.user, address, "sign-out", caller.user, "ok");
}

std::optional<Caller> Access::FromSession(const std::string& session_id) {
  // Inputs over 128 characters are refused before hashing, and since the input is hashed for
  // lookup, a stored digest passed back in finds nothing.
  if (session_id.empty() || session_id.size() > 128) return std::nullopt;
  const std::string digest = SecretDigest(session_id);
  auto session = sessions_.Find(digest);
  const int64_t now = options_.now();
  // With the defaults, a session last seen at T+20h is refused at T+28h+1ms (idle), and any
  // session is refused after 24h from its start however often used.
  if (!session || session->ended || now - session->last_seen_ms > options_.idle_ms ||
      now - session->created_ms > options_.absolute_ms) {
    return std::nullopt;
  }
  auto caller = ActiveCaller(session->user);
  if (!caller) return std::nullopt;
  caller->session_digest = digest;
  // last_seen is written at most once a minute, so idle time may count from up to a minute before
  // the last use.
  if (now - session->last_seen_ms > kTouchEveryMs) sessions_.Touch(digest, now);
  return caller;
}

std::optional<Caller> Access::FromKey(const std::string& key) {
  if (key.empty() || key.size() > 128) return std::nullopt;
  auto record = keys_.FindByDigest(SecretDigest(key));
  if (!record || record->revoked) return std::nullopt;
  auto caller = ActiveCaller(record->user);
  if (!caller) return std::nullopt;
  caller->key_id = record->id;
  const int64_t now = options_.now();
  // A never-used key is marked on its first use, later ones at most once a minute.
  if (!record->last_used_ms || now - *record->last_used_ms > kTouchEveryMs) keys_.MarkUsed(record->id, now);
  return caller;
}

std::optional<Caller> Access::OpenModeCaller() {
  if (!options_.open_mode_allowed || accounts_.AnyActive()) return std::nullopt;
  Caller caller;
  caller.user = kLocalAdministrator;
  caller.role = store::Role::kAdministrador;
  caller.open_mode = true;
  return caller;
}

NewKey Access::CreateKey(const Caller& caller, const std::string& address) {
  // The short id names the key for listing and revoking; only the key's digest is stored, so this
  // result is the one place it appears.
  NewKey key{RandomSecret(8), RandomSecret()};
  keys_.Add(key.id, SecretDigest(key.key), caller.user, options_.now());
  Record(caller.user, address, "key", key.id, "criada");
  return key;
}

std::vector<store::KeyRecord> Access::KeysOf(const Caller& caller) { return keys_.OfUser(caller.user); }

KeyRevocation Access::RevokeKey(const Caller& caller, const std::string& id,
                                const std::string& address) {
  auto key = keys_.Find(id);
  // An unknown id is answered without an audit entry.
  if (!key) return KeyRevocation::kUnknown;
  if (key->user != caller.user && caller.role != store::Role::kAdministrador) {
    // Another person's key is as good as unknown to its non-owners, but the
    // attempt is kept.
    Record(caller.user, address, "key", id, "recusada: chave de outra pessoa");
    return KeyRevocation::kForbidden;
  }
  keys_.Revoke(id, options_.now());
  Record(caller.user, address, "key", id, "revogada");
  return KeyRevocation::kRevoked;
}

}  // namespace reportserver::auth
