/*
 * Turns audit codes into the Portuguese words of the audit page, with unknown codes returned
 * unchanged. OutcomeText looks up only the part before the first ": ", and keeps the rest as the
 * reason.
 */
#include "host/report-server/auth/audit_words.h"

#include <map>

namespace reportserver::auth {

std::string ActionText(const std::string& action) {
  static const std::map<std::string, std::string> words = {
      {"sign-in", "Entrada"},           {"sign-in-failed", "Entrada recusada"},
      {"sign-out", "Saída"},            {"run", "Emissão"},
      {"run-end", "Fim da emissão"},    {"cancel", "Cancelamento"},
      {"download", "Download"},         {"user", "Conta"},
      {"key", "Chave de API"},          {"schedule", "Agendamento"},
      {"delivery", "Envio por e-mail"},
  };
  auto word = words.find(action);
  return word != words.end() ? word->second : action;
}

std::string OutcomeText(const std::string& outcome) {
  static const std::map<std::string, std::string> words = {
      {"done", "concluída"},   {"failed", "falhou"},          {"cancelled", "cancelada"},
      {"queued", "na fila"},   {"running", "em andamento"},
  };
  // A failed run's end carries its reason after the state: "failed: ...".
  const size_t colon = outcome.find(": ");
  auto word = words.find(outcome.substr(0, colon));
  if (word == words.end()) return outcome;
  // For "failed: sem dados", the lookup uses "failed" and returns "falhou: sem dados".
  return colon == std::string::npos ? word->second : word->second + outcome.substr(colon);
}

}  // namespace reportserver::auth
