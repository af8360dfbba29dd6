// The one rule for a free SQL condition (the key receipt's pFiltro) when
// --allow-free-sql lets it in: a single condition over the report's own
// columns. Anything that could end the statement, hide text from a reader
// or reach other tables is refused: ';', comments ("--", "/*"), and the
// words UNION and SELECT in any case. Conservative on purpose: the same
// letters inside a quoted text are refused too. The report encloses the
// condition in parentheses, so it can only narrow what the report selects;
// parentheses that would close that enclosure early, or a quote left open,
// are refused.
#pragma once

#include <string>

namespace reportserver::auth {

// Why the condition is refused (in Portuguese), or "" when it is accepted.
std::string FreeSqlProblem(const std::string& condition);

}  // namespace reportserver::auth
