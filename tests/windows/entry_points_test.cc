// The 22 plug-in DLLs as a Windows host sees them: each is loaded with
// LoadLibrary, its two entry points are found by name with GetProcAddress,
// ClassDll answers the report class, and the frame's two refusals come back
// as exceptions through the real stdcall Imprimir.
#include <gtest/gtest.h>
#include <windows.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "host/printworks/base_dll.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/object.h"

namespace {

using ClassDllEntry = const printworks::TnrwBaseDllClass* (*)();
using ImprimirEntry = void(__stdcall*)(void*);

std::string NotAReport(const void* address) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08" PRIXPTR, reinterpret_cast<uintptr_t>(address));
  return std::string("Erro: Endereço: ") + digits + " nao é de relatório.";
}

std::string MessageOf(ImprimirEntry imprimir, void* argument) {
  try {
    imprimir(argument);
  } catch (const vcl::Exception& e) {
    return e.what();
  }
  return "(nenhuma exceção)";
}

class EntryPoints : public ::testing::TestWithParam<std::string> {};

TEST_P(EntryPoints, ClassDllAndImprimirByNameWithTheFramesRefusals) {
  const std::string path = std::string(AGENCY_PLUGIN_DIR) + "/" + GetParam() + ".dll";
  HMODULE library = LoadLibraryA(path.c_str());
  ASSERT_NE(library, nullptr) << path << " error " << GetLastError();
  auto class_dll = reinterpret_cast<ClassDllEntry>(GetProcAddress(library, "ClassDll"));
  auto imprimir = reinterpret_cast<ImprimirEntry>(GetProcAddress(library, "Imprimir"));
  ASSERT_NE(class_dll, nullptr);
  ASSERT_NE(imprimir, nullptr);
  // stdcall names are not decorated: no Imprimir@4 beside Imprimir.
  EXPECT_EQ(GetProcAddress(library, "Imprimir@4"), nullptr);
  EXPECT_EQ(GetProcAddress(library, "_Imprimir@4"), nullptr);

  const printworks::TnrwBaseDllClass* report_class = class_dll();
  ASSERT_NE(report_class, nullptr);
  EXPECT_EQ(report_class->ClassName(), "T" + GetParam());
  EXPECT_EQ(report_class->Versao().rfind("[versao: ", 0), 0u) << report_class->Versao();

  EXPECT_EQ(MessageOf(imprimir, nullptr), "Erro: Endereço: 00000000 nao é de relatório.");
  vcl::TObject other;
  EXPECT_EQ(MessageOf(imprimir, &other), NotAReport(&other));
}

std::vector<std::string> Deliverables() {
  std::vector<std::string> names;
  std::string list = AGENCY_DELIVERABLES;
  for (size_t start = 0; start <= list.size();) {
    const size_t end = std::min(list.find(',', start), list.size());
    if (end > start) names.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

INSTANTIATE_TEST_SUITE_P(AllPlugins, EntryPoints, ::testing::ValuesIn(Deliverables()),
                         [](const auto& info) { return info.param; });

TEST(EntryPointsList, HoldsTheTwentyTwoDeliverables) { EXPECT_EQ(Deliverables().size(), 22u); }

}  // namespace
