// The stand-in's prices and price sheet: the current prices with what is missing and where the
// sheet lives, the sheet written into the folder, a sheet compared with the stores (a wrong line
// is named and nothing is applied), and a sheet applied only with a confirm token.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sidecar/confirm.h"
#include "standin_child.h"

namespace {

using nlohmann::json;
using standin_test::Child;
using standin_test::TempDir;
namespace fs = std::filesystem;

using standin_test::hex_of;
using standin_test::keys;
using standin_test::secret;

// Tests the price reads, the price sheet export, the sheet comparison and import, and config edits
// by path, all through the Prices fixture. SetUp writes a config naming only the app and its store
// ids, then says hello with the secret. call sends project, credentials and args, and write sends
// a dry run followed by an applying call whose token covers only project and args. price reads the
// price in force through prices.current, sheet writes a CSV file into the project folder, and
// header is the exact first line a sheet must have and the first line export writes.
const char* const header = "product,store,region,currency,price,start_date,kind\n";

class Prices : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the app's identity is written here and no products are listed, so the products and
    // prices read back come from the child for these ids.
    std::ofstream(folder.path() / "tidewarden.config.json")
        << R"({"name": "Harbor Lights", "apple": {"bundleId": "com.tidewarden.demo.harborlights",)"
        << R"( "appId": "6450112233"}, "play": {"packageName": "com.tidewarden.demo.harborlights"}})";
    child.hello(hex_of(secret));
  }
  json call(const std::string& method, json args = json::object()) {
    // id is bumped before each call, so the first request of a test is 2.
    return child.call(++id, method, {{"project", folder.path().string()}, {"credentials", keys}, {"args", args}});
  }
  // The dry run's answer, then the confirmed run's (with or without a token).
  std::pair<json, json> write(const std::string& method, const json& args, bool with_token = true) {
    // credentials and dryRun are left out of what is signed and added to each copy, so one token
    // fits the applying call.
    const json signed_object = {{"project", folder.path().string()}, {"args", args}};
    json dry = signed_object;
    dry["dryRun"] = true;
    dry["credentials"] = keys;
    json first = child.call(++id, method, dry);
    json apply = signed_object;
    apply["dryRun"] = false;
    apply["credentials"] = keys;
    // Without a token, the applying call is expected to come back as an error with code -32001.
    if (with_token) apply["confirmToken"] = tw::make_confirm_token(secret, method, signed_object).value();
    return {first, child.call(++id, method, apply)};
  }
  // The price now of one product on one store in one region.
  json price(const std::string& product, const std::string& store, const std::string& region) {
    const json read = call("prices.current", {{"with_automatic", true}});
    EXPECT_EQ(read["result"]["ok"], true) << read.dump();
    for (const auto& r : read["result"]["data"]["rows"]) {
      // Rows with a startDate are scheduled prices and are skipped, so only the price in force now
      // matches.
      if (r["product"] == product && r["store"] == store && r["region"] == region && !r.contains("startDate"))
        return r["price"];
    }
    // When no row matches, the result is null, which compares unequal to any price.
    return nullptr;
  }
  fs::path sheet(const std::string& name, const std::string& text) {
    const fs::path path = folder.path() / name;
    // Binary mode keeps line ends as given, so a CRLF in the text reaches the file unchanged.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  TempDir folder;
  Child child;
  std::int64_t id = 1;
};

TEST_F(Prices, CurrentPricesNameTheSheetScheduledPricesAndOtherCurrencies) {
  const json data = call("prices.current", {{"with_automatic", true}})["result"]["data"];
  // The product ids come back in this order, and none of them is missing a price.
  EXPECT_EQ(data["products"], json({"coins_small", "coins_large", "harbor_plus_monthly"}));
  EXPECT_EQ(data["missing"], json::array());
  // With no csv argument, the sheet path defaults to store/prices.csv under the project.
  EXPECT_EQ(data["csv"], (folder.path() / "store/prices.csv").string());
  bool scheduled = false, peso = false;
  for (const auto& r : data["rows"]) {
    // A scheduled row is one with a startDate, and one such row for coins_small at 1.29 must be
    // present.
    scheduled = scheduled || (r.contains("startDate") && r["product"] == "coins_small" && r["price"] == 1.29);
    peso = peso || (r["region"] == "AR" && r["store"] == "play" && r["currency"] == "ARS");
  }
  EXPECT_TRUE(scheduled);
  EXPECT_TRUE(peso);
  // Without the equalized prices the App Store has only its manual ones.
  for (const auto& r : call("prices.current")["result"]["data"]["rows"]) {
    // Without with_automatic, every App Store row is a manual price.
    if (r["store"] == "apple") EXPECT_EQ(r["kind"], "manual") << r.dump();
  }
  // The catalog comparison lists only gaps of 10 % or more in one currency.
  const json parity = call("catalog.diff")["result"]["data"]["parity"];
  ASSERT_FALSE(parity.empty());
  for (const auto& p : parity) EXPECT_GE(p["diffPct"].get<double>(), 10) << p.dump();
}

