// The frame's entry points and the plain listing loop, driven through a
// probe plug-in loaded the way the host loads every report.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>

#include "host/printworks/report.h"
#include "host/vcl/client_dataset.h"
#include "host/vcl/dynamic_library.h"
#include "host/vcl/exceptions.h"
#include "tests/support/plugin_harness.h"

namespace {

using testing_support::PluginHarness;

// The probe's object counters, read through its test hooks.
struct ProbeCounters {
  // Loads the same probe library that the harness uses and looks up its two counter hooks by name.
  ProbeCounters() {
    std::string error;
    handle = vcl::LoadLibraryFile(std::string(AGENCY_TEST_PLUGIN_DIR "/FrameProbeReport") + vcl::kLibrarySuffix, error);
    created = reinterpret_cast<int (*)()>(vcl::LibrarySymbol(handle, "FrameProbeCreated"));
    destroyed = reinterpret_cast<int (*)()>(vcl::LibrarySymbol(handle, "FrameProbeDestroyed"));
  }
  // Left loaded, like the harness leaves its libraries.
  int Live() const { return created() - destroyed(); }
  void* handle;
  int (*created)();
  int (*destroyed)();
};

// Builds the expected message the way the frame does, with the address in upper-case hexadecimal
// padded to eight digits, so 0x1a2b reads 00001A2B.
std::string NotAReport(const void* address) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%08" PRIXPTR, reinterpret_cast<uintptr_t>(address));
  return std::string("Erro: Endereço: ") + digits + " nao é de relatório.";
}

// Returns the message of the vcl::Exception that Imprimir raises, or a marker text when none is
// raised, so a missing exception fails the comparison.
std::string MessageOfImprimir(PluginHarness& probe, void* address) {
  try {
    probe.ImprimirRaw(address);
  } catch (const vcl::Exception& e) {
    return e.what();
  }
  return "(no exception)";
}

// Rows are appended in descending code order, from count down to 1, so the listing test sees
// ascending codes only after the report orders by CODIGO.
std::unique_ptr<vcl::TClientDataSet> Rows(int count) {
  auto ds = std::make_unique<vcl::TClientDataSet>();
  ds->AddField("CODIGO", vcl::TFieldType::ftInteger);
  for (int i = count; i >= 1; --i) {
    ds->AppendRow();
    ds->SetInteger(0, i);
  }
  return ds;
}

// Each test gets the probe loaded through the harness, with its counters read from the same
// library.
class FrameTest : public ::testing::Test {
 protected:
  PluginHarness probe{std::string(AGENCY_TEST_PLUGIN_DIR "/FrameProbeReport") + vcl::kLibrarySuffix};
  ProbeCounters counters;
};

// Null, a small integer, a live object of another class and a destroyed report must each be
// refused before any report object is built.
TEST_F(FrameTest, RefusesAddressesThatAreNotLiveReports) {
  const int created = counters.created();
  EXPECT_EQ(MessageOfImprimir(probe, nullptr),
            "Erro: Endereço: 00000000 nao é de relatório.");
  EXPECT_EQ(MessageOfImprimir(probe, reinterpret_cast<void*>(0x1a2b)),
            "Erro: Endereço: 00001A2B nao é de relatório.");
  vcl::TObject other;
  EXPECT_EQ(MessageOfImprimir(probe, &other), NotAReport(&other));
  // The report is destroyed before the call, so its address no longer names a live TnrwReport.
  auto gone = std::make_unique<printworks::TnrwReport>();
  void* address = gone.get();
  gone.reset();
  EXPECT_EQ(MessageOfImprimir(probe, address), NotAReport(address));
  EXPECT_EQ(counters.created(), created);  // nothing was created
}

TEST_F(FrameTest, LibraryStartUpRegistersTheClassWhichAnswersVersao) {
  const int created = counters.created();
  ASSERT_NE(probe.Class(), nullptr);
  EXPECT_EQ(probe.Class()->ClassName(), "TFrameProbeReport");
  EXPECT_EQ(probe.Class()->Versao(), "[versao: 9.8.7.6]");
  EXPECT_EQ(counters.created(), created);
}

