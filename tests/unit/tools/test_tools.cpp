/*
 * Unit tests for the tools layer: the manifest compiled into the program, the per-tool info and
 * uninstall answers, and the unpack helpers that join manifest paths, read version banners and
 * extract zip and tar.xz archives. Each test builds its inputs in a ScratchFolder, often as small
 * shell scripts from write_script or zip files from make_zip, then checks the returned values, the
 * exact error strings and what lands on disk. Some tests change process-wide state: PATH and
 * TIDEWARDEN_TEST_BANNER_LIMIT_MS are set just before the calls that read them and restored after.
 * The alive helper reads /proc, so the process-lifetime checks assume Linux.
 */
#include "scratch_folder.h"
#include "tools/zip_maker.h"

#include "tools/info.h"
#include "tools/manifest.h"
#include "tools/unpack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using tw::test::ScratchFolder;
using tw::test::ZipEntry;
using tw::test::make_zip;
using tw::test::read_text;
using tw::test::write_text;

namespace {

// Puts a shebang line before body and a newline after it, then marks the file 0755 so tests can
// run it as a program.
void write_script(const fs::path& path, const std::string& body) {
  write_text(path, "#!/bin/sh\n" + body + "\n");
  fs::permissions(path, static_cast<fs::perms>(0755));
}

// lstat reports on the path itself, not on a link target; masking with 07777 drops the file-type
// bits, so 0100755 becomes 0755 while setuid, setgid and sticky bits would still show.
unsigned mode_of(const fs::path& path) {
  struct stat st{};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace

TEST(ToolsManifest, CompiledInDocument) {
  auto m = tw::load_tools_manifest();
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->generated, "2026-10-10");
  // These counts pin the exact contents of the compiled-in document, so any edit to it has to
  // update this test.
  EXPECT_EQ(m->ffmpeg.targets.size(), 5u);
  const auto& linux = m->ffmpeg.targets.at("x86_64-unknown-linux-gnu");
  ASSERT_EQ(linux.size(), 1u);
  EXPECT_EQ(linux[0].files.size(), 2u);
  EXPECT_EQ(linux[0].size, 151141436u);
  EXPECT_EQ(linux[0].kind, "tar.xz");
  EXPECT_EQ(m->chrome.platforms.size(), 4u);
  // The aarch64 Linux target has an ffmpeg archive but no chrome platform, so the two maps are
  // keyed independently.
  EXPECT_FALSE(m->chrome.platforms.contains("aarch64-unknown-linux-gnu"));
  EXPECT_EQ(m->ffmpeg.targets.at("aarch64-unknown-linux-gnu").size(), 1u);
  EXPECT_EQ(tw::chrome_platform_for_target(m->chrome.platforms), "linux64");
  // The published digest of every pinned asset, each matched to its own file.
  const std::map<std::string, std::string> digests = {
      {"ffmpeg-n9.0.2-25-g67b60c310b-linux64-gpl-9.0.tar.xz",
       "7e898ca0a18e8620c0caa9af9a728bc01be006398dd5db5a99d53f14de010a9a"},
      {"ffmpeg-n9.0.2-25-g67b60c310b-linuxarm64-gpl-9.0.tar.xz",
       "8f897563d9a39eb5616ab043f29f9018358d1f8c15d4b0d30df0dba71f3a931f"},
      {"ffmpeg-n9.0.2-25-g67b60c310b-win64-gpl-9.0.zip",
       "1b196e14bd13b76c0d33411f8ef4511f8708a459f682b58ca4c0285a793138cf"},
      {"arm64/1789931890_9.0.2/ffmpeg.zip", "c8ed4c4e6978a03c485edbfe4e0a5dc2380f8a30bba5150531b31b094492d924"},
      {"arm64/1789931890_9.0.2/ffprobe.zip", "fcbe839537485eaee7a7a8bc5cbc0f90d53617e80943e8a5b2e31cb851197ea6"},
      {"amd64/1789931006_9.0.2/ffmpeg.zip", "7c6b4125b191cbf773832dc51f424cf2b6bb7da43007d1e066f95909e47cacd4"},
      {"amd64/1789931006_9.0.2/ffprobe.zip", "2322438ed2f6319a691291b247d09c69dcaa3a982460d1f269a7e1af335cfdfd"},
  };
  // seen gathers the digest keys that matched, so the final check proves that every listed asset
  // is used by some archive.
  std::set<std::string> seen;
  for (const auto& [target, archives] : m->ffmpeg.targets) {
    for (const auto& archive : archives) {
      std::vector<std::string> matches;
      for (const auto& [end, digest] : digests)
        if (archive.url.ends_with("/" + end)) matches.push_back(end);
      ASSERT_EQ(matches.size(), 1u) << archive.url;
      EXPECT_EQ(archive.sha256, digests.at(matches[0])) << archive.url;
      seen.insert(matches[0]);
    }
  }
  EXPECT_EQ(seen.size(), digests.size());
}

TEST(ToolsManifest, StrictReader) {
  // Each bad case is the valid compiled-in text edited in a single place.
  std::string doc(tw::tools_manifest_text());
  struct Case {
    std::string text;
    std::string error;  // empty: accepted
  };
  auto without_generated = doc;
  // 26 is the length of the whole generated field, quotes and trailing comma included, so the
  // document stays valid apart from the missing field.
  without_generated.replace(without_generated.find("\"generated\": \"2026-10-10\","), 26, "");
  auto twice = doc;
  // A zero-length replace inserts a second ffmpeg key ahead of chrome.
  twice.replace(twice.find("\"chrome\": {"), 0, "\"ffmpeg\": 1,\n  ");
  auto extra = doc;
  // An unknown field is inserted; its case expects success, so extra fields are tolerated.
  extra.replace(extra.find("\"kind\": \"tar.xz\""), 0, "\"note\": [1, 2],\n          ");
  auto wrong_size = doc;
  // 9 is the digit count of the size, replaced by a string to trigger a type error.
  wrong_size.replace(wrong_size.find("151141436"), 9, "\"big\"");
  // Error texts must match exactly, with the "tools manifest: " prefix; a top-level array fails as
  // the wrong type.
  const std::vector<Case> cases = {
      {without_generated, "tools manifest: missing field `generated`"},
      {twice, "tools manifest: duplicate field `ffmpeg`"},
      {extra, ""},
      {wrong_size, "tools manifest: invalid type: string \"big\", expected u64"},
      {"[]", "tools manifest: invalid type: sequence, expected struct Manifest"},
  };
  for (const auto& c : cases) {
    auto m = tw::parse_tools_manifest(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(m) << m.error();
    } else {
      ASSERT_FALSE(m);
      EXPECT_EQ(m.error(), c.error);
    }
  }
}

TEST(ToolsInfo, AnswersFromManifestAndDisk) {
  ScratchFolder data;
  auto manifest = *tw::load_tools_manifest();
  // One JSON object per tool, ffmpeg first and chrome second, built from the manifest entries for
  // kBuildTarget and the files under the data folder.
  auto info = tw::tools_info_entries(manifest, data.path());
  ASSERT_EQ(info.size(), 2u);
  // dump pins both the key order and every field of the ffmpeg entry; installed is false because
  // nothing exists on disk yet.
  EXPECT_EQ(info[0].dump(),
            R"x({"tool":"ffmpeg","available":true,"version":"9.0.2","size":151141436,)x"
            R"x("license":"GPL-3.0-or-later (ffmpeg built with GPL components)","licenseUrl":"https://ffmpeg.org/legal.html",)x"
            R"x("source":"https://github.com/BtbN/FFmpeg-Builds","installed":false,"folder":"tools/bin"})x");
  EXPECT_EQ(info[1]["tool"], "chrome");
  // Chrome reports no version or size here; both come out as JSON null.
  EXPECT_EQ(info[1]["version"], nullptr);
  EXPECT_EQ(info[1]["size"], nullptr);
  EXPECT_EQ(info[1]["source"], "https://googlechromelabs.github.io/chrome-for-testing/");
  EXPECT_EQ(info[1]["installed"], false);

  // ffprobe alone is not enough; a directory named ffmpeg is, so the check is for existence rather
  // than a regular file.
  write_text(data / "tools/bin/ffprobe", "x");
  EXPECT_EQ(tw::tools_info_entries(manifest, data.path())[0]["installed"], false);
  fs::create_directories(data / "tools/bin/ffmpeg");
  EXPECT_EQ(tw::tools_info_entries(manifest, data.path())[0]["installed"], true);
  // Chrome counts as installed once tools/chrome/chrome exists.
  write_text(data / "tools/chrome/chrome", "x");
  EXPECT_EQ(tw::tools_info_entries(manifest, data.path())[1]["installed"], true);

  // Dropping the build target's ffmpeg entries and every chrome platform turns both tools
  // unavailable, and ffmpeg's size becomes null.
  manifest.ffmpeg.targets.erase(std::string(tw::kBuildTarget));
  manifest.chrome.platforms.clear();
  info = tw::tools_info_entries(manifest, data.path());
  EXPECT_EQ(info[0]["available"], false);
  EXPECT_EQ(info[0]["size"], nullptr);
  EXPECT_EQ(info[1]["available"], false);
}

TEST(ToolsUninstall, RemovesFilesAndStopsTheSidecar) {
  ScratchFolder data, outside;
  int stops = 0;
  // stop stands in for the sidecar stop callback; stops counts how often tools_uninstall_body
  // calls it.
  auto stop = [&] { ++stops; };

  // Nothing installed: still answers and stops the sidecar.
  EXPECT_TRUE(tw::tools_uninstall_body(data.path(), "ffmpeg", stop));
  EXPECT_EQ(stops, 1);

  for (const char* name : {"ffmpeg", "ffprobe", "ffmpeg.exe", "ffprobe.exe", "keep"})
    write_text(data / "tools/bin" / name, "x");
  // Removes ffmpeg and ffprobe with and without .exe, and leaves other files in tools/bin alone.
  EXPECT_TRUE(tw::tools_uninstall_body(data.path(), "ffmpeg", stop));
  EXPECT_FALSE(fs::exists(data / "tools/bin/ffmpeg"));
  EXPECT_FALSE(fs::exists(data / "tools/bin/ffprobe.exe"));
  EXPECT_TRUE(fs::exists(data / "tools/bin/keep"));

  // A link inside tools/chrome goes; what it points at stays.
  write_text(outside / "precious/file", "keep me");
  write_text(data / "tools/chrome/chrome", "x");
  // A directory link inside tools/chrome that points outside the data folder.
  fs::create_directory_symlink(outside / "precious", data / "tools/chrome/link");
  EXPECT_TRUE(tw::tools_uninstall_body(data.path(), "chrome", stop));
  // symlink_status is used so that a dangling link left behind would still count as existing; the
  // whole tools/chrome folder must be gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(data / "tools/chrome")));
  EXPECT_EQ(read_text(outside / "precious/file"), "keep me");
  // Three successful calls so far, one stop each.
  EXPECT_EQ(stops, 3);

  EXPECT_TRUE(tw::tools_uninstall_body(data.path(), "chrome", stop));  // no folder
  // Names are case-sensitive. The repeated chrome call alone takes stops from 3 to 4, so an
  // unknown name fails without calling stop.
  auto unknown = tw::tools_uninstall_body(data.path(), "Chrome", stop);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "unknown tool Chrome");
  EXPECT_EQ(stops, 4);
}

TEST(Unpack, SafeManifestJoin) {
  const fs::path base = "/base";
  // A plain relative name is joined under base.
  EXPECT_EQ(*tw::safe_manifest_join(base, "bin/ffmpeg"), fs::path("/base/bin/ffmpeg"));
  // Inner "." and empty segments are accepted, unlike a leading "./".
  EXPECT_TRUE(tw::safe_manifest_join(base, "a/./b"));
  EXPECT_TRUE(tw::safe_manifest_join(base, "a//b"));
  // Absolute paths, ".." segments, a leading "./" and names starting with a dot are all rejected,
  // and the error echoes the input.
  for (const char* bad : {"/usr/bin/ffmpeg", "./ffmpeg", "../ffmpeg", "a/../b", ".hidden", "a/.x"}) {
    auto joined = tw::safe_manifest_join(base, bad);
    ASSERT_FALSE(joined) << bad;
    EXPECT_EQ(joined.error(), std::string("unsafe path in the manifest: ") + bad);
  }
}

TEST(Unpack, VersionBanners) {
  ScratchFolder dir;
  struct Case {
    const char* body;
    std::optional<std::string> banner;
    bool chrome_ok;
  };
  // Together the cases show that only the first line is kept, surrounding spaces and a trailing CR
  // are trimmed, stderr output also counts, and a failing exit gives no banner; in these cases
  // check_chrome_banner accepts only the banners beginning "Google Chrome for Testing".
  const std::vector<Case> cases = {
      {"echo '  Google Chrome for Testing 131.0.6778.85 '; echo second", "Google Chrome for Testing 131.0.6778.85", true},
      {"echo 'Google Chrome for Testing' >&2", "Google Chrome for Testing", true},
      {"printf 'Google Chrome 131.0\\r\\n'", "Google Chrome 131.0", false},
      {"echo 'Chromium 131.0'", "Chromium 131.0", false},
      {"exit 3", std::nullopt, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const fs::path program = dir / ("p" + std::to_string(i));
    write_script(program, cases[i].body);
    EXPECT_EQ(tw::run_version_banner(program, "--version"), cases[i].banner) << cases[i].body;
    auto checked = tw::check_chrome_banner(program);
    EXPECT_EQ(checked.has_value(), cases[i].chrome_ok) << cases[i].body;
    // On rejection the error repeats the banner, or ends empty when there was none.
    if (!checked) {
      EXPECT_EQ(checked.error(), "unexpected version banner: " + cases[i].banner.value_or(""));
    }
  }
  // A missing program yields no banner rather than an error.
  EXPECT_EQ(tw::run_version_banner(dir / "missing", "-version"), std::nullopt);
  // A program that never ends is killed at the limit and gives no banner.
  write_script(dir / "hang", "echo 'ffmpeg version 1'; exec sleep 600");
  // The third argument is the time limit; 300 ms against a 600 s sleep.
  EXPECT_EQ(tw::run_version_banner(dir / "hang", "-version", std::chrono::milliseconds(300)), std::nullopt);
}

namespace {

// Whether a process with that id still exists (a zombie counts as gone).
bool alive(pid_t pid) {
  // A missing process gives an empty text, and so false.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  // The state letter follows ") " after the command name; rfind finds the last ')', so a command
  // name that itself contains ')' is still handled.
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

}  // namespace

TEST(Unpack, BannerRunThatClosesItsOutputsAndKeepsRunning) {
  ScratchFolder dir;
  const fs::path pid_file = dir / "pid";
  // Prints its banner, closes both outputs, then sleeps in the same process.
  write_script(dir / "chrome", "echo 'Google Chrome for Testing 131.0.6778.85'; echo $$ > " + pid_file.string() +
                                   "; exec >&- 2>&-; exec sleep 600");

  // The limit holds for the exit too, and the message says the banner came but the program
  // had to be stopped.
  ::setenv("TIDEWARDEN_TEST_BANNER_LIMIT_MS", "300", 1);
  // With the variable set, banner_time_limit takes its value in milliseconds; once it is unset the
  // limit returns to 30 s, as checked below.
  EXPECT_EQ(tw::banner_time_limit(), std::chrono::milliseconds(300));
  // The script closes stdout and stderr but keeps running, so the banner read completes while the
  // process lives; only the limit then ends it.
  auto checked = tw::check_chrome_banner(dir / "chrome");
  ::unsetenv("TIDEWARDEN_TEST_BANNER_LIMIT_MS");
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(),
            "unexpected version banner: Google Chrome for Testing 131.0.6778.85 (still running after 300 ms: stopped)");
  // $$ survives exec, so the pid written is that of the sleep itself; it must be killed and
  // reaped, since a zombie counts as gone.
  EXPECT_FALSE(alive(std::stoi(read_text(pid_file))));
  // Removing the file lets the canceller wait for the next run's own pid.
  fs::remove(pid_file);

  // A cancel ends it at once, long before the limit.
  EXPECT_EQ(tw::banner_time_limit(), std::chrono::seconds(30));
  std::atomic<bool> cancel = false;
  // The flag is set only after the script has written its pid, so the cancel arrives while the
  // program is running.
  std::thread canceller([&] {
    while (!fs::exists(pid_file) || read_text(pid_file).empty()) std::this_thread::yield();
    cancel = true;
  });
  // The flag is passed by pointer; a cancel replaces the banner message with the plain error
  // "cancelled".
  auto cancelled = tw::check_chrome_banner(dir / "chrome", &cancel);
  canceller.join();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), "cancelled");
  EXPECT_FALSE(alive(std::stoi(read_text(pid_file))));

