// The pdf and xlsx renderings are modules of their own (printworks_pdf,
// printworks_xlsx), loaded beside this library the first time a run asks for
// one: their libraries (HarfBuzz, fontconfig, libdeflate, libxlsxwriter and what
// those need) are most of what a program linked with them would load at
// start, and a run that prints text, html or jsonl needs none of them.
// MakePdfSink and MakeXlsxWriter load the module and call its entry point;
// a build without a module (the Windows cross build), or a module that does
// not load, answers with the rendering's Portuguese message.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/printworks/layout.h"
#include "host/printworks/page_sinks.h"
#include "host/printworks/spreadsheet.h"

#if defined(_WIN32)
#define AGENCY_MODULE_ENTRY extern "C"
#else
#define AGENCY_MODULE_ENTRY extern "C" __attribute__((visibility("default")))
#endif

// The modules' entry points, looked up by name. The caller owns the object.
AGENCY_MODULE_ENTRY printworks::TnReportSink* AgencyPdfSink(
    std::ostream& out, const printworks::TnLayout& layout, std::vector<int> zebra,
    const printworks::PageOptions& options);
AGENCY_MODULE_ENTRY printworks::SheetWriter* AgencyXlsxWriter(
    std::ostream& out, std::vector<printworks::SheetColumn> columns, const std::string& title);
