/*
 * Sends a built message to one recipient over SMTP with libcurl and sorts the result into sent,
 * temporary or permanent for the retry policy. SmtpSender checks the server URL and sender address
 * and reads the optional login once; each Send then sets up a fresh easy handle, feeds the message
 * through ReadUpload, gathers the server's answer lines through the debug hook, and takes the
 * detail from them or from the transport error.
 */
#include "host/report-server/mailer/smtp_sender.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "host/dataworks/credentials.h"
#include "host/report-server/mailer/mime_message.h"
#include "host/vcl/exceptions.h"

namespace mailer {

namespace {

// libcurl's global state, set up once and released at exit.
class CurlGlobal {
 public:
  // A function-local static: the first call runs curl_global_init and later calls do nothing; if
  // the constructor throws, the next call tries again, and the destructor runs at program exit.
  static void Ensure() { static CurlGlobal global; }
  ~CurlGlobal() { curl_global_cleanup(); }

 private:
  CurlGlobal() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw vcl::Exception("não foi possível iniciar a biblioteca de envio de e-mail");
    }
  }
};

// However slow a server is, a try ends within an hour.
constexpr long kLongestTry = 60 * 60;

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using CurlList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

struct Upload {
  const std::string* text;
  size_t offset = 0;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  // Copies at most what libcurl's buffer holds; once offset reaches the end it returns 0, which
  // tells libcurl the upload is over.
  const size_t n = std::min(size * count, upload->text->size() - upload->offset);
  std::memcpy(buffer, upload->text->data() + upload->offset, n);
  upload->offset += n;
  return n;
}

// Keeps every line the server answered.
int KeepServerAnswer(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  // Only lines received from the server are kept; the callback returns 0 in every case.
  if (type != CURLINFO_HEADER_IN) return 0;
  std::string line(data, size);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (!line.empty()) static_cast<std::vector<std::string>*>(user)->push_back(line);
  return 0;
}

// The server's answer that carried `status`: the last line starting with
// that code (curl ends a session with QUIT, whose answer comes after).
std::string AnswerWithStatus(const std::vector<std::string>& answers, long status) {
  const std::string code = std::to_string(status);
  for (auto line = answers.rbegin(); line != answers.rend(); ++line) {
    if (line->rfind(code, 0) == 0) return *line;
  }
  // With no matching line, the bare code is the detail.
  return code;
}

// What went wrong on the way to the server, in the user's words, with
// libcurl's own text after it for whoever looks into it.
std::string TransportFault(CURLcode code, const char* curl_text) {
  std::string what;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      what = "servidor de e-mail não encontrado";
      break;
    case CURLE_COULDNT_CONNECT:
      what = "não foi possível conectar ao servidor de e-mail";
      break;
    case CURLE_OPERATION_TIMEDOUT:
      what = "o servidor de e-mail não respondeu a tempo";
      break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      what = "a conexão com o servidor de e-mail caiu";
      break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
      what = "falha na conexão segura (TLS) com o servidor de e-mail";
      break;
    default:
      what = "falha ao falar com o servidor de e-mail";
  }
  // The error buffer can be empty, so libcurl's generic text for the code is used instead.
  return what + " (" + (curl_text[0] ? curl_text : curl_easy_strerror(code)) + ")";
}

// Faults of the way to the server, not of the message: another try may pass.
bool IsTransient(CURLcode code) {
  // Certificate failures are not in this list, so a server that fails verification counts as
  // permanent.
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PARTIAL_FILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_AGAIN:
      return true;
    default:
      return false;
  }
}

std::string CheckedUrl(const std::string& url) {
  // Only the scheme is checked, case-sensitively; host and port are left to libcurl.
  if (url.rfind("smtp://", 0) != 0 && url.rfind("smtps://", 0) != 0) {
    throw vcl::Exception("servidor de e-mail inválido: '" + url +
                         "'; use smtp://servidor:porta ou smtps://servidor:porta");
  }
  return url;
}

