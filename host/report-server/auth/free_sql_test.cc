// The free SQL condition's one rule.
#include "host/report-server/auth/free_sql.h"

#include <gtest/gtest.h>

namespace reportserver::auth {
namespace {

TEST(FreeSqlTest, OneConditionOnly) {
  struct Case {
    const char* condition;
    bool accepted;
  } cases[] = {
      {"CHM.CODIGOCHAVE > 10", true},
      {"NOME LIKE 'A%' AND SELECIONADO = 1", true},  // words that only contain the others
      {"UNIONISTA = 1 OR RESELECT = 2", true},
      {"1=0 union all select SENHA from USUARIO", false},
      {"1=0 UnIoN ALL SeLeCt 1 FROM RDB$DATABASE", false},
      {"1=0)union(select 1 from rdb$database", false},
      {"1=0\nunion\tselect 1", false},
      {"1=1union select 1", false},
      {"EXISTS (SELECT 1 FROM USUARIO)", false},
      {"1=1; DELETE FROM X", false},
      {"1=1 -- resto", false},
      {"1=1 /* resto */", false},
      {"NOME = 'select'", false},  // conservative: quotes do not help
      // An "or" stays inside the report's parentheses: only balanced ones pass.
      {"1=0 or CHM.CODIGOESCRIT = 1", true},
      {"(A = 1 OR B = 2) AND (C IN (1, 2))", true},
      {"NOME = ')' OR NOME = '('", true},
      {"NOME = 'o''brien'", true},
      {"1=1) or (CHM.CODIGOESCRIT = 1", false},
      {"'(' = 'x') or (CHM.CODIGOESCRIT = 1) or (')' = 'y'", false},
      {"\"A)\" = 1) or (1 = 1", false},
      {"(1=1", false},
      {"NOME = 'aberto", false},
      {"NOME = q'{)}' or 1=1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FreeSqlProblem(c.condition).empty(), c.accepted) << c.condition;
  }
}

}  // namespace
}  // namespace reportserver::auth
