// The stand-in's folder tools: the config check (result, findings, progress lines under the
// request) and the gallery page, written only by a confirmed call with a valid token.
#include <gtest/gtest.h>

#include <array>

#include "core/hex.h"
#include "scratch_folder.h"
#include "sidecar/confirm.h"
#include "standin_child.h"

namespace {

using nlohmann::json;
using standin_test::Child;
using tw::test::read_text;
using tw::test::ScratchFolder;
using tw::test::write_text;

// Runs a child process through its hello handshake and JSON calls to check a project folder and to
// build that folder's screenshot gallery page. make_app lays out a config and one screenshot whose
// names hold angle brackets, so the gallery test can check escaping. The gallery test sends a dry
// run, then a call with a wrong token, then a call with a token from make_confirm_token over the
// same project and args. Only the last of these may write index.html, and the secret given to
// hello as lower hex must be the one used to sign.
const std::array<std::uint8_t, 32> secret = [] {
  std::array<std::uint8_t, 32> s{};
  // Each byte comes from its index, so the secret is the same on every run and matches what
  // make_confirm_token signs with below.
  for (int i = 0; i < 32; ++i) s[i] = static_cast<std::uint8_t>(3 * i + 5);
  return s;
}();

void make_app(const std::filesystem::path& folder) {
  // ASSERT_TRUE in a void helper returns only from make_app, so a failed write ends the helper but
  // leaves the calling test running.
  ASSERT_TRUE(write_text(folder / "tidewarden.config.ts",
                         "export default {\n  name: \"Reef <Run>\",\n  apple: { bundleId: \"com.example.reef\" },\n"
                         "  play: { packageName: \"com.example.reef\" },\n};\n"));
  // The screenshot name carries angle brackets so the gallery test can check that they come out
  // escaped.
  ASSERT_TRUE(write_text(folder / "screenshots" / "apple" / "en-US" / "6.7" / "01 <home>.png", "png"));
}

TEST(StandinFolderTools, CheckOfAKnownFolderIsOkWithProgressLines) {
  ScratchFolder dir;
  const auto folder = dir / "reef";
  make_app(folder);
  Child child;
  child.hello();
  const json answer = child.call(2, "check", {{"project", folder.string()}});
  ASSERT_EQ(answer["result"]["ok"], true) << answer.dump();
  EXPECT_EQ(answer["result"]["data"]["problems"].size(), 0u);
  EXPECT_NE(answer["result"]["output"].get<std::string>().find("0 problems"), std::string::npos);
  int lines = 0;
  // Only progress messages whose params carry a line are counted, and a known folder gives three
  // of them.
  for (const auto& p : child.progress) lines += p["params"].contains("line") ? 1 : 0;
  EXPECT_EQ(lines, 3);
}

TEST(StandinFolderTools, CheckOfAFolderWithoutConfigHasAProblemAndAMissingFolderFails) {
  ScratchFolder dir;
  Child child;
  child.hello();
  const json bare = child.call(2, "check", {{"project", dir.path().string()}});
  EXPECT_EQ(bare["result"]["ok"], false);
  EXPECT_EQ(bare["result"]["data"]["problems"].size(), 1u) << bare.dump();
  // A folder that was never created fails with an error text rather than a list of problems.
  const json gone = child.call(3, "check", {{"project", (dir / "gone").string()}});
  EXPECT_EQ(gone["result"]["ok"], false);
  EXPECT_NE(gone["result"]["error"].get<std::string>().find("no folder"), std::string::npos);
}

TEST(StandinFolderTools, GalleryDryRunNamesThePageAndOnlyATokenWritesIt) {
  ScratchFolder dir;
  const auto folder = dir / "reef";
  make_app(folder);
  Child child;
  child.hello(tw::to_lower_hex(secret));
  // The token is made over project and args only; dryRun and confirmToken go on copies, so this
  // same object signs the applying call.
  const json signed_object = {{"project", folder.string()}, {"args", json::object()}};
  const auto page = folder / "screenshots" / "index.html";

  json dry = signed_object;
  dry["dryRun"] = true;
  const json planned = child.call(2, "shots.gallery", dry);
  ASSERT_EQ(planned["result"]["ok"], true) << planned.dump();
  EXPECT_NE(planned["result"]["output"].get<std::string>().find("would write"), std::string::npos);
  EXPECT_NE(planned["result"]["output"].get<std::string>().find("index.html"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(page));

  json forged = signed_object;
  forged["dryRun"] = false;
  // A token that does not match gets a top-level error instead of a result, and the page stays
  // unwritten.
  forged["confirmToken"] = "00";
  const json refused = child.call(3, "shots.gallery", forged);
  EXPECT_TRUE(refused.contains("error")) << refused.dump();
  EXPECT_FALSE(std::filesystem::exists(page));

  json apply = signed_object;
  apply["dryRun"] = false;
  apply["confirmToken"] = tw::make_confirm_token(secret, "shots.gallery", signed_object).value();
  const json done = child.call(4, "shots.gallery", apply);
  ASSERT_EQ(done["result"]["ok"], true) << done.dump();
  const std::string html = read_text(page);
  // Names from the folder are page text, never markup.
  EXPECT_NE(html.find("01 &lt;home&gt;.png"), std::string::npos);
  EXPECT_EQ(html.find("<home>"), std::string::npos);
}

}  // namespace