TEST_F(Prices, TheExportIsWrittenOnlyWithATokenAndComparesAsUnchanged) {
  // Before the export, the default sheet does not exist, so the comparison fails.
  const json missing = call("prices.diff");
  EXPECT_EQ(missing["result"]["ok"], false);
  EXPECT_NE(missing["result"]["error"].get<std::string>().find("no price sheet"), std::string::npos);

  const auto [dry, refused] = write("prices.export", json::object(), false);
  EXPECT_EQ(dry["result"]["ok"], true);
  EXPECT_NE(dry["result"]["output"].get<std::string>().find("plan: write store/prices.csv"), std::string::npos);
  EXPECT_EQ(refused["error"]["code"], -32001);
  // The refused call leaves no file behind.
  EXPECT_FALSE(fs::exists(folder.path() / "store/prices.csv"));

  EXPECT_EQ(write("prices.export", json::object()).second["result"]["ok"], true);
  std::ifstream in(folder.path() / "store/prices.csv");
  std::string first;
  // getline drops the newline, so it is added back before comparing with header.
  std::getline(in, first);
  EXPECT_EQ(first + "\n", header);
  // The freshly exported sheet matches the stores, so nothing is changed and every line compares
  // as same.
  const json same = call("prices.diff")["result"]["data"];
  EXPECT_EQ(same["changed"], json::array());
  for (const auto& d : same["diff"]) EXPECT_EQ(d["change"], "same") << d.dump();
}

TEST_F(Prices, AWrongLineIsNamedAndNothingIsApplied) {
  const json before = price("coins_small", "play", "US");
  const struct {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"header", "product,store,price\ncoins_small,play,US\n", "line 1: the header must be"},
      {"price", std::string(header) + "coins_small,play,US,USD,1.49,,manual\ncoins_small,play,GB,GBP,cheap,,manual\n",
       "line 3: bad price \"cheap\""},
      {"negative", std::string(header) + "coins_small,play,US,USD,-1,,manual\n", "line 2: bad price"},
      {"product", std::string(header) + "\ngems,apple,US,USD,1.99,,manual\n", "line 3: unknown product \"gems\""},
      {"region", std::string(header) + "coins_small,play,XX,USD,1.99,,manual\n", "line 2: unknown region \"XX\""},
      {"store", std::string(header) + "coins_small,steam,US,USD,1.99,,manual\n", "line 2: unknown store"},
      {"currency", std::string(header) + "coins_small,play,DE,USD,1.99,,manual\n", "line 2: currency \"USD\""},
      {"repeat", std::string(header) + "coins_small,play,US,USD,1.49,,\ncoins_small,play,US,USD,1.59,,\n",
       "line 3: repeats line 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = sheet(std::string(c.name) + ".csv", c.text).string();
    // The comparison names the bad line in its error text.
    const json diff = call("prices.diff", {{"csv", path}})["result"];
    EXPECT_EQ(diff["ok"], false);
    EXPECT_NE(diff["error"].get<std::string>().find(c.error), std::string::npos) << diff["error"];
    // Both the dry run and the applying call fail, even with a valid token.
    const auto [dry, applied] = write("owner.prices_import", {{"csv", path}});
    EXPECT_EQ(dry["result"]["ok"], false);
    EXPECT_EQ(applied["result"]["ok"], false);
  }
  // After every case, the play price in the US is what it was before.
  EXPECT_EQ(price("coins_small", "play", "US"), before);
}

TEST_F(Prices, ASheetIsAppliedAfterItsDryRunAndAToken) {
  // A quoted cell, a CRLF line end and a relative path work as a spreadsheet writes them.
  const std::string text = std::string(header) +
                           "coins_small,play,US,USD,\"1.49\",,manual\r\n"
                           "coins_small,apple,US,USD,0.99,,manual\n"
                           "coins_large,play,GB,GBP,3.49,,manual\n";
  sheet("new.csv", text);
  // A relative csv path is resolved against the project folder, as the returned csv shows.
  const json diff = call("prices.diff", {{"csv", "new.csv"}})["result"]["data"];
  EXPECT_EQ(diff["csv"], (folder.path() / "new.csv").string());
  ASSERT_EQ(diff["diff"].size(), 3u);
  // Diff entries follow the sheet's line order. The quoted 1.49 parses as a number and is a change
  // from 0.99, while the Apple line at 0.99 compares as same.
  EXPECT_EQ(diff["diff"][0]["change"], "change");
  EXPECT_EQ(diff["diff"][0]["from"], 0.99);
  EXPECT_EQ(diff["diff"][1]["change"], "same");
  // changed holds one store and product pair per changed line, without the region, and leaves out
  // lines that are the same.
  EXPECT_EQ(diff["changed"], json::parse(R"([{"store":"play","product":"coins_small"},
                                             {"store":"play","product":"coins_large"}])"));

  const auto [dry, refused] = write("owner.prices_import", {{"csv", "new.csv"}}, false);
  EXPECT_EQ(dry["result"]["ok"], true);
  // The plan line gives store, product, region, old price, new price and currency.
  EXPECT_NE(dry["result"]["output"].get<std::string>().find("plan: play coins_small US: 0.99 -> 1.49 USD"),
            std::string::npos)
      << dry.dump();
  EXPECT_EQ(refused["error"]["code"], -32001);
  // The refused call leaves the price at 0.99.
  EXPECT_EQ(price("coins_small", "play", "US"), 0.99);

  EXPECT_EQ(write("owner.prices_import", {{"csv", "new.csv"}}).second["result"]["ok"], true);
  EXPECT_EQ(price("coins_small", "play", "US"), 1.49);
  EXPECT_EQ(price("coins_large", "play", "GB"), 3.49);
  // Once the sheet is applied, comparing it again finds nothing changed.
  EXPECT_EQ(call("prices.diff", {{"csv", "new.csv"}})["result"]["data"]["changed"], json::array());
}

