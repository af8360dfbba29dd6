// Favourites as the store keeps them: a person's named set of parameters for
// a report ([["NAME", "VALUE"], ...], the edits a form received), to fill the
// form again and run it in one step. Each person sees and changes only their
// own: every lookup names the person, and another's id is as good as unknown.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/report-server/store/store.h"

namespace reportserver::store {

struct Favourite {
  std::string id;
  std::string user;
  std::string report;
  std::string name;
  nlohmann::json params = nlohmann::json::array();
  int64_t created_ms = 0;
};

// A favourite that cannot be saved; what() is the person's message.
class FavouriteRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Favourites {
 public:
  explicit Favourites(Store& store) : store_(store) {}

  // At most this many per person and report; names at most kMaxName
  // characters (UTF-8), not blank.
  static constexpr size_t kMaxPerReport = 50;
  static constexpr size_t kMaxName = 100;

  // Saves `params` under `name` (trimmed) for that person and report; a
  // favourite of the same name is replaced, keeping its id. Raises
  // FavouriteRefused for a blank or long name, or past kMaxPerReport.
  Favourite Save(const std::string& user, const std::string& report, const std::string& name,
                 const nlohmann::json& params, int64_t now_ms);
  // The person's favourites, by report then name; `report` empty for all.
  std::vector<Favourite> List(const std::string& user, const std::string& report = "");
  // The person's favourite of that id; nothing when it is someone else's.
  std::optional<Favourite> Find(const std::string& user, const std::string& id);
  // Whether the person had that favourite (now gone).
  bool Remove(const std::string& user, const std::string& id);

 private:
  Store& store_;
};

}  // namespace reportserver::store
