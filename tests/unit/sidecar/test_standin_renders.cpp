// The stand-in's rendered screenshots: the list under an app folder's `screenshots` folder, a
// demo game's own renders, one picture as a data URL (refused for any path that leads out of the
// folder), replacing a picture with a picked file, and the live art with its thumbnails.
#include <gtest/gtest.h>

#include <filesystem>
#include <array>
#include <set>
#include <fstream>

#include "core/hex.h"
#include "sidecar/confirm.h"

#include "standin_child.h"

namespace {

using nlohmann::json;
using standin_test::Child;
using standin_test::TempDir;
namespace fs = std::filesystem;

// The smallest file the stand-in takes for a PNG: signature and header chunk.
void write_png(const fs::path& file, std::uint32_t w, std::uint32_t h) {
  fs::create_directories(file.parent_path());
  std::string bytes = "\x89PNG\r\n\x1a\n";
  bytes += std::string("\0\0\0\x0dIHDR", 8);
  for (std::uint32_t v : {w, h}) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xff);
  }
  bytes += std::string(5, '\0');
  std::ofstream(file, std::ios::binary) << bytes;
}

struct Folder {
  TempDir dir{"tw-renders"};
  fs::path app = dir / "harbor";
  Folder() {
    fs::create_directories(app);
    std::ofstream(app / "tidewarden.config.json")
        << R"({"name":"Harbor Lights","apple":{"bundleId":"com.tidewarden.demo.harborlights"}})";
    write_png(app / "screenshots/apple/en-US/iphone-6.7/02.png", 1290, 2796);
    write_png(app / "screenshots/apple/en-US/iphone-6.7/01.png", 1290, 2796);
    write_png(app / "screenshots/play/en-US/phone/01.png", 1080, 1920);
    write_png(app / "screenshots/play/de-DE/phone/01.png", 1080, 1920);
    std::ofstream(app / "screenshots/play/en-US/phone/notes.txt") << "not a picture";
    write_png(dir / "outside.png", 10, 10);
    fs::create_symlink(dir / "outside.png", app / "screenshots/apple/en-US/iphone-6.7/03.png");
  }
};

TEST(StandinRenders, ListsThePicturesOfEachStoreLanguageAndSize) {
  Folder folder;
  Child child;
  child.hello();
  const json answer = child.call(2, "project.renders", {{"project", folder.app.string()}});
  ASSERT_TRUE(answer.contains("result")) << answer.dump();
  const json& data = answer["result"]["data"];
  ASSERT_EQ(data["variants"].size(), 1u);
  EXPECT_TRUE(data["variants"][0]["id"].is_null());
  const json& langs = data["variants"][0]["langs"];
  ASSERT_EQ(langs.size(), 2u);
  EXPECT_EQ(langs[0]["lang"], "de-DE");
  const json& en = langs[1];
  ASSERT_EQ(en["rows"].size(), 2u);
  EXPECT_EQ(en["rows"][0]["store"], "apple");
  EXPECT_EQ(en["rows"][0]["size"], "iphone-6.7");
  const json& tiles = en["rows"][0]["tiles"];
  ASSERT_EQ(tiles.size(), 2u) << "the link that leads outside is not listed";
  EXPECT_EQ(tiles[0], json({{"kind", "image"}, {"w", 1290}, {"h", 2796}, {"src", "screenshots/apple/en-US/iphone-6.7/01.png"}}));
  EXPECT_EQ(en["rows"][1]["tiles"].size(), 1u) << "the text file is no picture";
}

TEST(StandinRenders, ServesOnlyPicturesInsideTheFolder) {
  Folder folder;
  Child child;
  child.hello();
  const json good = child.call(2, "project.render",
                               {{"project", folder.app.string()}, {"args", {{"file", "screenshots/play/en-US/phone/01.png"}}}});
  ASSERT_TRUE(good["result"]["ok"].get<bool>()) << good.dump();
  const std::string url = good["result"]["data"]["dataUrl"];
  EXPECT_TRUE(url.starts_with("data:image/png;base64,iVBORw0KGgo")) << url;

  std::int64_t id = 3;
  for (const std::string& bad : std::vector<std::string>{"../outside.png", (folder.dir / "outside.png").string(),
                                std::string("screenshots/apple/en-US/iphone-6.7/03.png"), std::string("screenshots/../../outside.png"),
                                std::string(".")}) {
    const json answer = child.call(id++, "project.render", {{"project", folder.app.string()}, {"args", {{"file", bad}}}});
    ASSERT_TRUE(answer.contains("result")) << answer.dump();
    EXPECT_FALSE(answer["result"]["ok"].get<bool>()) << bad;
    EXPECT_FALSE(answer["result"].contains("data") && answer["result"]["data"].contains("dataUrl")) << bad;
  }
  const json text = child.call(id++, "project.render",
                               {{"project", folder.app.string()}, {"args", {{"file", "screenshots/play/en-US/phone/notes.txt"}}}});
  EXPECT_FALSE(text["result"]["ok"].get<bool>());
  const json missing = child.call(id++, "project.render", {{"project", folder.app.string()}});
  EXPECT_EQ(missing["error"]["code"], -32602);
}