// Uses a library that registers no class: a bad address is still refused with the address message,
// and only a call with a real report reaches the FClassDll check.
TEST(FrameWithoutClass, ChecksTheArgumentFirstThenTheClass) {
  PluginHarness unregistered(std::string(AGENCY_TEST_PLUGIN_DIR "/FrameProbeUnregistered") + vcl::kLibrarySuffix);
  EXPECT_EQ(unregistered.Class(), nullptr);
  EXPECT_EQ(MessageOfImprimir(unregistered, nullptr),
            "Erro: Endereço: 00000000 nao é de relatório.");
  auto run = unregistered.Run({});
  EXPECT_TRUE(run->raised);
  EXPECT_EQ(run->error, "FClassDll está nil.");
}

// The probe raises an EConvertError from ImprimirInterno, so the caller must catch that same class
// and text, and the object must be created once and then destroyed.
TEST_F(FrameTest, ExceptionInsideImprimirInternoDestroysTheObjectAndPassesUnchanged) {
  printworks::TnrwReport report;
  report.GetParams().AddItem("pModo", "", "erro");
  report.GetParams().AddItem("pMensagem", "", "Código 12 não é válido");
  const int created = counters.created();
  try {
    probe.ImprimirRaw(&report);
    FAIL() << "no exception";
  } catch (const vcl::EConvertError& e) {  // the report's own class of exception
    EXPECT_STREQ(e.what(), "Código 12 não é válido");
  }
  // One more object created with nothing left live means the object was destroyed while the
  // exception passed through.
  EXPECT_EQ(counters.created(), created + 1);
  EXPECT_EQ(counters.Live(), 0);
}

// When the constructor raises, no object is counted as created, so the destroy counter must stay
// where it was.
TEST_F(FrameTest, ExceptionOfTheConstructorLeavesNothingToDestroy) {
  const int destroyed = counters.destroyed();
  auto run = probe.Run({{"pModo", "falha-construtor"}, {"pMensagem", "sem objeto"}});
  EXPECT_TRUE(run->raised);
  EXPECT_EQ(run->error, "sem objeto");
  EXPECT_EQ(counters.destroyed(), destroyed);
  EXPECT_EQ(counters.Live(), 0);
}

// Two runs must create two separate objects, and both must be destroyed afterwards.
TEST_F(FrameTest, EveryCallWorksOnANewObject) {
  const int created = counters.created();
  probe.Run({{"pModo", "valores"}});
  probe.Run({{"pModo", "valores"}});
  EXPECT_EQ(counters.created(), created + 2);
  EXPECT_EQ(counters.Live(), 0);
}

TEST_F(FrameTest, PlainListingPrintsNothingForNoRows) {
  // An ordering by an unknown field would raise: the loop must not apply it.
  auto run = probe.Run({{"pOrdenar", "NAOEXISTE"}}, Rows(0));
  EXPECT_FALSE(run->raised) << run->error;
  EXPECT_TRUE(run->Lines().empty());
  // A run given no dataset takes the early return of the listing, printing nothing and raising
  // nothing.
  auto without_data_set = probe.Run({});
  EXPECT_FALSE(without_data_set->raised);
  EXPECT_TRUE(without_data_set->Lines().empty());
}

TEST_F(FrameTest, PlainListingPrintsEachRowThenItsProgress) {
  auto run = probe.Run({{"pOrdenar", "CODIGO"}}, Rows(3));
  ASSERT_FALSE(run->raised) << run->error;
  // Each row gives its section and then its progress, n out of the row count 3.
  EXPECT_EQ(run->Lines(), (std::vector<std::string>{"section 8", "progress 1/3", "section 8",
                                                    "progress 2/3", "section 8",
                                                    "progress 3/3"}));
  // Each section saw its own row, in the report's order.
  std::vector<std::string> codes;
  // Only section events are read for their row, whose first column is CODIGO.
  for (const auto& e : run->sink.Events()) {
    if (e.event == "section") codes.push_back(e.row.at(0).second);
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(counters.Live(), 0);
}

}  // namespace