TEST_F(Prices, CatalogEditsAddressListItemsByIdEvenWithDots) {
  // The config is replaced with one whose product and subscription ids contain dots.
  std::ofstream(folder.path() / "tidewarden.config.json") << json{
      {"name", "Harbor Lights"},
      {"products", {{{"id", "coins.small"}, {"usd", 0.99}, {"referenceName", "Coins"}},
                    {{"id", "coins"}, {"usd", 4.99}}}},
      {"subscriptions", {{{"name", "Plus"}, {"subscriptions", {{{"id", "plus.monthly"}, {"period", "P1M"}}}}}}}}.dump();
  // A [key=value] step picks the list item whose field equals the value, and dots inside the
  // brackets are read as part of the value. remove deletes the field, and a missing listings
  // object is created.
  const json ops = json::array({
      json{{"kind", "config"}, {"path", "products[id=coins.small].usd"}, {"value", 1.49}},
      json{{"kind", "config"}, {"path", "products[id=coins.small].listings.de-DE.description"}, {"value", "Münzen"}},
      json{{"kind", "config"}, {"path", "products[id=coins.small].referenceName"}, {"remove", true}},
      json{{"kind", "config"}, {"path", "subscriptions[name=Plus].subscriptions[id=plus.monthly].period"}, {"value", "P1Y"}},
  });
  // ops travels as a JSON string inside args.
  const auto [plan, done] = write("project.edit", {{"ops", ops.dump()}});
  ASSERT_EQ(plan["result"]["data"]["errors"], 0) << plan.dump();
  ASSERT_EQ(done["result"]["ok"], true) << done.dump();
  std::ifstream in(folder.path() / "tidewarden.config.json");
  const json config = json::parse(in);
  // The whole first product is compared, so referenceName must be gone and listings newly made.
  EXPECT_EQ(config["products"][0], json::parse(R"({"id": "coins.small", "usd": 1.49,
                                                  "listings": {"de-DE": {"description": "Münzen"}}})"));
  // The item with id coins is left alone, so the coins.small step did not match it.
  EXPECT_EQ(config["products"][1]["usd"], 4.99);
  EXPECT_EQ(config["subscriptions"][0]["subscriptions"][0]["period"], "P1Y");

  // Each of these paths is malformed and is expected to be counted as exactly one error by a dry
  // run.
  for (const char* bad : {"products[id=coins", "products[=x].usd", "a..b", "products[id=coins]x", "frames[]",
                          "frames[1x].src", "frames[-1].src"}) {
    SCOPED_TRACE(bad);
    const json one = json::array({json{{"kind", "config"}, {"path", bad}, {"value", 1}}});
    json params = {{"project", folder.path().string()}, {"args", {{"ops", one.dump()}}}, {"dryRun", true}};
    // The dry run reports errors as a count in its data, not as a failed call.
    EXPECT_EQ(child.call(++id, "project.edit", params)["result"]["data"]["errors"], 1);
  }
}

TEST_F(Prices, SceneEditsAddressListItemsByPlace) {
  // Scenes are selected by id, and frames by place.
  std::ofstream(folder.path() / "tidewarden.config.json") << json{
      {"name", "Harbor Lights"},
      {"shots", {{"scenes", {{{"id", "title.screen"}, {"frames", {{{"src", "a.png"}}}}}}}}}}.dump();
  const json ops = json::array({
      json{{"kind", "config"}, {"path", "shots.scenes[id=title.screen].frames[0].src"}, {"value", "b.png"}},
      json{{"kind", "config"}, {"path", "shots.scenes[id=title.screen].frames[1].src"}, {"value", "c.png"}},
      // Not the next place: nothing is added.
      json{{"kind", "config"}, {"path", "shots.scenes[id=title.screen].frames[5].src"}, {"value", "d.png"}},
  });
  const auto [plan, done] = write("project.edit", {{"ops", ops.dump()}});
  ASSERT_EQ(plan["result"]["data"]["errors"], 0) << plan.dump();
  ASSERT_EQ(done["result"]["ok"], true) << done.dump();
  std::ifstream in(folder.path() / "tidewarden.config.json");
  // Place 0 is replaced and place 1 appends the next item. Place 5, past the end, adds nothing and
  // is not counted as an error.
  EXPECT_EQ(json::parse(in)["shots"]["scenes"][0]["frames"], json::parse(R"([{"src": "b.png"}, {"src": "c.png"}])"));
}

}  // namespace