  // A whole-second limit reads in seconds; without a banner only the note is shown.
  tw::BannerRun timed{std::nullopt, true, false};
  // shown receives the limit so it can print it: 30 s prints as seconds rather than 30000 ms.
  EXPECT_EQ(timed.shown(std::chrono::seconds(30)), "(still running after 30 s: stopped)");
}

TEST(Unpack, ZipWithModesFoldersAndInsideLinks) {
  ScratchFolder dir;
  // Modes are full st_mode values: 040 for folders, 0100 for files, and 0120 for links, whose
  // content is the target.
  make_zip(dir / "a.zip", {{"top/", "", 040555},
                           {"top/bin/", "", 040755},
                           {"top/bin/tool", "#!/bin/sh\n", 0100755},
                           {"top/readme", "hello", 0100600},
                           {"top/bin/alias", "tool", 0120777},
                           {"top/up", "../top/readme", 0120777}});
  // top/up resolves to a path inside out, so this inside link is accepted.
  auto done = tw::extract_archive(dir / "a.zip", "zip", dir / "out");
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(read_text(dir / "out/top/readme"), "hello");
  EXPECT_EQ(mode_of(dir / "out/top/bin/tool"), 0755u);
  EXPECT_EQ(mode_of(dir / "out/top/readme"), 0600u);
  // top is 0555, so its mode has to be applied after its children are written, or writing them
  // would fail.
  EXPECT_EQ(mode_of(dir / "out/top"), 0555u);  // set after its contents
  EXPECT_EQ(fs::read_symlink(dir / "out/top/bin/alias"), "tool");

  // Setuid, setgid and sticky bits are dropped; the permission bits stay.
  make_zip(dir / "b.zip", {{"sticky/", "", 041777},
                           {"group/", "", 042755},
                           {"group/su", "#!/bin/sh\n", 0104755},
                           {"group/sg", "x", 0102750}});
  done = tw::extract_archive(dir / "b.zip", "zip", dir / "special");
  ASSERT_TRUE(done) << done.error();
  // 041777 becomes 0777: the sticky bit goes, the rwx bits stay.
  EXPECT_EQ(mode_of(dir / "special/sticky"), 0777u);
  EXPECT_EQ(mode_of(dir / "special/group"), 0755u);
  EXPECT_EQ(mode_of(dir / "special/group/su"), 0755u);
  EXPECT_EQ(mode_of(dir / "special/group/sg"), 0750u);
}

