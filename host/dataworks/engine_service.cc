#include "host/dataworks/engine_service.h"

#include <vector>

#include "host/dataworks/firebird.h"
#include "host/vcl/exceptions.h"

namespace dataworks {

namespace {

// The service manager of the engine that holds `database`, and the
// database's name for it: "host[/port]:service_mgr" and the path on that
// server, or the embedded engine's and the file itself.
struct ServiceTarget {
  std::string manager;
  std::string database;
  bool server = false;
};

ServiceTarget TargetOf(const std::string& database) {
  const size_t colon = database.find(':');
  const bool server = colon != std::string::npos && colon >= 2 && database[0] != '/' &&
                      database[0] != '.' && database[0] != '\\';
  if (!server) return {"service_mgr", database, false};
  return {database.substr(0, colon + 1) + "service_mgr", database.substr(colon + 1), true};
}

// A service manager's attachment, detached on every path.
class ServiceAttachment {
 public:
  ServiceAttachment(const ServiceTarget& target, const TnCredentials& credentials) {
    TnCredentials login = credentials.user.empty() && credentials.password.empty()
                              ? ReadCredentials("")
                              : credentials;
    if (login.user.empty()) {
      if (target.server) {
        throw vcl::Exception("informe o usuário e a senha do servidor (variáveis ISC_USER e "
                             "ISC_PASSWORD, ou um arquivo de credenciais)");
      }
      login.user = "SYSDBA";
    }
    fb::Status status;
    Firebird::IXpbBuilder* spb =
        fb::Util()->getXpbBuilder(&status, Firebird::IXpbBuilder::SPB_ATTACH, nullptr, 0);
    try {
      spb->insertString(&status, isc_spb_user_name, login.user.c_str());
      if (!login.password.empty()) spb->insertString(&status, isc_spb_password, login.password.c_str());
      // A file is handled in this process, never through a server on this machine.
      if (!target.server) spb->insertString(&status, isc_spb_config, "Providers=Engine12");
      service_ = fb::Master()->getDispatcher()->attachServiceManager(
          &status, target.manager.c_str(), spb->getBufferLength(&status), spb->getBuffer(&status));
    } catch (...) {
      spb->dispose();
      throw;
    }
    spb->dispose();
  }
  ~ServiceAttachment() {
    if (!service_) return;
    fb::QuietStatus status;
    service_->detach(&status);
    if (status.Failed()) service_->release();
  }
  ServiceAttachment(const ServiceAttachment&) = delete;
  ServiceAttachment& operator=(const ServiceAttachment&) = delete;

  Firebird::IService* operator->() const { return service_; }

 private:
  Firebird::IService* service_ = nullptr;
};

// Starts the action described by `build` (which fills a start block).
template <class Build>
void StartAction(ServiceAttachment& service, Build&& build) {
  fb::Status status;
  Firebird::IXpbBuilder* start =
      fb::Util()->getXpbBuilder(&status, Firebird::IXpbBuilder::SPB_START, nullptr, 0);
  try {
    build(status, start);
    service->start(&status, start->getBufferLength(&status), start->getBuffer(&status));
  } catch (...) {
    start->dispose();
    throw;
  }
  start->dispose();
}

// Reads what the running action writes (the backup itself when it writes to
// "stdout", else its messages) until it ends, handing each piece to `take`.
// An action that fails raises here, with the engine's message.
template <class Take>
void DrainOutput(ServiceAttachment& service, Take&& take) {
  const unsigned char wanted[] = {isc_info_svc_to_eof};
  // The length of each piece has two bytes: the answer stays below 64 KiB.
  std::vector<unsigned char> answer(32 * 1024);
  for (;;) {
    fb::Status status;
    service->query(&status, 0, nullptr, sizeof wanted, wanted, static_cast<unsigned>(answer.size()),
                   answer.data());
    bool more = false;
    const unsigned char* p = answer.data();
    const unsigned char* end = p + answer.size();
    while (p < end && *p != isc_info_end) {
      const unsigned char tag = *p++;
      if (tag == isc_info_svc_to_eof) {
        if (end - p < 2) throw vcl::Exception("resposta do serviço do banco de dados cortada");
        const size_t length = static_cast<size_t>(p[0]) | static_cast<size_t>(p[1]) << 8;  // little-endian
        p += 2;
        if (length > static_cast<size_t>(end - p)) {
          throw vcl::Exception("resposta do serviço do banco de dados cortada");
        }
        if (length > 0) {
          take(reinterpret_cast<const char*>(p), length);
          more = true;
        }
        p += length;
      } else if (tag == isc_info_truncated || tag == isc_info_data_not_ready ||
                 tag == isc_info_svc_timeout) {
        // The rest of the answer is empty: ask again.
        more = true;
        break;
      } else {
        throw vcl::Exception("resposta inesperada do serviço do banco de dados");
      }
    }
    if (!more) return;
  }
}

// Runs one action on `target`'s service manager: `build` adds the action and
// its options, `take` receives what the action writes. An engine error
// raises vcl::Exception with the engine's message after `prefix`.
template <class Build, class Take>
void RunAction(const ServiceTarget& target, const TnCredentials& credentials, Build&& build,
               Take&& take, const std::string& prefix) {
  fb::Guarded(
      [&] {
        ServiceAttachment service(target, credentials);
        StartAction(service, build);
        DrainOutput(service, take);
      },
      prefix);
}

}  // namespace

void BackupDatabase(const std::string& database, const TnCredentials& credentials, std::ostream& out) {
  const ServiceTarget target = TargetOf(database);
  RunAction(
      target, credentials,
      [&](fb::Status& status, Firebird::IXpbBuilder* start) {
        start->insertTag(&status, isc_action_svc_backup);
        start->insertString(&status, isc_spb_dbname, target.database.c_str());
        start->insertString(&status, isc_spb_bkp_file, "stdout");
      },
      [&out](const char* data, size_t length) {
        out.write(data, static_cast<std::streamsize>(length));
      },
      "Não foi possível copiar o banco de dados '" + database + "': ");
  if (!out) throw vcl::Exception("Não foi possível gravar a cópia do banco de dados '" + database + "'");
}

void RestoreDatabase(const std::string& backup, const std::string& database,
                     const TnCredentials& credentials) {
  const ServiceTarget target = TargetOf(database);
  RunAction(
      target, credentials,
      [&](fb::Status& status, Firebird::IXpbBuilder* start) {
        start->insertTag(&status, isc_action_svc_restore);
        start->insertString(&status, isc_spb_bkp_file, backup.c_str());
        start->insertString(&status, isc_spb_dbname, target.database.c_str());
        start->insertInt(&status, isc_spb_options, isc_spb_res_create);
      },
      [](const char*, size_t) {},
      "Não foi possível restaurar o banco de dados '" + database + "' de '" + backup + "': ");
}

}  // namespace dataworks
