/*
 * Exercises the parameter store as plug-ins and the host use it: name lookup without regard to
 * case, the 128-character limit, GetValues preferring a printed value over the form's, the order
 * and spelling kept for printed values, the guessed next slot in SetValues, stamps, and choice
 * versus free-text controls. The last two tests check the report registry and the base object's
 * reading of parameters. Each test builds its own store, so only the process-wide stamp counter is
 * shared between them.
 */
#include "host/printworks/param.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/printworks/base_dll.h"
#include "host/printworks/report.h"
#include "host/vcl/exceptions.h"

namespace printworks {
namespace {

TEST(TnpqPowerParam, NamesMatchWithoutRegardToCase) {
  TnpqPowerParam params;
  TnpqParamItem& item = params.AddItem("pOrdenar", "Ordem", "1");
  EXPECT_EQ(params.FindItem("PORDENAR"), &item);
  EXPECT_EQ(params.EdFindFieldControl("pordenar"), &item.Control());
  EXPECT_EQ(params.EdFindFieldControl(&item), &item.Control());
  EXPECT_EQ(params.EdFindFieldControl("pOutro"), nullptr);
  EXPECT_EQ(params.EdFindFieldControl(static_cast<const TnpqParamItem*>(nullptr)), nullptr);
  EXPECT_EQ(params.GetValues("PoRdEnAr"), "1");
  // Adding the name again in another case throws, since form items are indexed without regard to
  // case.
  EXPECT_THROW(params.AddItem("PORDENAR", "", ""), vcl::Exception);
}

TEST(TnpqPowerParam, NamesHoldUpTo128Characters) {
  TnpqPowerParam params;
  const std::string longest(128, 'p');
  params.AddItem(longest, "", "a");
  params.SetValues(longest, "b");
  EXPECT_EQ(params.GetValues(longest), "b");
  // AddItem and SetValues send the name through the same length check, so 128 characters pass and
  // 129 fail in both; SetValues reaches the check because no guessed slot matches the new name.
  const std::string too_long(129, 'p');
  EXPECT_THROW(params.AddItem(too_long, "", ""), vcl::Exception);
  EXPECT_THROW(params.SetValues(too_long, "x"), vcl::Exception);
}

TEST(TnpqPowerParam, GetValuesPrefersTheValueLastSet) {
  TnpqPowerParam params;
  params.AddItem("pCodigo", "", "10");
  EXPECT_EQ(params.GetValues("pCodigo"), "10");  // the form's value
  params.SetValues("PCODIGO", "20");
  EXPECT_EQ(params.GetValues("pcodigo"), "20");  // set over the form's value
  // The empty text is still a printed value, so GetValues gives "" instead of falling back to the
  // form's "10".
  params.SetValues("pCodigo", "");
  EXPECT_EQ(params.GetValues("pCodigo"), "");    // the empty text clears it
  EXPECT_EQ(params.GetValues("pNinguem"), "");
  params.SetValues("pTotal", "5");
  EXPECT_EQ(params.GetValues("PTOTAL"), "5");
}

// Layouts read printed values by the same string on every band: what was
// found once must follow later changes, and a string reused for another name
// must find that name.
TEST(TnpqPowerParam, ValueViewFollowsChangesWhateverStringAsks) {
  TnpqPowerParam params;
  params.AddItem("pA", "", "form");
  const std::string name = "pA";
  // Nothing is printed yet, so this falls through to the form item; only printed values are
  // remembered as recent lookups.
  EXPECT_EQ(params.ValueView(name), "form");
  params.SetValues("PA", "printed");  // a printed value hides the form's from now on
  EXPECT_EQ(params.ValueView(name), "printed");
  params.SetValues("pB", "b");
  // The first set goes through the index and links pB to pA; the second finds pA's old link
  // pointing at pB, misses and relinks pA to itself; the third is found by the guess.
  for (int i = 0; i < 3; ++i) params.SetValues("pA", "again " + std::to_string(i));
  EXPECT_EQ(params.ValueView(name), "again 2");
  std::string reused = "pB";
  EXPECT_EQ(params.ValueView(reused), "b");
  reused = "pa";  // same buffer, another name
  EXPECT_EQ(params.ValueView(reused), "again 2");
  EXPECT_EQ(params.ValueView("pNinguem"), "");
}

TEST(TnpqPowerParam, PrintedValuesKeepFirstOrderAndLastSpelling) {
  TnpqPowerParam params;
  params.SetValues("pA", "1");
  params.SetValues("pB", "2");
  // PA lands on pA's slot, which keeps its first position and takes the new spelling.
  params.SetValues("PA", "3");
  using Values = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(params.PrintedValues(), (Values{{"PA", "3"}, {"pB", "2"}}));
}

// Reports set their values in the same order line after line; a line in
// another order, with another spelling or a new name, still sets each value
// under its own name.
TEST(TnpqPowerParam, ValuesSetInAnyOrderLandOnTheirNames) {
  TnpqPowerParam params;
  // After the first line, the links run pA to pB, pB to pC, and pC to pA, so the third line's sets
  // are all found by the guess.
  for (int line = 0; line < 3; ++line) {
    for (const char* name : {"pA", "pB", "pC"}) params.SetValues(name, std::to_string(line));
  }
  // Each set below breaks the learned order: pC after pC, PA in another spelling, the new pD, then
  // pB and pA out of turn; every miss falls back to the index and relinks.
  params.SetValues("pC", "c");
  params.SetValues("PA", "a");
  params.SetValues("pD", "d");
  params.SetValues("pB", "b");
  params.SetValues("pA", "a2");
  using Values = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(params.PrintedValues(), (Values{{"pA", "a2"}, {"pB", "b"}, {"pC", "c"}, {"pD", "d"}}));
  EXPECT_EQ(params.ValueView("pa"), "a2");
}

// A printed value's stamp changes with its text or its spelling and stays
// otherwise; two forms never give the same stamp.
TEST(TnpqPowerParam, PrintedStampsChangeWithTheValue) {
  TnpqPowerParam params, other;
  params.SetValues("pA", "1");
  other.SetValues("pA", "1");
  const uint64_t first = params.PrintedStamps()[0];
  // Stamps come from one counter shared by every store in the process, so equal names and values
  // in two stores still differ.
  EXPECT_NE(first, other.PrintedStamps()[0]);
  // The same text under the same spelling changes nothing and keeps the stamp.
  params.SetValues("pA", "1");
  EXPECT_EQ(params.PrintedStamps()[0], first);
  params.SetValues("pA", "2");
  const uint64_t second = params.PrintedStamps()[0];
  EXPECT_NE(second, first);
  // Only the spelling changes here, and that alone takes a new stamp.
  params.SetValues("PA", "2");
  EXPECT_NE(params.PrintedStamps()[0], second);
  params.SetValues("pB", "");
  EXPECT_EQ(params.PrintedStamps().size(), params.PrintedValues().size());
}

TEST(TnFraControle, ChoiceControlsSelectByShownTextOrStoredValue) {
  TnpqPowerParam params;
  TnpqParamItem& item = params.AddItem(
      "pNegociacao", "Negociação", "1",
      {{"0", "Venda"}, {"1", "Locação"}, {"2", "Venda e Locação"}, {"3", "Permuta"}});
  TnFraControle& control = item.Control();
  EXPECT_EQ(control.GetAsString(), "Locação");  // the default given by its value

  struct Case {
    std::string typed, text, value;
  } cases[] = {
      {"Venda", "Venda", "0"},
      {"2", "Venda e Locação", "2"},
      {"Permuta", "Permuta", "3"},
      {"permuta", "permuta", "permuta"},  // matched exactly: taken as typed
      {"7", "7", "7"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(control.TextAfterSetText(c.typed), c.text);
    control.SetText(c.typed);
    EXPECT_EQ(control.GetAsString(), c.text);
    EXPECT_EQ(control.Value(), c.value);
    // No printed value exists for this name, so GetValues reads the control's stored value.
    EXPECT_EQ(params.GetValues("pNegociacao"), c.value);
  }
}

TEST(TnFraControle, FreeTextHasOneTextAndCanBeClosedAndEmptied) {
  TnpqPowerParam params;
  TnFraControle& control = params.AddItem("pDataBaixa", "", "01/02/2024").Control();
  EXPECT_EQ(control.GetAsString(), "01/02/2024");
  EXPECT_EQ(control.Value(), "01/02/2024");
  EXPECT_TRUE(control.Enabled());
  control.SetEnabled(false);
  control.Clear();
  EXPECT_FALSE(control.Enabled());
  EXPECT_EQ(control.GetAsString(), "");
  EXPECT_EQ(params.GetValues("pDataBaixa"), "");
}

TEST(TnrwReport, RegistryKnowsOnlyLiveReports) {
  auto report = std::make_unique<TnrwReport>();
  const void* address = report.get();
  vcl::TObject other;
  EXPECT_TRUE(TnrwReport::IsReport(address));
  EXPECT_FALSE(TnrwReport::IsReport(nullptr));
  EXPECT_FALSE(TnrwReport::IsReport(&other));
  EXPECT_FALSE(TnrwReport::IsReport(reinterpret_cast<const char*>(address) + 8));
  report.reset();
  EXPECT_FALSE(TnrwReport::IsReport(address));
}

TEST(TnrwBaseDll, RepParamIsTheCurrentValueAndBaseListsAreEmpty) {
  TnrwReport report;
  report.GetParams().AddItem("pOrdem", "", "0", {{"0", "Código"}, {"1", "Nome"}});
  TnrwBaseDll base(&report);
  EXPECT_EQ(base.RepParam("PORDEM"), "0");
  EXPECT_EQ(base.RepParam("pVazio"), "");
  // The test expects RepParam to follow the store: a printed value takes over from the choice's
  // stored value.
  report.GetParams().SetValues("pOrdem", "1");
  EXPECT_EQ(base.RepParam("pOrdem"), "1");
  EXPECT_TRUE(base.CriarListaSectionsParaZebrar().empty());
  EXPECT_TRUE(base.CriarListaSectionsTrocaCor().empty());
  EXPECT_EQ(base.DataSet(), nullptr);
}

}  // namespace
}  // namespace printworks