// A folder that holds only a config naming a demo game.
struct DemoFolder {
  TempDir dir{"tw-renders"};
  fs::path app = dir / "harbor";
  DemoFolder() {
    fs::create_directories(app);
    std::ofstream(app / "tidewarden.config.json")
        << R"({"name":"Harbor Lights","apple":{"bundleId":"com.tidewarden.demo.harborlights"},"play":{"packageName":"com.tidewarden.demo.harborlights"}})";
  }
};

const std::array<std::uint8_t, 32> secret = [] {
  std::array<std::uint8_t, 32> s{};
  for (int i = 0; i < 32; ++i) s[i] = static_cast<std::uint8_t>(7 * i + 1);
  return s;
}();

json tile_named(const json& data, const std::string& lang, const std::string& size, const std::string& name) {
  for (const auto& l : data["variants"][0]["langs"]) {
    if (l["lang"] != lang) continue;
    for (const auto& r : l["rows"]) {
      if (r["size"] != size) continue;
      for (const auto& t : r["tiles"]) {
        if (t["name"] == name) return t;
      }
    }
  }
  return nullptr;
}

TEST(StandinRenders, ADemoGameFolderHasRendersWithIssuesAndRealPictures) {
  DemoFolder folder;
  Child child;
  child.hello();
  const json answer = child.call(2, "project.renders", {{"project", folder.app.string()}});
  const json& data = answer["result"]["data"];
  EXPECT_EQ(data["dir"], "store/renders");
  EXPECT_EQ(data["variants"][0]["id"], "");
  EXPECT_GT(data["totals"]["images"].get<int>(), 12);
  EXPECT_EQ(data["totals"]["videos"], 1);
  EXPECT_GT(data["totals"]["errors"].get<int>(), 0);
  const json video = tile_named(data, "en-US", "previews", "preview-01.mp4");
  ASSERT_TRUE(video.is_object()) << data.dump();
  EXPECT_EQ(video["kind"], "video");

  std::int64_t id = 3;
  for (const json& t : {tile_named(data, "en-US", "iphone-6.9", "01.png"), tile_named(data, "en-US", "feature", "feature.png")}) {
    const json pic = child.call(id++, "project.render", {{"project", folder.app.string()}, {"args", {{"file", "store/renders/" + t["src"].get<std::string>()}}}});
    ASSERT_EQ(pic["result"]["ok"], true) << pic.dump();
    EXPECT_TRUE(pic["result"]["data"]["dataUrl"].get<std::string>().starts_with("data:image/png;base64,iVBORw0KGgo"));
  }
  const json huge = child.call(id++, "project.render", {{"project", folder.app.string()}, {"args", {{"file", "store/renders/en-US/tablet-10/02.png"}}}});
  EXPECT_EQ(huge["result"]["ok"], false);
  const json unknown = child.call(id++, "project.render", {{"project", folder.app.string()}, {"args", {{"file", "store/renders/en-US/phone/99.png"}}}});
  EXPECT_EQ(unknown["result"]["ok"], false);
}

TEST(StandinRenders, ReplaceDryRunsThenWritesOnlyWithATokenAndTheNextReadShowsIt) {
  DemoFolder folder;
  write_png(folder.dir / "picked.png", 30, 65);
  Child child;
  child.hello(tw::to_lower_hex(secret));
  const std::string to = "store/renders/en-US/iphone-6.9/02.png";
  const json signed_object = {{"project", folder.app.string()}, {"args", {{"from", (folder.dir / "picked.png").string()}, {"to", to}}}};
  json dry = signed_object;
  dry["dryRun"] = true;
  const json planned = child.call(2, "art.replace", dry);
  ASSERT_EQ(planned["result"]["ok"], true) << planned.dump();
  EXPECT_FALSE(planned["result"]["data"]["diff"].empty());
  EXPECT_FALSE(fs::exists(folder.app / to));

  json apply = signed_object;
  apply["dryRun"] = false;
  apply["confirmToken"] = tw::make_confirm_token(secret, "art.replace", signed_object).value();
  const json done = child.call(3, "art.replace", apply);
  ASSERT_EQ(done["result"]["ok"], true) << done.dump();
  EXPECT_TRUE(fs::exists(folder.app / to));
  const json read = child.call(4, "project.renders", {{"project", folder.app.string()}});
  const json tile = tile_named(read["result"]["data"], "en-US", "iphone-6.9", "02.png");
  EXPECT_EQ(tile["w"], 30);
  EXPECT_EQ(tile["h"], 65);

  std::int64_t id = 5;
  for (const json& args : {json{{"from", (folder.dir / "picked.png").string()}, {"to", "../outside.png"}},
                           json{{"from", (folder.dir / "picked.png").string()}, {"to", (folder.dir / "x.png").string()}},
                           json{{"from", (folder.dir / "picked.png").string()}, {"to", "store/renders/a.txt"}},
                           json{{"from", "relative.png"}, {"to", to}}, json{{"from", (folder.dir / "none.png").string()}, {"to", to}}}) {
    const json bad = child.call(id++, "art.replace", {{"project", folder.app.string()}, {"dryRun", true}, {"args", args}});
    ASSERT_TRUE(bad.contains("result")) << bad.dump();
    EXPECT_EQ(bad["result"]["ok"], false) << args.dump();
  }
  EXPECT_FALSE(fs::exists(folder.dir / "outside.png"));
}

