/*
 * Builds the Portuguese subject and bodies of the portal's mails from a RunFacts: FactLines
 * supplies the shared block of run details, SizeText formats byte counts for the notes on
 * documents too large to attach, and every body ends with the same signature.
 */
#include "host/report-server/mailer/mail_texts.h"

#include <cstdio>

namespace mailer {

namespace {

constexpr char kSignature[] =
    "\n--\nMensagem enviada automaticamente pelo portal de relatórios. Não responda.\n";

// 1234567 as "1.234.567".
std::string Grouped(long long value) {
  // Works on the absolute value and inserts a dot every three digits from the right: 1234567 gets
  // dots at 4 then 1, giving 1.234.567.
  std::string digits = std::to_string(value < 0 ? -value : value);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ".");
  return value < 0 ? "-" + digits : digits;
}

std::string FactLines(const RunFacts& facts) {
  std::string out;
  // Empty strings and negative counts are left out, so a fact that is not known adds no line.
  if (!facts.office.empty()) out += "Escritório: " + facts.office + "\n";
  if (!facts.period.empty()) out += "Período: " + facts.period + "\n";
  if (!facts.ran_at.empty()) out += "Executado em: " + facts.ran_at + "\n";
  if (facts.rows >= 0) out += "Linhas: " + Grouped(facts.rows) + "\n";
  if (facts.pages >= 0) out += "Páginas: " + Grouped(facts.pages) + "\n";
  return out;
}

std::string Quoted(const std::string& title) { return "\"" + title + "\""; }

}  // namespace

std::string SizeText(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024, kMiB = 1024 * 1024;
  char text[48];
  if (bytes >= kMiB) {
    // Rounds to the nearest tenth of a MiB: 13107200 bytes gives (131072000 + 524288) / 1048576 =
    // 125 tenths, shown as 12,5 MiB with a comma; a whole number drops the decimal.
    const unsigned long long tenths = (bytes * 10 + kMiB / 2) / kMiB;
    if (tenths % 10 == 0) {
      std::snprintf(text, sizeof text, "%llu MiB", tenths / 10);
    } else {
      std::snprintf(text, sizeof text, "%llu,%llu MiB", tenths / 10, tenths % 10);
    }
  } else if (bytes >= kKiB) {
    // KiB rounds up, so 1025 bytes shows as 2 KiB and never as less than the real size.
    std::snprintf(text, sizeof text, "%llu KiB",
                  static_cast<unsigned long long>((bytes + kKiB - 1) / kKiB));
  } else {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  }
  return text;
}

std::string ReportSubject(const RunFacts& facts) {
  std::string subject = "Relatório " + facts.report_title;
  if (!facts.office.empty()) subject += " — " + facts.office;
  if (!facts.period.empty()) subject += " — " + facts.period;
  if (facts.printed_nothing) subject += " (nenhuma linha impressa)";
  return subject;
}

std::string ReportBody(const RunFacts& facts, const std::vector<std::string>& attached,
                       const std::vector<LinkedDocument>& linked, std::size_t attach_limit) {
  std::string body = "Segue o relatório " + Quoted(facts.report_title) + ".\n\n" + FactLines(facts);
  if (!attached.empty()) {
    body += "\nAnexos:\n";
    for (const std::string& name : attached) body += "- " + name + "\n";
  }
  // Each document too large to attach gets its own paragraph with its encoded size beside the
  // limit; with no url it points to the run in the portal instead of a link.
  for (const LinkedDocument& document : linked) {
    body += "\nO documento " + document.file_name + " (" + SizeText(document.encoded_size) +
            " codificado para e-mail) passa do limite de anexos desta mensagem (" +
            SizeText(attach_limit) + ") e por isso não foi anexado.\n";
    body += document.url.empty()
                ? "Baixe-o no portal de relatórios, na execução deste agendamento.\n"
                : "Baixe-o no portal de relatórios, depois de entrar:\n" + document.url + "\n";
  }
  return body + kSignature;
}

std::string EmptyReportBody(const RunFacts& facts) {
  return "O relatório " + Quoted(facts.report_title) +
         " foi executado e não imprimiu nenhuma linha com os parâmetros do agendamento; "
         "por isso esta mensagem vem sem documento.\n\n" +
         FactLines(facts) + kSignature;
}

std::string FailureNoticeSubject(const RunFacts& facts) {
  return "Falha na entrega do relatório " + facts.report_title;
}

std::string FailureNoticeBody(const RunFacts& facts, const std::vector<SendResult>& failed,
                              int tries) {
  // The count and the word for tries switch between singular and plural, so one failed recipient
  // after 3 tries reads as um destinatário and 3 tentativas.
  std::string body = "Não foi possível entregar o relatório " + Quoted(facts.report_title) +
                     " por e-mail a " +
                     (failed.size() == 1 ? std::string("um destinatário")
                                         : std::to_string(failed.size()) + " destinatários") +
                     " depois de " + std::to_string(tries) +
                     (tries == 1 ? " tentativa" : " tentativas") + ".\n\n" + FactLines(facts) +
                     "\nDestinatários e a última resposta do servidor de e-mail:\n";
  // Each recipient is listed with the detail of its SendResult.
  for (const SendResult& result : failed) body += "- " + result.recipient + ": " + result.detail + "\n";
  body +=
      "\nO agendamento aparece em vermelho no portal. Corrija o endereço ou aguarde o servidor "
      "de e-mail voltar e use \"Reenviar\" na execução para enviar de novo.\n";
  return body + kSignature;
}

}  // namespace mailer
