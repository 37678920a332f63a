// The pieces of the app folder commands that need no sidecar: the config check, the CLI pin
// and the folder's JSON forms.
#include "accounts/app_folders.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

using test::ScratchFolder;
using test::write_text;

// Three states in turn: an empty folder, a directory that only carries a config's name (refused,
// as it is not a regular file), then a real tidewarden.config.json file (accepted).
TEST(AppFolders, ConfigCheckWantsARegularFile) {
  ScratchFolder dir;
  EXPECT_FALSE(has_project_config(dir.path()));
  std::filesystem::create_directories(dir / "tidewarden.config.ts");
  EXPECT_FALSE(has_project_config(dir.path()));
  ASSERT_TRUE(write_text(dir / "tidewarden.config.json", "{}"));
  EXPECT_TRUE(has_project_config(dir.path()));
}

TEST(AppFolders, CliPin) {
  // Builds package.json text from raw JSON values, so strings and bare numbers can both be tried;
  // the comma is added only when both sections are present.
  auto pin = [](std::string dev, std::string deps = "") {
    std::string text = "{";
    if (!dev.empty()) text += "\"devDependencies\":{\"tidewarden\":" + dev + "}";
    if (!deps.empty()) text += std::string(dev.empty() ? "" : ",") + "\"dependencies\":{\"tidewarden\":" + deps + "}";
    return cli_pin_of_package(text + "}");
  };
  EXPECT_EQ(pin("\"^0.8.70\""), "^0.8.70");
  EXPECT_EQ(pin("\"0.8.77\""), std::nullopt);
  EXPECT_EQ(pin("\" v0.8.77 \""), std::nullopt);
  // Each value here is refused: a tag word, a version of two parts, one of four parts, one with an
  // empty part, and a number instead of a string.
  for (const char* none : {"\"latest\"", "\"0.8\"", "\"1.2.3.4\"", "\"1..3\"", "7"})
    EXPECT_EQ(pin(none, ""), std::nullopt) << none;
  EXPECT_EQ(pin("\"1.2.3-beta\""), "1.2.3-beta");
  // When both sections name tidewarden, the devDependencies value wins.
  EXPECT_EQ(pin("\"~1.0.0\"", "\"2.0.0\""), "~1.0.0");
  // A devDependencies value that is not a string does not count, so the dependencies value is used
  // instead.
  EXPECT_EQ(pin("5", "\"2.0.0\""), "2.0.0");
  EXPECT_EQ(cli_pin_of_package("not json"), std::nullopt);
}

TEST(AppFolders, ViewOfAMissingFolder) {
  ScratchFolder dir;
  Project p;
  p.id = "0000000000000001";
  p.path = (dir / "gone").string();
  p.name = "Gone";
  p.play_account = "p";
  p.added = "2026-01-01T00:00:00Z";
  // A folder that does not exist gives "missing":true and a null pin; the unset Apple account is
  // written as null, and the keys come out in this fixed order.
  EXPECT_EQ(write_project_view(p, read_cli_pin(p)).dump(),
            R"({"id":"0000000000000001","path":")" + p.path +
                R"(","name":"Gone","playAccount":"p","appleAccount":null,"added":"2026-01-01T00:00:00Z","missing":true,"tidewardenPin":null})");
  std::filesystem::create_directories(p.path);
  ASSERT_TRUE(write_text(std::filesystem::path(p.path) / "package.json",
                         R"({"devDependencies":{"tidewarden":"^0.8.70"}})"));
  // Once the folder exists with a package.json, the same read finds the folder and its pin.
  auto pin = read_cli_pin(p);
  EXPECT_FALSE(pin.missing);
  EXPECT_EQ(pin.pin, "^0.8.70");
}

}  // namespace
}  // namespace tw
