// The users and audit commands' output and input.
#include "host/report-server/service/admin_commands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "host/report-server/store/audit.h"
#include "host/report-server/store/temp_store.h"

namespace reportserver {
namespace {

TEST(AdminCommandsTest, PasswordIsOneLineOfStandardInput) {
  // The \r before \n is stripped and only the first line is read; "resto" stays in the stream.
  std::istringstream crlf("senha-com-cr-1\r\nresto\n");
  EXPECT_EQ(ReadNewPassword(crlf, false), "senha-com-cr-1");
  // "" yields no line at all and "\n" yields an empty one; both must be refused.
  for (const char* text : {"", "\n"}) {
    std::istringstream empty(text);
    EXPECT_THROW(ReadNewPassword(empty, false), CommandError) << text;
  }
}

TEST(AdminCommandsTest, AccountsAreListedAndRefusedWithTheirReason) {
  store::TempStore store;
  auto password = [] { return std::string("senha-boa-123"); };
  // Offices given as "2, 3" are listed as "2,3", and the disabled account still appears, marked
  // desativado.
  AddUser(*store, "ana", "gerente", "2, 3", password);
  AddUser(*store, "bia", "atendente", "*", password);
  DisableUser(*store, "bia");
  std::ostringstream listing;
  ListUsers(*store, listing);
  EXPECT_EQ(listing.str(), "ana\tgerente\t2,3\tativo\nbia\tatendente\t*\tdesativado\n");
  struct Case {
    const char* name;
    const char* role;
    const char* offices;
    const char* password;
    const char* message;
  } cases[] = {
      {"carla", "chefe", "*", "senha-boa-123", "papel"},
      {"ana", "gerente", "*", "senha-boa-123", "já existe"},
      {"com espaço", "gerente", "*", "senha-boa-123", "nome"},
      {"carla", "gerente", "2;3", "senha-boa-123", "escritórios"},
      {"carla", "gerente", "*", "curta", "10 caracteres"},
  };
  for (const Case& c : cases) {
    try {
      AddUser(*store, c.name, c.role, c.offices, [&] { return std::string(c.password); });
      ADD_FAILURE() << c.name << " added";
    } catch (const CommandError& e) {
      EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;
    }
  }
  // Both commands refuse an account that was never added.
  EXPECT_THROW(ChangePassword(*store, "zoe", password), CommandError);
  EXPECT_THROW(DisableUser(*store, "zoe"), CommandError);
}

TEST(AdminCommandsTest, AuditIsCsvWithItsCellsQuotedWhereNeeded) {
  store::TempStore store;
  store::AuditTrail(*store).Append({1000, "ana", "10.0.0.1", "run", "Sign;Stock", "falhou: \"x\"\nfim"});
  // Texts people chose never reach a spreadsheet as formulas.
  store::AuditTrail(*store).Append(
      {2000, "=HYPERLINK(\"http://x\")", "::1", "sign-in-failed", "+5511", "@SUM(1)"});
  std::ostringstream csv;
  PrintAudit(*store, "", csv);
  const std::string text = csv.str();
  EXPECT_EQ(text.substr(0, text.find('\n')), "at;user;address;action;target;outcome");
  // A cell holding ';', '"' or a newline is wrapped in double quotes, with inner quotes doubled.
  EXPECT_NE(text.find(";ana;10.0.0.1;run;\"Sign;Stock\";\"falhou: \"\"x\"\"\nfim\"\n"), std::string::npos)
      << text;
  // Cells starting with =, + or @ get a leading ', quoted or not.
  EXPECT_NE(text.find(";\"'=HYPERLINK(\"\"http://x\"\")\";::1;sign-in-failed;'+5511;'@SUM(1)\n"),
            std::string::npos)
      << text;
  std::ostringstream none;
  // --since accepts DD/MM/AAAA only, so the ISO form is refused.
  EXPECT_THROW(PrintAudit(*store, "1970-01-01", none), CommandError);
}

}  // namespace
}  // namespace reportserver
