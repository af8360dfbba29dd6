/*
 * Exercises SmtpSender against a real SMTP server that SmtpTestServer starts on loopback, and
 * checks both the bytes the server stored and what Python's email parser reads back from them. The
 * cases cover a report delivered with attachments, each way of failing and whether it is worth
 * another try, STARTTLS and TLS from the start with a self-signed certificate, and retries through
 * DeliverWithRetries that end in a notice to the owner. They also cover logins from a credentials
 * file, and the URLs and addresses the sender refuses. Each test starts its own server, so the
 * stored counts it checks begin at zero.
 */
#include "host/report-server/mailer/smtp_sender.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "host/report-server/mailer/report_mail.h"
#include "host/report-server/mailer/retry_policy.h"
#include "host/report-server/mailer/test_mail_tools.h"
#include "host/vcl/exceptions.h"

namespace mailer {
namespace {

using testing::Hex;
using testing::ReadBack;
using testing::ReadFile;
using testing::SmtpTestServer;
using testing::TempDir;

constexpr char kFrom[] = "relatorios@imobiliaria.com.br";

// The empty CA file means the system's certificates are trusted, and five seconds keeps a hung
// exchange from stalling the suite.
SmtpSender SenderTo(const SmtpTestServer& server, const std::string& credentials = "") {
  return SmtpSender({server.url(), credentials, kFrom, "", std::chrono::seconds(5)});
}

// A self-signed certificate for 127.0.0.1, made with openssl.
struct TestCertificate {
  // Members are built in the order they are declared, so the directory exists and both paths are
  // set before the openssl command below runs.
  TempDir dir;
  std::string cert = (dir.path() / "cert.pem").string();
  std::string key = (dir.path() / "key.pem").string();
  bool made = std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
                           "-nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                           "-keyout " + key + " -out " + cert + " 2>/dev/null").c_str()) == 0;
};

std::string SimpleMessage(const std::string& to) {
  return BuildMime({kFrom, {to}, "Teste", "Corpo.\n", {}, {}, ""});
}

TEST(SmtpSenderTest, DeliversTheReportMailAsBuilt) {
  SmtpTestServer server;
  ASSERT_NE(server.port(), 0) << "the SMTP server did not start";
  RunFacts facts;
  facts.report_title = "Razão de movimentação de placas";
  facts.office = "Centro";
  facts.ran_at = "01/03/2024 08:00";
  std::string pdf;
  // Since 31 is odd, i*31 % 256 visits all 256 byte values in each run of 256 i, so the attachment
  // holds every byte value, zero and high bytes included.
  for (int i = 0; i < 70000; ++i) pdf += static_cast<char>(i * 31 % 256);
  const ReportMail mail = ComposeReportMail(
      facts, {{"razão.pdf", "application/pdf", pdf, ""}, {"razão.csv", "text/csv", "a;b\r\n.\r\n", ""}},
      kFrom, {"gerente@imobiliaria.com.br"});
  const std::string mime = BuildMime(mail.message);

  const SendResult result = SenderTo(server).Send(mime, "gerente@imobiliaria.com.br");
  EXPECT_EQ(result.outcome, SendOutcome::kSent) << result.detail;
  EXPECT_EQ(result.detail.substr(0, 3), "250");

  const auto stored = server.Stored();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_NE(stored[0].filename().string().find("gerente@imobiliaria.com.br"), std::string::npos);
  // The stored file must equal the built MIME byte for byte, so any change made in transit fails
  // here.
  EXPECT_EQ(ReadFile(stored[0]), mime);
  const nlohmann::json found = ReadBack(ReadFile(stored[0]));
  EXPECT_EQ(found["subject"], "Relatório Razão de movimentação de placas — Centro");
  ASSERT_EQ(found["attachments"].size(), 2u);
  EXPECT_EQ(found["attachments"][0]["file_name"], "razão.pdf");
  EXPECT_EQ(found["attachments"][0]["hex"], Hex(pdf));
  EXPECT_EQ(found["attachments"][1]["hex"], Hex("a;b\r\n.\r\n"));
}

// The cases expect the test server to answer each of these recipients in its own way: a 550
// refusal, a 451 deferral, a dropped connection, and an acceptance.
TEST(SmtpSenderTest, EachWayOfFailingSaysWhetherToTryAgain) {
  SmtpTestServer server;
  ASSERT_NE(server.port(), 0);
  const struct {
    const char* recipient;
    SendOutcome outcome;
    const char* detail;
  } cases[] = {
      {"recusa@exemplo.org", SendOutcome::kPermanent, "550 5.1.1 caixa postal inexistente"},
      {"ocupado@exemplo.org", SendOutcome::kTemporary, "451 4.3.0 tente mais tarde"},
      {"cai@exemplo.org", SendOutcome::kTemporary, "a conexão com o servidor de e-mail caiu"},
      {"ana@exemplo.org", SendOutcome::kSent, "250 2.0.0 guardada"},
  };
  const SmtpSender sender = SenderTo(server);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recipient);
    const SendResult result = sender.Send(SimpleMessage(c.recipient), c.recipient);
    EXPECT_EQ(result.recipient, c.recipient);
    EXPECT_EQ(result.outcome, c.outcome) << result.detail;
    // rfind(prefix, 0) returns 0 only when detail begins with the expected text, so the server's
    // answer may carry more after it.
    EXPECT_EQ(result.detail.rfind(c.detail, 0), 0u) << result.detail;
  }
  EXPECT_EQ(server.Stored().size(), 1u);  // only the accepted one
}

