// Favourites kept in the store: saved, replaced by name, listed, found and
// removed only by their owner, within their bounds.
#include "host/report-server/store/favourites.h"

#include <gtest/gtest.h>

#include "host/report-server/store/temp_store.h"

namespace reportserver::store {
namespace {

// Builds the [[name, value]] array the store keeps, holding one office parameter, so equal calls
// compare equal as JSON.
nlohmann::json Params(const std::string& office) {
  return nlohmann::json::array({nlohmann::json::array({"pCodigoEscrit", office})});
}

// Joins report and name, so one comparison checks both the members of a list and their order.
std::vector<std::string> Names(const std::vector<Favourite>& list) {
  std::vector<std::string> names;
  for (const Favourite& f : list) names.push_back(f.report + "/" + f.name);
  return names;
}

TEST(FavouritesTest, EachPersonKeepsTheirOwn) {
  TempStore store;
  Favourites favourites(*store);
  // The returned favourite carries the trimmed name, not the one passed in.
  const Favourite centro = favourites.Save("ana", "SignStockReport", "  Centro ", Params("2"), 1000);
  EXPECT_EQ(centro.name, "Centro");
  favourites.Save("ana", "SignStockReport", "Açores", Params("3"), 1100);
  favourites.Save("ana", "CountryListReport", "Todos", nlohmann::json::array(), 1200);
  // Same report and name as ana's but another user, so it is a separate row with its own id.
  const Favourite bias = favourites.Save("bia", "SignStockReport", "Centro", Params("9"), 1300);
  EXPECT_NE(bias.id, centro.id);

  // Without a report the list is sorted by report, then name: CountryListReport comes before
  // SignStockReport, and Açores before Centro.
  EXPECT_EQ(Names(favourites.List("ana")),
            (std::vector<std::string>{"CountryListReport/Todos", "SignStockReport/Açores",
                                      "SignStockReport/Centro"}));
  EXPECT_EQ(Names(favourites.List("ana", "SignStockReport")),
            (std::vector<std::string>{"SignStockReport/Açores", "SignStockReport/Centro"}));
  EXPECT_EQ(Names(favourites.List("bia")), (std::vector<std::string>{"SignStockReport/Centro"}));

  auto found = favourites.Find("ana", centro.id);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->params, Params("2"));
  EXPECT_EQ(found->created_ms, 1000);
  // Another person's id is unknown to them, to read and to remove.
  EXPECT_FALSE(favourites.Find("bia", centro.id));
  EXPECT_FALSE(favourites.Remove("bia", centro.id));
  EXPECT_TRUE(favourites.Find("ana", centro.id));

  // The second removal finds nothing and returns false. bia's favourite with the same name is
  // untouched.
  EXPECT_TRUE(favourites.Remove("ana", centro.id));
  EXPECT_FALSE(favourites.Remove("ana", centro.id));
  EXPECT_FALSE(favourites.Find("ana", centro.id));
  EXPECT_TRUE(favourites.Find("bia", bias.id));
}

TEST(FavouritesTest, SavingANameAgainReplacesItsParameters) {
  TempStore store;
  Favourites favourites(*store);
  const Favourite first = favourites.Save("ana", "SignStockReport", "Centro", Params("2"), 1000);
  // The trailing blank is trimmed, so this matches "Centro" and replaces it: same id, new
  // parameters, and the first creation time (1000, not 2000).
  const Favourite again = favourites.Save("ana", "SignStockReport", "Centro ", Params("5"), 2000);
  EXPECT_EQ(again.id, first.id);
  ASSERT_EQ(favourites.List("ana").size(), 1u);
  EXPECT_EQ(favourites.List("ana")[0].params, Params("5"));
  EXPECT_EQ(favourites.List("ana")[0].created_ms, 1000);
}

TEST(FavouritesTest, RefusesBadNamesAndTooMany) {
  TempStore store;
  Favourites favourites(*store);
  const std::string longest(Favourites::kMaxName, 'x');
  // Characters are counted, not bytes: 100 "ç" are 200 bytes and fit.
  std::string accented;
  for (size_t i = 0; i < Favourites::kMaxName; ++i) accented += "ç";
  // Each case is saved for ana under report R, so the accepted cases count toward the per-report
  // limit tested below.
  struct Case {
    std::string name;
    const char* refused;  // part of the message, or null when saved
  } cases[] = {
      {"", "dê um nome"}, {" \t ", "dê um nome"}, {longest + "y", "longo demais"},
      {longest, nullptr}, {accented, nullptr},
  };
  for (const Case& c : cases) {
    if (!c.refused) {
      EXPECT_NO_THROW(favourites.Save("ana", "R", c.name, Params("1"), 1000)) << c.name;
      continue;
    }
    try {
      favourites.Save("ana", "R", c.name, Params("1"), 1000);
      ADD_FAILURE() << "saved: '" << c.name << "'";
    } catch (const FavouriteRefused& e) {
      EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos) << e.what();
    }
  }
  // Starts from what the name cases already saved (longest and accented, so 2) and fills up to
  // kMaxPerReport with the names f2 to f49. f10 is among them, and the replacement below relies on
  // that.
  for (size_t i = favourites.List("ana", "R").size(); i < Favourites::kMaxPerReport; ++i) {
    favourites.Save("ana", "R", "f" + std::to_string(i), Params("1"), 1000);
  }
  // Once 50 favourites exist, a 51st new name is refused.
  EXPECT_THROW(favourites.Save("ana", "R", "mais um", Params("1"), 1000), FavouriteRefused);
  // Replacing one, another report or another person is still fine.
  EXPECT_NO_THROW(favourites.Save("ana", "R", "f10", Params("2"), 1000));
  // The limit is per person and per report, so a save for another report or another user still
  // succeeds.
  EXPECT_NO_THROW(favourites.Save("ana", "S", "mais um", Params("1"), 1000));
  EXPECT_NO_THROW(favourites.Save("bia", "R", "mais um", Params("1"), 1000));
}

}  // namespace
}  // namespace reportserver::store