TEST(Unpack, ZipThatWouldEscapeWritesNothingOutside) {
  ScratchFolder dir;
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
  };
  // Each case tries to reach outside dest. In the link-through-a-link case, l points at "." and m
  // at "l/..", the parent of dest; in write-through-link, a file is named under a link.
  const std::vector<Case> cases = {
      {"absolute name", {{"/tmp/tw-escape-abs", "x"}}},
      {"dot-dot name", {{"a/../../escape", "x"}}},
      {"absolute link", {{"l", "/tmp", 0120777}}},
      {"link out", {{"a/l", "../../", 0120777}}},
      {"link through a link", {{"l", ".", 0120777}, {"m", "l/..", 0120777}}},
      {"write through link", {{"sub/", "", 040755}, {"l", "sub", 0120777}, {"l/file", "x"}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const fs::path zip = dir / ("e" + std::to_string(i) + ".zip");
    make_zip(zip, cases[i].entries);
    // dest sits alone in a fresh folder, so anything written beside it shows up in the count.
    const fs::path out = dir / ("out" + std::to_string(i)) / "dest";
    auto done = tw::extract_archive(zip, "zip", out);
    ASSERT_FALSE(done) << cases[i].what;
    EXPECT_TRUE(done.error().starts_with("invalid Zip archive: ")) << cases[i].what << ": " << done.error();
    // Nothing beside the destination.
    std::size_t beside = 0;
    // The bool adds 1 for every entry that is not dest.
    for (const auto& e : fs::directory_iterator(out.parent_path())) beside += e.path() != out;
    EXPECT_EQ(beside, 0u) << cases[i].what;
  }
  // The absolute-name case must not have created its file in /tmp.
  EXPECT_FALSE(fs::exists("/tmp/tw-escape-abs"));
}

TEST(Unpack, ZipDamageAndOtherKinds) {
  ScratchFolder dir;
  // Stored rather than compressed, so the file bytes appear as-is in the archive and can be
  // altered.
  make_zip(dir / "c.zip", {{"f", std::string(4096, 'A')}}, /*store=*/true);
  std::string bytes = read_text(dir / "c.zip");
  // at finds the run of 'A' bytes; offset 100 is still inside the 4096-byte data, so the CRC check
  // must fail.
  auto at = bytes.find(std::string(64, 'A'));
  bytes[at + 100] = 'B';
  write_text(dir / "c.zip", bytes);
  auto crc = tw::extract_archive(dir / "c.zip", "zip", dir / "c");
  ASSERT_FALSE(crc);
  EXPECT_TRUE(crc.error().starts_with("invalid Zip archive: ")) << crc.error();

  write_text(dir / "junk.zip", "not a zip");
  EXPECT_TRUE(tw::extract_archive(dir / "junk.zip", "zip", dir / "j").error().starts_with("invalid Zip archive: "));
  // A missing archive also fails, with some non-empty message.
  EXPECT_FALSE(tw::extract_archive(dir / "none.zip", "zip", dir / "n").error().empty());

  auto kind = tw::extract_archive(dir / "c.zip", "rar", dir / "k");
  EXPECT_EQ(kind.error(), "unknown archive kind rar");
  // The destination folder exists even though the kind was refused, so it is created before the
  // kind is checked.
  EXPECT_TRUE(fs::is_directory(dir / "k"));

  write_text(dir / "bad.tar.xz", "not xz");
  auto tar = tw::extract_archive(dir / "bad.tar.xz", "tar.xz", dir / "t");
  ASSERT_FALSE(tar);
  EXPECT_FALSE(tar.error().empty());
  // The error is bounded: 300 characters at up to four bytes each.
  EXPECT_LE(tar.error().size(), 300u * 4);

  // A working tar.xz.
  write_text(dir / "src/pkg/bin/tool", "x");
  // Builds a valid archive with the system tar, -J selecting xz.
  ASSERT_EQ(std::system(("tar -cJf " + (dir / "ok.tar.xz").string() + " -C " + (dir / "src").string() + " pkg").c_str()), 0);
  ASSERT_TRUE(tw::extract_archive(dir / "ok.tar.xz", "tar.xz", dir / "x"));
  EXPECT_EQ(read_text(dir / "x/pkg/bin/tool"), "x");
}

TEST(Unpack, TarErrorIsCutAt300Characters) {
  ScratchFolder dir;
  // A tar that complains at length, found first on the search path.
  write_script(dir / "bin/tar", "printf '%0400d' 0 >&2; exit 2");
  write_script(dir / "quiet/tar", "exit 2");
  // The saved PATH is restored once both calls are done.
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", ((dir / "bin").string() + ":" + path).c_str(), 1);
  auto loud = tw::extract_archive(dir / "a.tar.xz", "tar.xz", dir / "o");
  ::setenv("PATH", ((dir / "quiet").string() + ":" + path).c_str(), 1);
  auto quiet = tw::extract_archive(dir / "a.tar.xz", "tar.xz", dir / "o");
  ::setenv("PATH", path.c_str(), 1);
  // The failing tar's stderr becomes the error, cut to its first 300 characters; a silent failure
  // gives an empty error.
  EXPECT_EQ(loud.error(), std::string(300, '0'));
  EXPECT_EQ(quiet.error(), "");
}