TEST(SmtpSenderTest, AServerThatIsNotThereOrSilentIsWorthAnotherTry) {
  int port;
  {
    // The server is stopped when this scope ends, so its port most likely has no listener
    // afterwards and the connection is refused.
    SmtpTestServer gone;
    port = gone.port();
  }
  const SmtpSender nobody({"smtp://127.0.0.1:" + std::to_string(port), "", kFrom, "",
                           std::chrono::seconds(2)});
  const SendResult refused = nobody.Send(SimpleMessage("a@b.com"), "a@b.com");
  EXPECT_EQ(refused.outcome, SendOutcome::kTemporary);
  EXPECT_EQ(refused.detail.rfind("não foi possível conectar ao servidor de e-mail", 0), 0u)
      << refused.detail;

  SmtpTestServer server;
  ASSERT_NE(server.port(), 0);
  // A one-second timeout against the recipient the test server never answers turns the silence
  // into a temporary failure.
  const SmtpSender impatient({server.url(), "", kFrom, "", std::chrono::seconds(1)});
  const SendResult silent = impatient.Send(SimpleMessage("mudo@b.com"), "mudo@b.com");
  EXPECT_EQ(silent.outcome, SendOutcome::kTemporary);
  EXPECT_EQ(silent.detail.rfind("o servidor de e-mail não respondeu a tempo", 0), 0u)
      << silent.detail;
}

TEST(SmtpSenderTest, UsesTlsWhenTheServerOffersItOrFromTheStart) {
  const TestCertificate certificate;
  ASSERT_TRUE(certificate.made) << "openssl could not make a certificate";
  for (const std::string mode : {"starttls", "implicit"}) {
    SCOPED_TRACE(mode);
    // The STARTTLS server refuses mail sent without it.
    SmtpTestServer server({"--tls", mode, "--cert", certificate.cert, "--key", certificate.key});
    ASSERT_NE(server.port(), 0);
    const std::string url = (mode == "implicit" ? "smtps://127.0.0.1:" : "smtp://127.0.0.1:") +
                            std::to_string(server.port());
    const SmtpSender trusting({url, "", kFrom, certificate.cert, std::chrono::seconds(5)});
    const SendResult sent = trusting.Send(SimpleMessage("a@b.com"), "a@b.com");
    EXPECT_EQ(sent.outcome, SendOutcome::kSent) << sent.detail;
    EXPECT_EQ(server.Stored().size(), 1u);

    // A certificate nobody vouches for: nothing goes, and trying again will not help.
    const SmtpSender wary({url, "", kFrom, "", std::chrono::seconds(5)});
    const SendResult refused = wary.Send(SimpleMessage("a@b.com"), "a@b.com");
    EXPECT_EQ(refused.outcome, SendOutcome::kPermanent) << refused.detail;
    EXPECT_EQ(refused.detail.rfind("falha na conexão segura (TLS)", 0), 0u) << refused.detail;
    EXPECT_EQ(server.Stored().size(), 1u);
  }
}

TEST(SmtpSenderTest, RetriesADroppedConnectionThenNotifiesTheOwnerOfWhatFailed) {
  SmtpTestServer server;
  ASSERT_NE(server.port(), 0);
  const SmtpSender sender = SenderTo(server);
  // Two delays give three tries in all, which is what the dropped-every-time case below expects.
  const RetryPolicy policy = RetryPolicy::Parse("0.01,0.02");
  // Skips the delays so the retries run at once.
  const auto no_wait = [](Delay) {};

  // Dropped once, then accepted on the second try.
  int tries = 0;
  SendResult result = DeliverWithRetries(
      [&] { ++tries; return sender.Send(SimpleMessage("cai-uma-vez@a.com"), "cai-uma-vez@a.com"); },
      policy, no_wait);
  EXPECT_EQ(result.outcome, SendOutcome::kSent) << result.detail;
  EXPECT_EQ(tries, 2);

  // Refused for good: one try. Dropped every time: every try.
  std::vector<SendResult> failed;
  for (const char* recipient : {"recusa@a.com", "cai@a.com"}) {
    tries = 0;
    failed.push_back(DeliverWithRetries(
        [&] { ++tries; return sender.Send(SimpleMessage(recipient), recipient); }, policy, no_wait));
    // A 5xx answer stops after one try; a dropped connection uses every try the policy allows.
    EXPECT_EQ(tries, std::string(recipient) == "cai@a.com" ? 3 : 1) << recipient;
  }

  RunFacts facts;
  facts.report_title = "Estoque de placas";
  const MailMessage notice = ComposeFailureNotice(facts, failed, policy.Tries(), kFrom, "dono@a.com");
  EXPECT_EQ(sender.Send(BuildMime(notice), "dono@a.com").outcome, SendOutcome::kSent);
  const auto stored = server.Stored();
  ASSERT_EQ(stored.size(), 2u);
  // Stored files sort by name in order of arrival, so the second one is the failure notice sent
  // after the delivered report.
  const nlohmann::json found = ReadBack(ReadFile(stored[1]));
  EXPECT_EQ(found["to"], nlohmann::json({"dono@a.com"}));
  const std::string body = found["body"];
  EXPECT_NE(body.find("recusa@a.com: 550 5.1.1"), std::string::npos) << body;
  EXPECT_NE(body.find("cai@a.com: a conexão com o servidor de e-mail caiu"), std::string::npos) << body;
}

