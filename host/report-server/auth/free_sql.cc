#include "host/report-server/auth/free_sql.h"

#include <cctype>

namespace reportserver::auth {

namespace {

bool WordCharacter(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '$' || u >= 0x80;
}

// A digit before the word does not join it: the engine reads "1union" as a
// number and then the word.
bool JoinsBefore(char c) { return WordCharacter(c) && !std::isdigit(static_cast<unsigned char>(c)); }

bool HasWord(const std::string& text, const std::string& word) {
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    if (i > 0 && JoinsBefore(text[i - 1])) continue;
    bool same = true;
    for (size_t j = 0; same && j < word.size(); ++j) {
      same = std::tolower(static_cast<unsigned char>(text[i + j])) == word[j];
    }
    if (!same) continue;
    const size_t end = i + word.size();
    if (end == text.size() || !WordCharacter(text[end])) return true;
  }
  return false;
}

// Why the parentheses the report puts around the condition would not enclose
// all of it, or "" when they would: outside quoted texts and names its own
// parentheses close in order and all close, and every quote ends. The
// engine's other quoting, q'{...}', is refused rather than read.
std::string EnclosingProblem(const std::string& condition) {
  int depth = 0;
  char quote = 0;
  for (size_t i = 0; i < condition.size(); ++i) {
    const char c = condition[i];
    if (quote != 0) {
      if (c == quote) quote = 0;  // a doubled quote ends and starts again
      continue;
    }
    if (c == '\'' && i > 0 && std::tolower(static_cast<unsigned char>(condition[i - 1])) == 'q' &&
        (i == 1 || !WordCharacter(condition[i - 2]))) {
      return "condição SQL recusada: textos q'...' não são permitidos";
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth < 0) {
      return "condição SQL recusada: ')' sem o '(' correspondente";
    }
  }
  if (quote != 0) return std::string("condição SQL recusada: falta fechar ") + quote;
  if (depth != 0) return "condição SQL recusada: falta fechar ')'";
  return "";
}

}  // namespace

std::string FreeSqlProblem(const std::string& condition) {
  if (condition.find(';') != std::string::npos) return "condição SQL recusada: ';' não é permitido";
  if (condition.find("--") != std::string::npos || condition.find("/*") != std::string::npos) {
    return "condição SQL recusada: comentários não são permitidos";
  }
  for (const char* word : {"union", "select"}) {
    if (HasWord(condition, word)) {
      return std::string("condição SQL recusada: a palavra ") + word + " não é permitida";
    }
  }
  return EnclosingProblem(condition);
}

}  // namespace reportserver::auth
