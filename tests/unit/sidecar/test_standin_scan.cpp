// The stand-in's offline folder scan: it reads the folder on every request, so a plain file
// edit (what the AI fix does) drops the finding the AI may fix.
#include "scratch_folder.h"
#include "standin_child.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

using nlohmann::json;

std::vector<std::string> rules(const json& answer) {
  std::vector<std::string> out;
  for (const auto& f : answer["result"]["data"]["findings"]) out.push_back(f["rule"]);
  return out;
}

TEST(StandinScan, AFileEditDropsTheAiFindingAndKeepsTheOthers) {
  test::ScratchFolder folder("tw-scan");
  test::write_text(folder / "ios" / "Info.plist", "<plist>\n<dict>\n</dict>\n</plist>\n");
  standin_test::Child child;
  child.hello(std::string(64, 'a'));

  const json before = child.call(2, "scan", {{"project", folder.path().string()}});
  ASSERT_EQ(rules(before), (std::vector<std::string>{"ios-privacy-manifest", "play-listing-short", "apple-export-compliance"}));
  const json& ai = before["result"]["data"]["findings"][0];
  EXPECT_EQ(ai["aiFix"], true);
  EXPECT_EQ(ai["evidence"], json::parse(R"([{"file":"ios/Info.plist","line":2,"text":"<dict>"}])"));
  const json& listing = before["result"]["data"]["findings"][1];
  EXPECT_EQ(listing["action"], json::parse(R"({"method":"play.listing","args":{}})"));
  EXPECT_EQ(before["result"]["data"]["findings"][2]["accepted"], "Uses only standard HTTPS");

  test::write_text(folder / "ios" / "PrivacyInfo.xcprivacy", "<plist/>\n");
  const json after = child.call(3, "scan", {{"project", folder.path().string()}});
  EXPECT_EQ(rules(after), (std::vector<std::string>{"play-listing-short", "apple-export-compliance"}));

  const json store_only = child.call(4, "scan", {{"virtual", {{"name", "X"}}}});
  EXPECT_EQ(store_only["error"]["code"], -32602);
}

// A demo game's folder: a risk of every severity, more evidence than the card shows, accepted
// risks with their reasons, the SDKs and the declaration answers only the owner can give.
TEST(StandinScan, ADemoGameFolderReportsEverySeverityAndWhatTheCardShows) {
  test::ScratchFolder folder("tw-scan-demo");
  test::write_text(folder / "tidewarden.config.json",
                   R"({"name":"Harbor Lights","apple":{"bundleId":"com.tidewarden.demo.harborlights"},)"
                   R"("play":{"packageName":"com.tidewarden.demo.harborlights"}})");
  standin_test::Child child;
  child.hello(std::string(64, 'a'));
  const json answer = child.call(2, "scan", {{"project", folder.path().string()}});
  const json& data = answer["result"]["data"];

  std::vector<std::string> open;
  std::vector<std::string> accepted;
  for (const auto& f : data["findings"]) {
    const std::string reason = f["accepted"];
    (reason.empty() ? open : accepted).push_back(f["severity"].get<std::string>() + " " + f["rule"].get<std::string>());
    if (!reason.empty()) {
      EXPECT_FALSE(f["fix"].get<std::string>().empty());
    }
  }
  EXPECT_EQ(open, (std::vector<std::string>{"high ios-privacy-manifest", "medium play-listing-short",
                                            "low play-data-deletion", "blocker apple-iap-restore"}));
  EXPECT_EQ(accepted, (std::vector<std::string>{"low apple-export-compliance", "high play-ads-id"}));

  const json& blocker = data["findings"][4];
  EXPECT_EQ(blocker["aiFix"], true);
  ASSERT_EQ(blocker["evidence"].size(), 4u);
  EXPECT_EQ(blocker["evidence"][0], json::parse(R"({"file":"tidewarden.config.json","line":1})"));
  EXPECT_EQ(data["findings"][5]["accepted"], "Ads run only in the free edition; declared in Play Console");
  EXPECT_EQ(data["findings"][3]["url"], "https://support.google.com/googleplay/android-developer/answer/13327111");
  EXPECT_EQ(data["sdks"], json::parse(R"([{"name":"Beacon Analytics"},{"name":"Gull Ads"},{"name":"Reef Cloud Save"}])"));
  EXPECT_EQ(data["declarations"], json::parse(R"({"items":[{"status":"ask"},{"status":"ask"},{"status":"ok"}],"changed":true})"));
}

}  // namespace
}  // namespace tw