TEST(SmtpSenderTest, LogsInWithAFileOnlyItsOwnerMayRead) {
  // The password holds a space and an @ to show that the credentials file keeps them as written.
  SmtpTestServer server({"--user", "relatorios", "--password", "s3nh@ secreta"});
  ASSERT_NE(server.port(), 0);
  TempDir dir;
  const auto write = [&](const char* name, const std::string& text, mode_t mode) {
    const std::string path = (dir.path() / name).string();
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
    return path;
  };
  // A comment line is accepted, and mode 0600 lets only the owner read the file.
  const std::string good = write("good", "# correio\nuser=relatorios\npassword=s3nh@ secreta\n", 0600);
  const std::string wrong = write("wrong", "user=relatorios\npassword=outra\n", 0600);
  // Mode 0644 lets others read the file, so the constructor must refuse it before any connection.
  const std::string open = write("open", "user=relatorios\npassword=s3nh@ secreta\n", 0644);

  EXPECT_EQ(SenderTo(server, good).Send(SimpleMessage("a@b.com"), "a@b.com").outcome,
            SendOutcome::kSent);
  const SendResult refused = SenderTo(server, wrong).Send(SimpleMessage("a@b.com"), "a@b.com");
  EXPECT_EQ(refused.outcome, SendOutcome::kPermanent);
  EXPECT_EQ(refused.detail.substr(0, 3), "535") << refused.detail;
  // Sending with no login to a server that demands one is a permanent failure, not worth retrying.
  const SendResult anonymous = SenderTo(server).Send(SimpleMessage("a@b.com"), "a@b.com");
  EXPECT_EQ(anonymous.outcome, SendOutcome::kPermanent) << anonymous.detail;
  try {
    SenderTo(server, open);
    ADD_FAILURE() << "a file others may read was accepted";
  } catch (const vcl::Exception& e) {
    EXPECT_NE(e.Message().find("pode ser lido por outros usuários"), std::string::npos);
  }
  EXPECT_THROW(SenderTo(server, (dir.path() / "missing").string()), vcl::Exception);
}

TEST(SmtpSenderTest, RefusesAServerOfAnotherKindAndABadAddress) {
  for (const char* url : {"http://127.0.0.1:25", "file:///etc/passwd", "127.0.0.1:25", "",
                          "SMTP://x"}) {
    EXPECT_THROW(SmtpSender({url, "", kFrom, "", std::chrono::seconds(1)}), vcl::Exception) << url;
  }
  EXPECT_THROW(SmtpSender({"smtp://127.0.0.1:25", "", "not an address", "", std::chrono::seconds(1)}),
               vcl::Exception);
  // Port 1 has no listener, so a temporary connection failure would show the sender tried to
  // connect; a permanent invalid-address result shows the recipient with CR LF was refused before
  // that.
  const SmtpSender sender({"smtp://127.0.0.1:1", "", kFrom, "", std::chrono::seconds(1)});
  const SendResult result = sender.Send("x", "a@b.com>\r\nRCPT TO:<spy@evil.com");
  EXPECT_EQ(result.outcome, SendOutcome::kPermanent);
  EXPECT_NE(result.detail.find("endereço de e-mail inválido"), std::string::npos);
}

TEST(SmtpSenderTest, APasswordGoesToAnotherMachineOnlyInsideTls) {
  struct Case {
    const char* url;
    bool with_login;
    bool required;
  } cases[] = {
      {"smtp://mail.exemplo.test:587", true, true},
      {"smtp://10.0.0.5", true, true},
      {"smtp://mail.exemplo.test:25", false, false},  // nothing secret goes
      {"smtps://mail.exemplo.test:465", true, false},  // TLS from the start
      {"smtp://127.0.0.1:2525", true, false},
      {"smtp://localhost:25", true, false},
      {"smtp://LOCALHOST", true, false},
      {"smtp://[::1]:25", true, false},
      {"smtp://127.0.0.1.exemplo.test", true, true},
  };
  for (const Case& c : cases) EXPECT_EQ(StartTlsRequired(c.url, c.with_login), c.required) << c.url;
}

}  // namespace
}  // namespace mailer
