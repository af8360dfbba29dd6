/*
 * Tests the office gate around report forms. OfficeRefusal refuses callers whose edits or final
 * form office fall outside their offices, and PresetOffice puts the caller's first office ahead of
 * the edits. FormOffice reads the office as the report does, and LimitOfficeChoices narrows the
 * office control to the caller's offices. Every form comes from FormWithOffice, so the office
 * control is always at index 0 and a date control at index 1.
 */
#include "host/report-server/forms/office_scope.h"

#include <gtest/gtest.h>

namespace reportserver {
namespace {

using nlohmann::json;

// A form as Catalogue::Form answers it, its office control holding `office`.
json FormWithOffice(const std::string& office) {
  // `office` goes into both text and value, so FormOffice and LimitOfficeChoices see the same
  // code.
  return {{"controls",
           {{{"name", "pCodigoEscrit"}, {"caption", "Escritório"}, {"text", office}, {"value", office},
             {"enabled", true}, {"choices", json::array()}, {"lookup", "escritorios"}},
            {{"name", "pDataBase"}, {"caption", "Data"}, {"text", ""}, {"value", ""}, {"enabled", true},
             {"choices", json::array()}, {"lookup", nullptr}}}}};
}

TEST(OfficeRefusal, OnlyTheCallersOfficesPass) {
  const store::Offices two_and_three = {"2", "3"};
  struct Case {
    store::Offices offices;
    std::vector<hosting::Edit> edits;
    std::string form_office;
    bool allowed;
  };
  // Together the cases show several rules. The control name is matched without regard to letter
  // case. A value is judged by the number it stands for: "03" passes as 3, while " 2", "2x" and an
  // overflowing code fail. An empty scope refuses even a matching code. {"*"} admits anything,
  // even no edits at all.
  const Case cases[] = {
      {two_and_three, {{"pCodigoEscrit", "2"}}, "2", true},
      {two_and_three, {{"pcodigoescrit", "3"}}, "3", true},
      {two_and_three, {{"pCodigoEscrit", "03"}}, "03", true},  // the report reads 3
      {two_and_three, {}, "1", false},                           // left at the default
      {two_and_three, {{"pCodigoEscrit", "1"}}, "1", false},
      {two_and_three, {{"PCODIGOESCRIT", "1"}}, "1", false},
      {two_and_three, {{"pCodigoEscrit", "0"}}, "0", false},     // "all" where a report has it
      {two_and_three, {{"pCodigoEscrit", ""}}, "", false},
      {two_and_three, {{"pCodigoEscrit", " 2"}}, " 2", false},   // office 0 to the report
      {two_and_three, {{"pCodigoEscrit", "2x"}}, "2x", false},
      {two_and_three, {{"pCodigoEscrit", "99999999999"}}, "99999999999", false},
      // Another office on the way is refused even when the form ends on one of the caller's.
      {two_and_three, {{"pCodigoEscrit", "1"}, {"pCodigoEscrit", "2"}}, "2", false},
      {{}, {{"pCodigoEscrit", "2"}}, "2", false},
      {{"*"}, {{"pCodigoEscrit", "0"}}, "0", true},
      {{"*"}, {}, "7", true},
  };
  for (const Case& c : cases) {
    // Only the last edit labels a case, so the first case and the two-edit case share the label
    // "pCodigoEscrit=2 form 2".
    const std::string edits = c.edits.empty() ? "" : c.edits.back().first + "=" + c.edits.back().second;
    SCOPED_TRACE(edits + " form " + c.form_office);
    const auto refusal = OfficeRefusal(c.offices, c.edits, FormWithOffice(c.form_office));
    // On a mismatch the refusal text, or empty when allowed, is printed beside the failure.
    EXPECT_EQ(!refusal.has_value(), c.allowed) << refusal.value_or("");
  }
}

TEST(OfficeRefusal, SaysWhichOfficesTheCallerHas) {
  const auto refusal = OfficeRefusal({"2", "3"}, {{"pCodigoEscrit", "1"}}, FormWithOffice("1"));
  ASSERT_TRUE(refusal.has_value());
  // The caller's offices appear in the scope's order, joined by ", ".
  EXPECT_EQ(*refusal, "sem acesso ao escritório '1': os seus escritórios são 2, 3");
}

TEST(OfficeRefusal, FormsWithoutTheOfficeControlAreOpen) {
  const json form = {{"controls", {{{"name", "pOrdenar"}, {"value", "1"}}}}};
  EXPECT_FALSE(OfficeRefusal({"2"}, {{"pOrdenar", "1"}}, form).has_value());
  // Without an office control, even an empty scope is not refused.
  EXPECT_FALSE(OfficeRefusal({}, {}, form).has_value());
  EXPECT_EQ(FormOffice(form), "");
}

TEST(PresetOffice, PutsTheFirstOfficeBeforeTheEdits) {
  const std::vector<hosting::Edit> dates = {{"pDataBase", "01/01/2024"}};
  // The preset uses the scope's first office as given, 3 before 2, not the lowest.
  EXPECT_EQ(PresetOffice({"3", "2"}, true, dates),
            (std::vector<hosting::Edit>{{"pCodigoEscrit", "3"}, {"pDataBase", "01/01/2024"}}));
  // An edit that starts with the office needs no preset; a later one does.
  const std::vector<hosting::Edit> office_first = {{"PCODIGOESCRIT", "2"}, {"pDataBase", "x"}};
  EXPECT_EQ(PresetOffice({"3", "2"}, true, office_first), office_first);
  const std::vector<hosting::Edit> office_later = {{"pDataBase", "x"}, {"pCodigoEscrit", "2"}};
  // Only the front is checked: an office edit after the first edit still gets the preset ahead of
  // everything.
  EXPECT_EQ(PresetOffice({"3"}, true, office_later).front(), (hosting::Edit{"pCodigoEscrit", "3"}));
  // Nothing for every office, no office, or a report without the control.
  EXPECT_EQ(PresetOffice({"*"}, true, dates), dates);
  EXPECT_EQ(PresetOffice({}, true, dates), dates);
  EXPECT_EQ(PresetOffice({"3"}, false, dates), dates);
}

TEST(FormOffice, IsTheOfficeAsTheReportReadsIt) {
  EXPECT_EQ(FormOffice(FormWithOffice("2")), "2");
  // "+02" reads as the number 2; text that is no number comes back unchanged.
  EXPECT_EQ(FormOffice(FormWithOffice("+02")), "2");
  EXPECT_EQ(FormOffice(FormWithOffice("abc")), "abc");
}

TEST(LimitOfficeChoices, OffersExactlyTheCallersOfficesByName) {
  json form = FormWithOffice("3");
  // Office 1 has a name but is outside the scope, so it is not offered.
  LimitOfficeChoices(form, {"2", "3"}, {{"2", "Centro"}, {"3", "Praia"}, {"1", "Sede"}});
  const json& office = form["controls"][0];
  EXPECT_EQ(office["choices"], json::parse(R"([{"value": "2", "text": "Centro"},
                                               {"value": "3", "text": "Praia"}])"));
  EXPECT_EQ(office["value"], "3");
  EXPECT_EQ(office["text"], "Praia");
  EXPECT_EQ(form["controls"][1]["choices"], json::array());  // other controls untouched

  json unnamed = FormWithOffice("4");
  LimitOfficeChoices(unnamed, {"4"}, {});
  // An office the names map lacks is offered with its code as the text.
  EXPECT_EQ(unnamed["controls"][0]["choices"], json::parse(R"([{"value": "4", "text": "4"}])"));

  json everyone = FormWithOffice("1");
  LimitOfficeChoices(everyone, {"*"}, {{"1", "Sede"}});
  // For {"*"} the form is left exactly as built.
  EXPECT_EQ(everyone, FormWithOffice("1"));
}

}  // namespace
}  // namespace reportserver
