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
  return "";
}

}  // namespace reportserver::auth
