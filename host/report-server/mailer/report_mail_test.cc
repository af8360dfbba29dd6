/*
 * Checks the mail of a run against its Portuguese texts: the subject and body fields, which
 * documents are attached or linked under a given limit, the text for a run that printed nothing,
 * the failure notice, and how SizeText writes byte counts. Facts gives a fixed run, Doc makes
 * `size` bytes of 'x' with a link under one base URL, and Has tests for a substring.
 */
#include "host/report-server/mailer/report_mail.h"

#include <gtest/gtest.h>

namespace mailer {
namespace {

RunFacts Facts() {
  RunFacts facts;
  facts.report_title = "Estoque de placas";
  facts.office = "Centro";
  facts.period = "01/02/2024 a 29/02/2024";
  facts.ran_at = "01/03/2024 08:00";
  // 1234567 rows must appear with dots between thousands, as "1.234.567".
  facts.rows = 1234567;
  facts.pages = 12;
  return facts;
}

Document Doc(const std::string& name, size_t size) {
  return {name, "application/octet-stream", std::string(size, 'x'),
          "https://portal.exemplo/runs/7/" + name};
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(ReportMailTest, SubjectAndBodyNameTheRun) {
  const ReportMail mail = ComposeReportMail(Facts(), {Doc("estoque.pdf", 10)}, "r@a.com", {"g@a.com"});
  EXPECT_EQ(mail.message.subject, "Relatório Estoque de placas — Centro — 01/02/2024 a 29/02/2024");
  for (const char* part : {"\"Estoque de placas\"", "Escritório: Centro",
                           "Período: 01/02/2024 a 29/02/2024", "Executado em: 01/03/2024 08:00",
                           "Linhas: 1.234.567", "Páginas: 12", "- estoque.pdf"}) {
    EXPECT_TRUE(Has(mail.message.body, part)) << part << "\n" << mail.message.body;
  }
  ASSERT_EQ(mail.message.attachments.size(), 1u);
  EXPECT_EQ(mail.message.attachments[0].bytes, std::string(10, 'x'));
  EXPECT_TRUE(mail.linked.empty());
}

TEST(ReportMailTest, DocumentsPastTheLimitAfterEncodingGoAsLinks) {
  // 57 bytes encode to 78: a limit of 156 holds exactly two of them.
  const std::vector<Document> documents = {Doc("a.pdf", 57), Doc("b.xlsx", 58), Doc("c.csv", 57),
                                           Doc("d.txt", 1)};
  // Limit 156: a.pdf takes 78 (total 78); b.xlsx, 58 bytes, takes 84, and 162 passes the limit, so
  // it is linked; c.csv brings the total to exactly 156, which still fits; d.txt's 6 would make
  // 162, so it is linked.
  const ReportMail mail = ComposeReportMail(Facts(), documents, "r@a.com", {"g@a.com"}, 156);
  ASSERT_EQ(mail.message.attachments.size(), 2u);
  EXPECT_EQ(mail.message.attachments[0].file_name, "a.pdf");
  EXPECT_EQ(mail.message.attachments[1].file_name, "c.csv");
  EXPECT_EQ(mail.linked, (std::vector<std::string>{"b.xlsx", "d.txt"}));
  const std::string& body = mail.message.body;
  EXPECT_TRUE(Has(body, "O documento b.xlsx (84 bytes codificado para e-mail) passa do limite "
                        "de anexos desta mensagem (156 bytes)"))
      << body;
  EXPECT_TRUE(Has(body, "https://portal.exemplo/runs/7/b.xlsx"));
  EXPECT_TRUE(Has(body, "https://portal.exemplo/runs/7/d.txt"));
  EXPECT_FALSE(Has(body, "https://portal.exemplo/runs/7/a.pdf"));

  // The default limit is 10 MiB after encoding.
  const size_t fits = 10 * 1024 * 1024 / 78 * 57;
  EXPECT_EQ(ComposeReportMail(Facts(), {Doc("big.pdf", fits)}, "r@a.com", {"g@a.com"})
                .message.attachments.size(), 1u);
  const ReportMail big =
      ComposeReportMail(Facts(), {Doc("big.pdf", 10 * 1024 * 1024)}, "r@a.com", {"g@a.com"});
  EXPECT_TRUE(big.message.attachments.empty());
  EXPECT_TRUE(Has(big.message.body, "(13,7 MiB codificado para e-mail)")) << big.message.body;
  EXPECT_TRUE(Has(big.message.body, "(10 MiB)"));
}

TEST(ReportMailTest, ALinkWithoutPublicAddressPointsToThePortal) {
  Document document = Doc("a.pdf", 100);
  document.url.clear();
  // 100 bytes encoded are well past a limit of 10, so the document becomes a link, and with no URL
  // the body must point to the run instead.
  const ReportMail mail = ComposeReportMail(Facts(), {document}, "r@a.com", {"g@a.com"}, 10);
  EXPECT_TRUE(Has(mail.message.body, "na execução deste agendamento")) << mail.message.body;
}

TEST(ReportMailTest, ARunThatPrintedNothingSaysSoWithoutDocuments) {
  RunFacts facts = Facts();
  facts.printed_nothing = true;
  facts.rows = 0;
  // A document is offered, yet none may be attached.
  const ReportMail mail = ComposeReportMail(facts, {Doc("a.pdf", 100)}, "r@a.com", {"g@a.com"});
  EXPECT_TRUE(mail.message.attachments.empty());
  EXPECT_TRUE(Has(mail.message.subject, "(nenhuma linha impressa)"));
  EXPECT_TRUE(Has(mail.message.body, "não imprimiu nenhuma linha")) << mail.message.body;
  EXPECT_TRUE(Has(mail.message.body, "Linhas: 0"));
}

TEST(ReportMailTest, TheFailureNoticeGivesEachRecipientAndTheServersAnswer) {
  const std::vector<SendResult> failed = {
      {"x@a.com", SendOutcome::kPermanent, "550 5.1.1 caixa postal inexistente"},
      {"y@a.com", SendOutcome::kTemporary, "falha ao falar com o servidor de e-mail: timeout"}};
  const MailMessage notice = ComposeFailureNotice(Facts(), failed, 3, "r@a.com", "dono@a.com");
  EXPECT_EQ(notice.to, (std::vector<std::string>{"dono@a.com"}));
  EXPECT_EQ(notice.subject, "Falha na entrega do relatório Estoque de placas");
  for (const char* part : {"a 2 destinatários depois de 3 tentativas",
                           "- x@a.com: 550 5.1.1 caixa postal inexistente",
                           "- y@a.com: falha ao falar", "Reenviar", "vermelho"}) {
    EXPECT_TRUE(Has(notice.body, part)) << part << "\n" << notice.body;
  }
}

TEST(ReportMailTest, SizesReadAsAPersonWritesThem) {
  const struct {
    size_t bytes;
    const char* text;
  } cases[] = {{0, "0 bytes"},          {1023, "1023 bytes"},        {1024, "1 KiB"},
               {1025, "2 KiB"},         {10 * 1048576, "10 MiB"}, {13 * 1048576 + 524288, "13,5 MiB"},
               {1048576 - 1, "1024 KiB"}};
  for (const auto& c : cases) EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace mailer
