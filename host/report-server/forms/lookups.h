// Searches the lists of lookup_lists.h on the agency database, read only,
// through a small bounded set of connections shared by the requests.
//
// A caller sees only the records of its offices: `scope` is a list of office
// codes, or {"*"} for all. Records of the whole agency (ESCRIT null) are
// seen by everyone.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/dataworks/connection.h"
#include "host/report-server/forms/lookup_lists.h"

namespace reportserver {

struct LookupEntry {
  std::string value;  // the code, as the report takes it
  std::string text;   // the record's name
};

using OfficeScope = std::vector<std::string>;

// Raised when every connection stays busy for longer than a request waits.
struct LookupBusy : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class LookupSource {
 public:
  // The most records one search answers.
  static constexpr size_t kMaxEntries = 50;
  // The longest text searched for (longer: the caller refuses it).
  static constexpr size_t kMaxText = 100;

  LookupSource(std::string dsn, dataworks::TnCredentials credentials, size_t max_connections = 4);
  ~LookupSource();

  // At most kMaxEntries records of `list` whose code or name contains `text`
  // (letter case and accents aside), sorted by name, a record whose code is
  // exactly `text` first. `office` (a code, or empty) narrows a list whose
  // records are per office. Raises LookupBusy, or vcl::Exception with the
  // engine's message.
  std::vector<LookupEntry> Search(const LookupList& list, const std::string& text,
                                  const OfficeScope& scope, const std::string& office);

  // How many records of `list` have a code within `selection` (one number or
  // range of a selection text, "5" or "5-9"), as above.
  int CountCodes(const LookupList& list, const std::string& selection, const OfficeScope& scope,
                 const std::string& office);

 private:
  class Lease;
  std::unique_ptr<dataworks::TnConnection> Acquire();
  void Release(std::unique_ptr<dataworks::TnConnection> connection);

  const std::string dsn_;
  const dataworks::TnCredentials credentials_;
  const size_t max_connections_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<dataworks::TnConnection>> idle_;
  size_t open_ = 0;
};

}  // namespace reportserver