TEST(StandinRenders, LiveArtHasEveryStateAndThumbnails) {
  DemoFolder folder;
  Child child;
  child.hello();
  const json credentials = {
      {"ASC_KEY_ID", "ABCDE12345"},
      {"ASC_ISSUER_ID", "0a1b2c3d-0000-1111-2222-333344445555"},
      {"ASC_P8", "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBHkwdwIBAQQg\n-----END PRIVATE KEY-----"},
      {"PLAY_SERVICE_ACCOUNT", R"({"type":"service_account","client_email":"a@demo.iam.gserviceaccount.com",)"
                               R"("private_key":"-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBg\n-----END PRIVATE KEY-----\n"})"}};
  const json live = child.call(2, "art.live", {{"project", folder.app.string()}, {"credentials", credentials}});
  ASSERT_EQ(live["result"]["ok"], true) << live.dump();
  std::set<std::string> states;
  std::string thumb, broken;
  for (const auto& set : live["result"]["data"]["sets"]) {
    for (const auto& t : set["tiles"]) {
      states.insert(t["state"].get<std::string>());
      if (!t.contains("thumb")) continue;
      (t["thumb"].get<std::string>().find("broken") == std::string::npos ? thumb : broken) = t["thumb"];
    }
  }
  EXPECT_EQ(states, (std::set<std::string>{"differs", "missing", "n/a", "same"}));
  ASSERT_FALSE(thumb.empty());
  ASSERT_FALSE(broken.empty());
  const json good = child.call(3, "art.thumb", {{"project", folder.app.string()}, {"credentials", credentials}, {"args", {{"url", thumb}}}});
  EXPECT_TRUE(good["result"]["data"]["dataUrl"].get<std::string>().starts_with("data:image/png;base64,")) << good.dump();
  const json bad = child.call(4, "art.thumb", {{"project", folder.app.string()}, {"credentials", credentials}, {"args", {{"url", broken}}}});
  EXPECT_EQ(bad["result"]["ok"], false);
  const json elsewhere = child.call(5, "art.thumb", {{"project", folder.app.string()}, {"args", {{"url", "https://example.com/a.png"}}}});
  EXPECT_EQ(elsewhere["result"]["ok"], false);
}

TEST(StandinDeclarations, DemoAnswersWithOpenQuestionsAndTheConfigWins) {
  DemoFolder folder;
  Child child;
  child.hello();
  const json first = child.call(2, "project.declarations", {{"project", folder.app.string()}});
  ASSERT_EQ(first["result"]["ok"], true) << first.dump();
  const json& d = first["result"]["data"];
  EXPECT_EQ(d["stores"], json({{"apple", true}, {"play", true}}));
  EXPECT_EQ(d["ask"].size(), 3u) << d["ask"].dump();
  EXPECT_TRUE(d["encryption"].is_null());
  EXPECT_FALSE(d["dataSafety"]["types"].empty());
  EXPECT_FALSE(d["appPrivacy"]["items"].empty());
  EXPECT_NE(d["dataSafety"]["csv"].get<std::string>().find("PSL_DATA_USAGE_RESPONSES:"), std::string::npos);

  std::ofstream(folder.app / "tidewarden.config.json")
      << R"({"name":"Harbor Lights","apple":{"bundleId":"com.tidewarden.demo.harborlights","usesNonExemptEncryption":false,)"
         R"("info":{"contentRights":"DOES_NOT_USE_THIRD_PARTY_CONTENT","ageRating":{"gambling":true,"contests":"NONE"}}},)"
         R"("play":{"packageName":"com.tidewarden.demo.harborlights"},"dataSafety":{"collectsData":false,"accountCreation":["PSL_ACM_NONE"],"partialDeletion":true}})";
  const json second = child.call(3, "project.declarations", {{"project", folder.app.string()}});
  const json& e = second["result"]["data"];
  EXPECT_TRUE(e["ask"].empty()) << e["ask"].dump();
  EXPECT_EQ(e["encryption"], false);
  EXPECT_EQ(e["appInfo"]["ageRating"], json::array({{{"question", "gambling"}, {"value", "true"}}}));
  EXPECT_EQ(e["dataSafety"]["partialDeletion"], true);
  EXPECT_FALSE(e["dataSafety"].contains("dataDeletion"));
}

}  // namespace
