// The rendering a run's --format asks for, made for report-host.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/printworks/layout.h"
#include "host/printworks/sink.h"

namespace report_host {

// `version`: the plug-in's Versao text, printed in the pages' footer.
std::unique_ptr<printworks::TnReportSink> MakeRendering(const std::string& format,
                                                        std::ostream& out,
                                                        const printworks::TnLayout& layout,
                                                        std::vector<int> zebra,
                                                        const std::string& version);

}  // namespace report_host
