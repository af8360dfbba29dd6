/*
 * Keeps each person's named report parameters in the FAVOURITES table, reading rows through one
 * shared column list and one row converter. Save trims and checks the name, then looks for a row
 * with the same user, report and name. If one exists, it rewrites only PARAMS and returns the old
 * id and creation time. Otherwise it counts the person's favourites for that report through List
 * and inserts a new row under a fresh random id. Find and Remove match on id and user together, so
 * another user's row behaves as absent.
 */
#include "host/report-server/store/favourites.h"

#include "host/report-server/json_dump.h"
#include "host/report-server/store/row_id.h"
#include "host/vcl/strings.h"

namespace reportserver::store {

namespace {

// Row reads these columns by name, and every query below appends its WHERE and ORDER BY to this
// text, so a column Row needs must be listed here.
constexpr char kColumns[] = "SELECT ID, USER_NAME, REPORT, NAME, PARAMS, CREATED_MS FROM FAVOURITES";

// Converts the cursor's current row without advancing it. PARAMS that fails to parse (a discarded
// value, since parse runs without exceptions) or parses to anything but an array leaves the
// default empty array, so a damaged row still loads.
Favourite Row(dataworks::TnClientDataSet& rows) {
  Favourite favourite;
  favourite.id = rows.FieldByName("ID").AsString();
  favourite.user = rows.FieldByName("USER_NAME").AsString();
  favourite.report = rows.FieldByName("REPORT").AsString();
  favourite.name = rows.FieldByName("NAME").AsString();
  nlohmann::json params = nlohmann::json::parse(rows.FieldByName("PARAMS").AsString(), nullptr, false);
  if (params.is_array()) favourite.params = std::move(params);
  favourite.created_ms = rows.FieldByName("CREATED_MS").AsLargeInt();
  return favourite;
}

std::vector<Favourite> Rows(dataworks::TnClientDataSet& rows) {
  std::vector<Favourite> list;
  // Reads from the cursor's current position to its end, so a cursor already moved on yields only
  // the remaining rows.
  for (; !rows.Eof(); rows.Next()) list.push_back(Row(rows));
  return list;
}

}  // namespace

Favourite Favourites::Save(const std::string& user, const std::string& report, const std::string& name,
                           const nlohmann::json& params, int64_t now_ms) {
  // The id stays empty until one of the two branches below sets it. The name is trimmed before the
  // checks, so "  Centro " is checked and stored as "Centro".
  Favourite favourite{"", user, report, vcl::Trim(name), params, now_ms};
  if (favourite.name.empty()) throw FavouriteRefused("dê um nome ao favorito");
  // Counts UTF-8 characters, not bytes: 100 two-byte characters pass, while 101 one-byte
  // characters are refused.
  if (vcl::Utf8Length(favourite.name) > kMaxName) {
    throw FavouriteRefused("nome de favorito longo demais (até " + std::to_string(kMaxName) + " caracteres)");
  }
  // The lookup uses the trimmed name, so a save that differs only by surrounding blanks finds the
  // earlier favourite.
  auto same = store_.Read(std::string(kColumns) + " WHERE USER_NAME = :pUser AND REPORT = :pReport AND NAME = :pName",
                          {user, report, favourite.name});
  if (!same->Eof()) {
    // Only PARAMS changes on a replacement, so the returned favourite carries the first save's id
    // and creation time, not now_ms.
    const Favourite old = Row(*same);
    favourite.id = old.id;
    favourite.created_ms = old.created_ms;
    store_.Write([&](dataworks::TnWriteTransaction& t) {
      t.Execute("UPDATE FAVOURITES SET PARAMS = :pParams WHERE ID = :pId", {DumpJson(params), old.id});
    });
    return favourite;
  }
  // The limit applies only to new names. A replacement has already returned above, so with 50
  // favourites an existing name can still be saved again.
  if (List(user, report).size() >= kMaxPerReport) {
    throw FavouriteRefused("no máximo " + std::to_string(kMaxPerReport) +
                           " favoritos por relatório: exclua um antes de salvar outro");
  }
  favourite.id = NewRowId();
  // Two saves of one new name at once: the unique key lets one in.
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute("INSERT INTO FAVOURITES (ID, USER_NAME, REPORT, NAME, PARAMS, CREATED_MS) "
              "VALUES (:pId, :pUser, :pReport, :pName, :pParams, :pAt)",
              {favourite.id, user, report, favourite.name, DumpJson(params), now_ms});
  });
  return favourite;
}

// An empty report lists every report of the person, ordered by report and then name; otherwise
// only that report is listed, ordered by name.
std::vector<Favourite> Favourites::List(const std::string& user, const std::string& report) {
  if (report.empty()) {
    auto rows = store_.Read(std::string(kColumns) + " WHERE USER_NAME = :pUser ORDER BY REPORT, NAME", {user});
    return Rows(*rows);
  }
  auto rows = store_.Read(std::string(kColumns) + " WHERE USER_NAME = :pUser AND REPORT = :pReport ORDER BY NAME",
                          {user, report});
  return Rows(*rows);
}

std::optional<Favourite> Favourites::Find(const std::string& user, const std::string& id) {
  auto rows = store_.Read(std::string(kColumns) + " WHERE ID = :pId AND USER_NAME = :pUser", {id, user});
  if (rows->Eof()) return std::nullopt;
  return Row(*rows);
}

bool Favourites::Remove(const std::string& user, const std::string& id) {
  // Looking first lets the result tell whether the row existed. The DELETE also names the user, so
  // another user's id removes nothing.
  if (!Find(user, id)) return false;
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute("DELETE FROM FAVOURITES WHERE ID = :pId AND USER_NAME = :pUser", {id, user});
  });
  return true;
}

}  // namespace reportserver::store
