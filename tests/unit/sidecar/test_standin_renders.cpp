// The stand-in's rendered screenshots: the list under an app folder's `screenshots` folder, and
// one picture as a data URL, refused for any path that leads out of the folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

}  // namespace
