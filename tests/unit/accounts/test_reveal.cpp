// Revealing and opening files of an app folder: every way out of the folder is refused, and
// only folders, gallery pages and readiness reports open.
#include "accounts/reveal.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tw {
namespace {

using test::ScratchFolder;
using test::write_text;

// Records every path handed to the two actions and reports success (nullopt). The first action
// shows a path and is used when the open argument is false; the second opens it.
struct Recorder {
  std::vector<std::string> shown, opened;
  RevealActions actions() {
    return {[this](const std::filesystem::path& p) -> std::optional<std::string> {
              shown.push_back(p.string());
              return std::nullopt;
            },
            [this](const std::filesystem::path& p) -> std::optional<std::string> {
              opened.push_back(p.string());
              return std::nullopt;
            }};
  }
};

class Reveal : public ::testing::Test {
 protected:
  // Builds the app folder for all tests: plain files, a gallery page, reports directly in and
  // below .tidewarden/reports, a report in text form and one with a long name. Outside the folder
  // it adds secret.txt, plus links leading outside, inside and to nothing.
  void SetUp() override {
    app = root.path() / "game";
    ASSERT_TRUE(write_text(app / "listing" / "en.txt", "x"));
    ASSERT_TRUE(write_text(app / "shots" / "index.html", "x"));
    ASSERT_TRUE(write_text(app / ".tidewarden" / "reports" / "readiness-2026.html", "x"));
    ASSERT_TRUE(write_text(app / ".tidewarden" / "reports" / "deeper" / "readiness-2026.html", "x"));
    ASSERT_TRUE(write_text(app / ".tidewarden" / "reports" / "readiness-2026.txt", "x"));
    ASSERT_TRUE(write_text(app / ".tidewarden" / "reports" / ("readiness-" + std::string(66, 'a') + ".html"), "x"));
    ASSERT_TRUE(write_text(root.path() / "secret.txt", "x"));
    ASSERT_EQ(::symlink((root.path() / "secret.txt").c_str(), (app / "out.txt").c_str()), 0);
    ASSERT_EQ(::symlink("listing/en.txt", (app / "index.html").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (app / "dangling").c_str()), 0);
  }
  ScratchFolder root;
  std::filesystem::path app;
};

TEST_F(Reveal, RefusesEveryWayOutAndEveryBadText) {
  // Each is refused with kNotInsideFolder: climbing out with "..", a leading "./" or ".", an
  // absolute path, a backslash, a 401-character path, two paths with unusual bytes, and a link
  // whose target is outside.
  for (const std::string& rel : std::vector<std::string>{"../secret.txt", "listing/../../secret.txt", "./listing", ".", "/etc",
                                "listing\\en.txt", std::string(401, 'a'), "listing/\x01", "listing/\xc2\x85",
                                "out.txt"}) {
    Recorder r;
    auto result = reveal_in_folder(app, rel, false, r.actions());
    ASSERT_FALSE(result) << rel;
    EXPECT_EQ(result.error(), kNotInsideFolder) << rel;
    EXPECT_TRUE(r.shown.empty());
  }
}

TEST_F(Reveal, ShowsWhatIsInsideAndReportsWhatIsNotThere) {
  // Shown paths are compared with the canonical form of the app folder.
  const auto canonical = std::filesystem::canonical(app);
  // No path and an empty path both show the folder itself. Doubled slashes, an inner "./" and a
  // trailing slash are accepted and shown normalised, although a leading "./" is refused above.
  for (const auto& [rel, expected] : std::vector<std::pair<std::optional<std::string>, std::filesystem::path>>{
           {std::nullopt, canonical},
           {"", canonical},
           {"listing//en.txt", canonical / "listing" / "en.txt"},
           {"listing/./en.txt", canonical / "listing" / "en.txt"},
           {"listing/", canonical / "listing"}}) {
    Recorder r;
    ASSERT_TRUE(reveal_in_folder(app, rel, false, r.actions())) << rel.value_or("<null>");
    EXPECT_EQ(r.shown, std::vector<std::string>{expected.string()});
  }
  Recorder r;
  // A path that does not exist, and a link pointing at nothing, both give "<path>: not there yet"
  // rather than the outside-folder error.
  auto missing = reveal_in_folder(app, "nope/file.png", false, r.actions());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "nope/file.png: not there yet");
  EXPECT_EQ(reveal_in_folder(app, "dangling", false, r.actions()).error(), "dangling: not there yet");
}

TEST_F(Reveal, OpensOnlyFoldersGalleriesAndReports) {
  // Opening (true) is allowed for a folder, a gallery index.html and a readiness .html lying
  // directly in .tidewarden/reports.
  for (const std::string rel : {"listing", "shots/index.html", ".tidewarden/reports/readiness-2026.html"}) {
    Recorder r;
    ASSERT_TRUE(reveal_in_folder(app, rel, true, r.actions())) << rel;
    EXPECT_EQ(r.opened.size(), 1u);
  }
  // Text files, reports one folder deeper, a report not ending in .html, a report with a
  // 66-character tail and a link named index.html are all refused for opening. Each one can still
  // be revealed, as the last check in the loop shows.
  for (const std::string& rel : std::vector<std::string>{"listing/en.txt", ".tidewarden/reports/deeper/readiness-2026.html",
                                ".tidewarden/reports/readiness-2026.txt",
                                ".tidewarden/reports/readiness-" + std::string(66, 'a') + ".html",
                                // A link named index.html opens nothing it points to.
                                "index.html"}) {
    Recorder r;
    auto result = reveal_in_folder(app, rel, true, r.actions());
    ASSERT_FALSE(result) << rel;
    EXPECT_EQ(result.error(), kOnlyFoldersOpen);
    EXPECT_TRUE(r.opened.empty());
    EXPECT_TRUE(reveal_in_folder(app, rel, false, r.actions())) << "revealing is allowed: " << rel;
  }
}

TEST_F(Reveal, OpenerFailureIsTheError) {
  // Whichever action runs, the text it returns becomes the error; false runs the show action, true
  // the open action.
  RevealActions failing{[](const std::filesystem::path&) { return std::optional<std::string>("no file manager"); },
                        [](const std::filesystem::path&) { return std::optional<std::string>("no handler"); }};
  EXPECT_EQ(reveal_in_folder(app, std::nullopt, false, failing).error(), "no file manager");
  EXPECT_EQ(reveal_in_folder(app, std::nullopt, true, failing).error(), "no handler");
}

}  // namespace
}  // namespace tw
