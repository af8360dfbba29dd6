// How a connection to a Firebird server ("host[/port]:path") uses the
// network, chosen by the environment of the program as the page cache is
// (page_cache.h); a file opened by the embedded engine has no wire and
// ignores it.
//
// Compression (AGENCY_WIRE_COMPRESSION=1) asks the server to compress, with
// zlib, what both sides send: it costs processor time at both ends on every
// packet, so it pays only where the network, not the server, is what a
// report waits for (a remote office over a slow link). It is off by default:
// against a server on the same machine it changed nothing measurable
// (bench/RESULTS.md). A server without zlib leaves the connection
// uncompressed.
//
// The fetch batch over the wire is the client library's own: it asks the
// server for many rows a round trip, as many as its buffers take for the
// length of a row, then hands them to the data layer one by one from memory;
// Firebird 3 has no setting of it per connection.
#pragma once

#include <string>

namespace dataworks {

// Whether connections to a server ask for compression. Raises
// vcl::Exception when AGENCY_WIRE_COMPRESSION is set to neither 0 nor 1.
bool WireCompression();

// The engine configuration a server connection is opened with ("" for
// none), for isc_dpb_config.
std::string WireConfig();

// The variable as the host's --help describes it (under "Environment:").
inline constexpr const char* kWireCompressionHelp =
    "  AGENCY_WIRE_COMPRESSION=0|1\n"
    "                         1: compress what goes to and from a Firebird server\n"
    "                         (zlib; pays on slow links only; default 0)\n";

}  // namespace dataworks
