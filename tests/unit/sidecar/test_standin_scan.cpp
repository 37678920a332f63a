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

}  // namespace
}  // namespace tw
