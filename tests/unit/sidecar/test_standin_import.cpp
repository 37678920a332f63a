// The stand-in's fastlane import: a dry run that writes nothing, an apply with a valid token
// that writes the config and listing files, and a folder without fastlane as a failed run.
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

// Drives the child through a fastlane import of a project folder. make_fastlane lays out an
// Appfile and metadata files, a dry run reports the plan and writes nothing, and a call signed
// with make_confirm_token over the same project and args writes the config and listings. The
// secret here is passed to hello as lower hex and also used for signing, so the two must agree.
const std::array<std::uint8_t, 32> secret = [] {
  std::array<std::uint8_t, 32> s{};
  for (int i = 0; i < 32; ++i) s[i] = static_cast<std::uint8_t>(7 * i + 1);
  return s;
}();

void make_fastlane(const std::filesystem::path& folder) {
  // The team id and the review email are written here so the dry run can be checked not to print
  // their values.
  ASSERT_TRUE(write_text(folder / "fastlane" / "Appfile",
                         "app_identifier(\"com.example.reef\")\npackage_name(\"com.example.reef\")\n"
                         "team_id(\"ABCDE12345\")\n"));
  ASSERT_TRUE(write_text(folder / "fastlane" / "metadata" / "en-US" / "name.txt", "Reef Run\n"));
  ASSERT_TRUE(write_text(folder / "fastlane" / "metadata" / "en-US" / "subtitle.txt", "Swim fast"));
  ASSERT_TRUE(write_text(folder / "fastlane" / "metadata" / "review_information" / "email_address.txt", "a@b.c"));
  ASSERT_TRUE(write_text(folder / "fastlane" / "metadata" / "android" / "en-US" / "title.txt", "Reef Run"));
}

TEST(StandinImport, DryRunThenConfirmedApply) {
  ScratchFolder dir;
  const auto folder = dir / "reef";
  make_fastlane(folder);
  Child child;
  child.hello(tw::to_lower_hex(secret));
  // The profile in args is carried into the written config.
  const json signed_object = {{"project", folder.string()}, {"args", {{"profile", "game"}}}};

  json dry = signed_object;
  dry["dryRun"] = true;
  const json planned = child.call(2, "import.fastlane", dry);
  ASSERT_EQ(planned["result"]["ok"], true) << planned.dump();
  const std::string output = planned["result"]["output"].get<std::string>();
  EXPECT_NE(output.find("would create"), std::string::npos);
  // team_id is mentioned by name, while its value, like the review email, stays out of the output.
  EXPECT_NE(output.find("team_id is named only"), std::string::npos);
  EXPECT_EQ(output.find("ABCDE12345"), std::string::npos);
  EXPECT_EQ(output.find("a@b.c"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder / "tidewarden.config.ts"));

  json apply = signed_object;
  apply["dryRun"] = false;
  apply["confirmToken"] = tw::make_confirm_token(secret, "import.fastlane", signed_object).value();
  const json done = child.call(3, "import.fastlane", apply);
  ASSERT_EQ(done["result"]["ok"], true) << done.dump();
  const std::string config = read_text(folder / "tidewarden.config.ts");
  EXPECT_NE(config.find("name: \"Reef Run\""), std::string::npos);
  EXPECT_NE(config.find("profile: \"game\""), std::string::npos);
  EXPECT_NE(config.find("bundleId: \"com.example.reef\""), std::string::npos);
  // The subtitle file becomes the subtitle field of the Apple listing for that locale.
  EXPECT_EQ(json::parse(read_text(folder / "listings" / "apple" / "en-US.json"))["subtitle"], "Swim fast");
  EXPECT_TRUE(std::filesystem::exists(folder / "listings" / "play" / "en-US.json"));

  // The folder now has a config: a second import is refused.
  const json again = child.call(4, "import.fastlane", dry);
  // The refusal is a result with ok false, and it is reached with the dry request, so no token is
  // needed to see it.
  EXPECT_EQ(again["result"]["ok"], false);
}

TEST(StandinImport, FolderWithoutFastlaneIsAFailedRunSayingWhy) {
  ScratchFolder dir;
  Child child;
  child.hello();
  const json answer =
      child.call(2, "import.fastlane", {{"project", dir.path().string()}, {"args", json::object()}, {"dryRun", true}});
  ASSERT_EQ(answer["result"]["ok"], false) << answer.dump();
  // Here the reason is given in output, whereas the check tool puts a missing folder in error.
  EXPECT_NE(answer["result"]["output"].get<std::string>().find("no fastlane folder"), std::string::npos);
}

}  // namespace