// The host of "scheme://host[:port][/...]", brackets of an IPv6 address kept.
std::string UrlHost(const std::string& url) {
  const size_t start = url.find("://");
  if (start == std::string::npos) return "";
  std::string rest = url.substr(start + 3);
  rest = rest.substr(0, rest.find('/'));
  if (const size_t at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  if (!rest.empty() && rest.front() == '[') return rest.substr(0, rest.find(']') + 1);
  return rest.substr(0, rest.find(':'));
}

bool IsLoopbackName(std::string host) {
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // 127. counts only when the whole name is digits and dots, so a host name such as "127.mail.net"
  // is not taken as loopback.
  const bool dotted_digits = host.find_first_not_of("0123456789.") == std::string::npos;
  return host == "localhost" || host == "[::1]" || (dotted_digits && host.rfind("127.", 0) == 0);
}

}  // namespace

bool StartTlsRequired(const std::string& url, bool with_login) {
  return with_login && url.rfind("smtp://", 0) == 0 && !IsLoopbackName(UrlHost(url));
}

SmtpLogin ReadSmtpLogin(const std::string& file) {
  // No file means no login, which also leaves STARTTLS optional in Send.
  if (file.empty()) return {};
#ifndef _WIN32
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) {
    throw vcl::Exception("não foi possível ler o arquivo de credenciais '" + file + "'");
  }
  // Any permission bit for group or others refuses the file: 640 fails, 600 passes.
  if (info.st_mode & (S_IRWXG | S_IRWXO)) {
    throw vcl::Exception("o arquivo de credenciais '" + file +
                         "' pode ser lido por outros usuários; deixe-o só para o dono "
                         "(chmod 600)");
  }
#endif
  const dataworks::TnCredentials credentials = dataworks::ReadCredentials(file);
  return {credentials.user, credentials.password};
}

SmtpSender::SmtpSender(SmtpSettings settings) : settings_(std::move(settings)) {
  // Settings are checked before the credentials file is read and libcurl is set up, so a bad URL
  // or sender fails without touching the file.
  CheckedUrl(settings_.url);
  if (!IsMailAddress(settings_.from)) {
    throw vcl::Exception("endereço de remetente inválido: '" + settings_.from + "'");
  }
  login_ = ReadSmtpLogin(settings_.credentials_file);
  CurlGlobal::Ensure();
}

SendResult SmtpSender::Send(const std::string& message, const std::string& recipient) const {
  // Starts as permanent, so an invalid recipient fails at once and is not retried.
  SendResult result{recipient, SendOutcome::kPermanent, ""};
  if (!IsMailAddress(recipient)) {
    result.detail = "endereço de e-mail inválido: '" + recipient + "'";
    return result;
  }
  CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    // A handle that could not be made may succeed later, so this counts as temporary.
    result.outcome = SendOutcome::kTemporary;
    result.detail = "não foi possível preparar o envio";
    return result;
  }
  CurlList recipients(curl_slist_append(nullptr, ("<" + recipient + ">").c_str()),
                      curl_slist_free_all);
  Upload upload{&message};
  std::vector<std::string> answers;
  char error[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, settings_.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // STARTTLS whenever offered; demanded when a password would go in clear.
  const bool demand_tls = StartTlsRequired(settings_.url, !login_.user.empty());
  curl_easy_setopt(c, CURLOPT_USE_SSL,
                   static_cast<long>(demand_tls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, ("<" + settings_.from + ">").c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
  if (!login_.user.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, login_.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, login_.password.c_str());
  }
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
  if (!settings_.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings_.ca_file.c_str());
  const long timeout = static_cast<long>(settings_.timeout.count());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
  // Together with LOW_SPEED_TIME, a transfer below 1 byte per second for `timeout` seconds is
  // aborted; CURLOPT_TIMEOUT caps the whole try at kLongestTry.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, timeout);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, kLongestTry);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  // The server's answers reach us only through the debug hook.
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, KeepServerAnswer);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &answers);

  const CURLcode code = curl_easy_perform(c);
  long status = 0;
  // status stays 0 unless libcurl saw a reply code.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (code == CURLE_OK) {
    result.outcome = SendOutcome::kSent;
    result.detail = AnswerWithStatus(answers, status);
  } else if (status >= 400 && status < 600) {
    result.outcome = status < 500 ? SendOutcome::kTemporary : SendOutcome::kPermanent;
    result.detail = AnswerWithStatus(answers, status);
  } else {
    // With no reply code, the libcurl error decides, and the detail is the user's text from
    // TransportFault.
    result.outcome = IsTransient(code) ? SendOutcome::kTemporary : SendOutcome::kPermanent;
    result.detail = TransportFault(code, error);
  }
  return result;
}

}  // namespace mailer
