// The checks a folder link passes before the workspace is looked at, with the texts the user
// sees (the home folder written as "~").
#include "accounts/deep_link_folder.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tw {
namespace {

using test::ScratchFolder;
using test::write_text;

// The home folder is passed so that messages show paths under it as "~"; the symlink checks that a
// link is followed to its target.
TEST(DeepLinkFolder, ChecksAndTheirTexts) {
  ScratchFolder home;
  const auto game = home / "games" / "harbor";
  ASSERT_TRUE(write_text(game / "tidewarden.config.ts", "export default {}"));
  ASSERT_TRUE(write_text(home / "games" / "bare" / "readme.txt", "x"));
  // ::symlink returns 0 on success.
  ASSERT_EQ(::symlink(game.c_str(), (home / "link").c_str()), 0);

  auto ok = check_deep_link_folder((home / "link").string(), home.path());
  ASSERT_TRUE(ok) << ok.error();
  // The result is the canonical path of the target, not the path of the link.
  EXPECT_EQ(*ok, std::filesystem::canonical(game)) << "a link leads to the folder it names";

  EXPECT_EQ(check_deep_link_folder((home / "nope").string(), home.path()).error(), "~/nope does not exist");
  EXPECT_EQ(check_deep_link_folder((home / "games/bare/readme.txt").string(), home.path()).error(),
            "~/games/bare/readme.txt is not a folder");
  // A folder that exists but has no config gets a message that also tells the user how to start
  // one.
  EXPECT_EQ(check_deep_link_folder((home / "games/bare").string(), home.path()).error(),
            "~/games/bare has no tidewarden config.\n\nStart one with `tidewarden init` in that folder, or in "
            "tidewarden: App folders > Start an app folder.");
  // With no home folder given, the message shows the full path.
  EXPECT_EQ(check_deep_link_folder((home / "nope").string(), std::nullopt).error(),
            (home / "nope").string() + " does not exist");
}

}  // namespace
}  // namespace tw
