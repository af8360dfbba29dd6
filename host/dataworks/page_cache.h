// How many pages the engine's page cache keeps for a connection this process
// opens (the embedded engine or a server): the figure report work was
// measured with, unless the environment variable AGENCY_PAGE_BUFFERS names
// another (0: the engine's own default).
#pragma once

namespace dataworks {

// Pages of the cache asked for when attaching; 0 leaves the engine's default.
unsigned PageCacheBuffers();

// The figure used when AGENCY_PAGE_BUFFERS is not set: small enough that
// attaching stays cheap for a short report, and the ledgers over the
// agency's largest data measured no slower with it than with 8192.
inline constexpr unsigned kReportPageBuffers = 2048;

// The variable as the host's --help describes it.
inline constexpr const char* kPageCacheHelp =
    "Environment:\n"
    "  AGENCY_PAGE_BUFFERS=N  pages of the engine's page cache for the database\n"
    "                         (embedded or on a server; default 2048, 32 MiB with\n"
    "                         the agency's 16 KiB pages; 0: the engine's default)\n";

}  // namespace dataworks
