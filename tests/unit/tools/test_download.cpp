#include "https_fixture.h"
#include "scratch_folder.h"
#include "ordinary_user.h"
#include "tools/zip_maker.h"

#include "core/hex.h"
#include "tools/download.h"
#include "tools/info.h"
#include "tools/install.h"
#include "tools/unpack.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <map>
#include <functional>
#include <thread>

namespace fs = std::filesystem;
using nlohmann::json;
using tw::test::HttpsServer;
using tw::test::ScratchFolder;
using tw::test::read_text;
using tw::test::write_text;

namespace {

std::string sha256_hex(std::string_view bytes) {
  unsigned char d[32];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
  return tw::to_lower_hex(d);
}

tw::shell::Url url(std::string_view text) { return *tw::shell::parse_url(text); }

std::vector<json> requests_to(const HttpsServer& server, const std::string& host) {
  std::vector<json> out;
  for (auto& r : server.requests())
    if (r["host"] == host) out.push_back(r);
  return out;
}

// Waits (without a time guess) until the server has seen `n` requests.
void wait_for_requests(const HttpsServer& server, std::size_t n) {
  while (server.requests().size() < n) std::this_thread::yield();
}

// Every entry below `root` (links not followed): its kind, and a file's content or a link's
// target. Compares a folder before and after a step.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string name = fs::relative(it->path(), root).string();
    if (it->is_symlink()) out[name] = "link " + fs::read_symlink(it->path()).string();
    else if (it->is_directory()) out[name] = "folder";
    else out[name] = "file " + read_text(it->path());
  }
  return out;
}

}  // namespace

TEST(DownloadAllowList, Table) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"https://github.com/a/b.tar.xz", true},
      {"https://storage.googleapis.com/x.zip", true},
      {"https://GitHub.com/a", true},  // the parser lower-cases hosts
      {"https://github.com:443/a", true},
      {"http://github.com/a", false},
      {"https://user@github.com/a", false},
      {"https://user:pw@github.com/a", false},
      {"https://:pw@github.com/a", false},
      {"https://github.com:8443/a", false},
      {"https://evil.github.com/a", false},
      {"https://github.com.evil.net/a", false},
      {"https://example.com/a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tw::is_allowed_download_url(url(c.url)), c.allowed) << c.url;

  std::vector<std::string> chain(8, "https://github.com/");
  EXPECT_EQ(tw::download_redirect_policy("https://github.com/x", chain), std::nullopt);
  chain.push_back("https://github.com/");
  EXPECT_EQ(tw::download_redirect_policy("https://github.com/x", chain), "too many redirects");
  chain.resize(1);
  EXPECT_EQ(tw::download_redirect_policy("https://elsewhere.example.com/x", chain),
            "redirect to a host outside the download list");
}

class Downloads : public ::testing::Test {
 protected:
  HttpsServer server;
  ScratchFolder dir;
  std::atomic<bool> cancel{false};

  std::expected<std::string, std::string> get(const std::string& u, std::vector<std::uint64_t>* chunks = nullptr) {
    auto client = tw::build_download_client();
    EXPECT_TRUE(client);
    return tw::download_to_file(**client, url(u), dir / "file", cancel, [&](std::uint64_t n) {
      if (chunks) chunks->push_back(n);
    });
  }
};

TEST_F(Downloads, BodiesStatusesAndRedirects) {
  std::string body(300000, 'z');
  write_text(dir / "body", body);
  json routes = {
      {"github.com /ok", {{"body_file", (dir / "body").string()}}},
      {"github.com /empty", {{"body", ""}}},
      {"github.com /missing", {{"status", 404}, {"body", "no"}}},
      {"github.com /odd", {{"status", 599}, {"body", "no"}}},
      {"github.com /hop", {{"status", 302}, {"headers", {{"Location", "https://objects.githubusercontent.com/gone"}}}}},
      {"objects.githubusercontent.com /gone", {{"status", 404}}},
      {"github.com /out", {{"status", 302}, {"headers", {{"Location", "https://elsewhere.example.com/x"}}}}},
      {"github.com /rel", {{"status", 301}, {"headers", {{"Location", "ok"}}}}},
  };
  for (int i = 0; i < 9; ++i)
    routes["github.com /r" + std::to_string(i)] = {{"status", 302}, {"headers", {{"Location", "/r" + std::to_string(i + 1)}}}};
  routes["github.com /r9"] = {{"body", "end"}};
  server.routes(routes);

  std::vector<std::uint64_t> chunks;
  auto ok = get("https://github.com/ok", &chunks);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(*ok, sha256_hex(body));
  EXPECT_EQ(read_text(dir / "file"), body);
  ASSERT_FALSE(chunks.empty());
  EXPECT_EQ(chunks.back(), body.size());
  auto first = server.requests().front();
  EXPECT_EQ(first["headers"]["user-agent"], "tidewarden-desktop/0.8.77");
  EXPECT_EQ(first["headers"]["accept"], "*/*");

  EXPECT_EQ(*get("https://github.com/empty"), sha256_hex(""));
  EXPECT_TRUE(fs::exists(dir / "file"));
  EXPECT_EQ(fs::file_size(dir / "file"), 0u);

  EXPECT_EQ(get("https://github.com/missing").error(), "download: github.com answered 404 Not Found");
  EXPECT_EQ(get("https://github.com/odd").error(), "download: github.com answered 599 <unknown status code>");
  // The host named is the one asked for, not the redirect's.
  EXPECT_EQ(get("https://github.com/hop").error(), "download: github.com answered 404 Not Found");
  EXPECT_EQ(get("https://github.com/out").error(),
            "download: error following redirect for url (https://github.com/out)");
  EXPECT_TRUE(requests_to(server, "elsewhere.example.com").empty());
  EXPECT_EQ(*get("https://github.com/rel"), sha256_hex(body));

  // r1 → … → r9: eight redirects are followed, a ninth is not.
  EXPECT_EQ(*get("https://github.com/r1"), sha256_hex("end"));
  EXPECT_EQ(get("https://github.com/r0").error(),
            "download: error following redirect for url (https://github.com/r8)");

  auto refused = get("https://elsewhere.example.com/x");
  EXPECT_EQ(refused.error(), "not an allowed download host: elsewhere.example.com");
  EXPECT_TRUE(requests_to(server, "elsewhere.example.com").empty());
}

TEST_F(Downloads, BrokenConnectionsAndCancel) {
  server.routes({
      {"github.com /short", {{"body_size", 100000}, {"stall_after", 10}, {"no_length", false}}},
      {"github.com /stall", {{"stall", true}, {"body_size", 1000}}},
      {"github.com /some", {{"body", "abc"}}},
  });
  // A listed host with nothing behind it.
  ::setenv("TIDEWARDEN_TEST_HTTPS_CONNECT", "github.com:443:127.0.0.1:1", 1);
  EXPECT_EQ(get("https://github.com/some").error(), "download: error sending request for url (https://github.com/some)");
  std::string map = "github.com:443:127.0.0.1:" + std::to_string(server.port());
  ::setenv("TIDEWARDEN_TEST_HTTPS_CONNECT", map.c_str(), 1);

  // Set before the first chunk: the request ends at once, nothing is written.
  cancel = true;
  EXPECT_EQ(get("https://github.com/some").error(), "cancelled");
  EXPECT_TRUE(!fs::exists(dir / "file") || fs::file_size(dir / "file") == 0u);

  // A server that stalls: the cancel ends the waiting request.
  cancel = false;
  std::size_t before = server.requests().size();
  std::thread canceller([&] {
    wait_for_requests(server, before + 1);
    cancel = true;
  });
  EXPECT_EQ(get("https://github.com/stall").error(), "cancelled");
  canceller.join();
}

// Bodies far longer than one chunk: the digest covers every byte in order, whatever the
// client's chunking and however the hashing is spread; a cancel or a failed write midway ends
// the download with its own text and leaves no work running behind it.
TEST_F(Downloads, LongBodiesCancelMidwayAndWriteFailures) {
  // Bytes that never repeat at any block size, so a block hashed twice, skipped or out of
  // order changes the digest.
  std::string body(3'000'017, '\0');
  std::uint32_t x = 12345;
  for (char& c : body) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  write_text(dir / "long", body);
  server.routes({{"github.com /long", {{"body_file", (dir / "long").string()}}}});

  std::vector<std::uint64_t> chunks;
  auto whole = get("https://github.com/long", &chunks);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(*whole, sha256_hex(body));
  EXPECT_EQ(read_text(dir / "file"), body);
  ASSERT_GT(chunks.size(), 1u);
  EXPECT_TRUE(std::is_sorted(chunks.begin(), chunks.end()));
  EXPECT_EQ(chunks.back(), body.size());

  struct Case {
    const char* name;
    fs::path target;
    const char* error;
  };
  const std::vector<Case> cases = {
      // The cancel flag set by the progress callback once a megabyte has arrived.
      {"cancel midway", dir / "file", "cancelled"},
      // A file that takes no bytes: the system's text for the failed write.
      {"write fails", "/dev/full", "No space left on device"},
  };
  for (const auto& c : cases) {
    cancel = false;
    auto client = tw::build_download_client();
    ASSERT_TRUE(client);
    std::uint64_t last = 0;
    auto failed = tw::download_to_file(**client, url("https://github.com/long"), c.target, cancel,
                                       [&](std::uint64_t n) {
                                         last = n;
                                         if (n >= 1'000'000) cancel = true;
                                       });
    ASSERT_FALSE(failed) << c.name;
    EXPECT_EQ(failed.error(), c.error) << c.name;
    if (c.target == dir / "file") {
      // Every chunk reported was written; the one that met the flag was not.
      EXPECT_LT(last, body.size()) << c.name;
      EXPECT_EQ(read_text(c.target), body.substr(0, last)) << c.name;
    }
  }
}

namespace {

struct Events {
  std::mutex m;
  std::vector<json> list;
  tw::ToolEventFn sink() {
    return [this](const nlohmann::ordered_json& e) {
      std::lock_guard l(m);
      list.push_back(json::parse(e.dump()));
    };
  }
  std::vector<std::string> stages() {
    std::lock_guard l(m);
    std::vector<std::string> out;
    for (auto& e : list)
      if (out.empty() || out.back() != e["stage"]) out.push_back(e["stage"]);
    return out;
  }
};

}  // namespace

class InstallJobs : public ::testing::Test {
 protected:
  HttpsServer server;
  ScratchFolder data, work;
  tw::Guarded<tw::DownloadJobs> jobs;
  Events events;
  int stops = 0;
  tw::Manifest manifest = *tw::load_tools_manifest();

  std::expected<std::string, std::string> install(std::string_view tool, std::string_view job = "dl-1") {
    tw::ToolsInstallDeps deps{jobs, data.path(), events.sink(), [this] { ++stops; },
                              [this] { return std::expected<tw::Manifest, std::string>(manifest); }};
    return tw::tools_install_body(deps, tool, job);
  }

  // A tar.xz holding a fake ffmpeg and ffprobe under the pinned folder.
  std::string make_ffmpeg_archive(bool with_probe = true) {
    const fs::path root = work / "src/ffmpeg-n9.0.2-25-g67b60c310b-linux64-gpl-9.0/bin";
    fs::create_directories(root);
    write_text(root / "ffmpeg", "#!/bin/sh\necho 'ffmpeg version 9.0.2-test Copyright'\n");
    fs::permissions(root / "ffmpeg", static_cast<fs::perms>(0644));
    if (with_probe) write_text(root / "ffprobe", "#!/bin/sh\necho probe\n");
    const fs::path archive = work / "ffmpeg.tar.xz";
    std::string cmd = "tar -cJf " + archive.string() + " -C " + (work / "src").string() + " .";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return archive.string();
  }

  bool no_staging() {
    if (!fs::exists(data / "tools")) return true;
    for (const auto& e : fs::directory_iterator(data / "tools"))
      if (e.path().filename().string().starts_with(".staging-")) return false;
    return true;
  }
};

TEST_F(InstallJobs, RefusalsBeforeAnythingIsRegistered) {
  for (auto [tool, job] : std::vector<std::pair<std::string, std::string>>{
           {"FFmpeg", "j"}, {"ffprobe", "j"}, {"", "j"}, {"ffmpeg", std::string(65, 'a')}, {"ffmpeg", "a/b"},
           {"chrome", ""}}) {
    EXPECT_EQ(install(tool, job).error(), "bad tool or job") << tool << " " << job;
  }
  EXPECT_TRUE((*jobs.lock())->empty());
  EXPECT_TRUE(events.list.empty());
  ASSERT_TRUE(tw::register_download_job(jobs, "dl-1"));
  EXPECT_EQ(install("ffmpeg", "dl-1").error(), "this download is already running");
  EXPECT_EQ((*jobs.lock())->size(), 1u);
  EXPECT_TRUE(tw::cancel_download_job(jobs, "dl-1"));
  EXPECT_FALSE(tw::cancel_download_job(jobs, "dl-2"));
}

TEST_F(InstallJobs, FfmpegInstallsAndReportsInOrder) {
  std::string archive = make_ffmpeg_archive();
  std::string bytes = read_text(archive);
  auto& a = manifest.ffmpeg.targets.at("x86_64-unknown-linux-gnu")[0];
  a.sha256 = sha256_hex(bytes);
  for (char& c : a.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));  // case does not matter
  a.size = bytes.size();
  server.routes({{"github.com " + a.url.substr(18), {{"status", 302}, {"headers", {{"Location", "https://objects.githubusercontent.com/asset"}}}}},
                 {"objects.githubusercontent.com /asset", {{"body_file", archive}}}});
  auto done = install("ffmpeg");
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(*done, "ffmpeg version 9.0.2-test Copyright");
  EXPECT_EQ(events.stages(), (std::vector<std::string>{"download", "verify", "unpack", "install", "done"}));
  EXPECT_EQ(events.list.back()["message"], *done);
  EXPECT_EQ(events.list.back()["total"], nullptr);
  EXPECT_EQ(events.list.front()["total"], bytes.size());
  EXPECT_EQ(fs::status(data / "tools/bin/ffmpeg").permissions(), static_cast<fs::perms>(0755));
  EXPECT_TRUE(fs::exists(data / "tools/bin/ffprobe"));
  EXPECT_TRUE(no_staging());
  EXPECT_TRUE((*jobs.lock())->empty());
  EXPECT_EQ(stops, 1);
}

TEST_F(InstallJobs, FfmpegFailuresLeaveNothingBehind) {
  std::string archive = make_ffmpeg_archive(/*with_probe=*/false);
  auto& a = manifest.ffmpeg.targets.at("x86_64-unknown-linux-gnu")[0];
  server.routes({{"github.com " + a.url.substr(18), {{"body_file", archive}}}});

  // The compiled-in digest matches no download.
  auto wrong = install("ffmpeg");
  EXPECT_EQ(wrong.error(),
            "checksum mismatch for /BtbN/FFmpeg-Builds/releases/download/autobuild-2026-10-10-13-04/"
            "ffmpeg-n9.0.2-25-g67b60c310b-linux64-gpl-9.0.tar.xz (deleted)");
  EXPECT_EQ(events.list.back()["stage"], "error");
  EXPECT_EQ(events.list.back()["message"], wrong.error());

  a.sha256 = sha256_hex(read_text(archive));
  auto missing = install("ffmpeg");
  EXPECT_EQ(missing.error(), "ffmpeg-n9.0.2-25-g67b60c310b-linux64-gpl-9.0/bin/ffprobe missing in the archive");
  EXPECT_FALSE(fs::exists(data / "tools/bin/ffmpeg"));
  EXPECT_TRUE(no_staging());
  EXPECT_EQ(stops, 0);
  EXPECT_TRUE((*jobs.lock())->empty());
}

TEST_F(InstallJobs, CancelOfAStalledDownload) {
  auto& a = manifest.ffmpeg.targets.at("x86_64-unknown-linux-gnu")[0];
  server.routes({{"github.com " + a.url.substr(18), {{"stall_after", 5}, {"body_size", 100000}}}});
  std::thread canceller([&] {
    for (;;) {
      {
        std::lock_guard l(events.m);
        if (!events.list.empty()) break;
      }
      std::this_thread::yield();
    }
    tw::cancel_download_job(jobs, "dl-1");
  });
  auto done = install("ffmpeg");
  canceller.join();
  EXPECT_EQ(done.error(), "cancelled");
  EXPECT_EQ(events.list.back()["stage"], "cancelled");
  EXPECT_FALSE(events.list.back().contains("message"));
  EXPECT_TRUE(no_staging());
  EXPECT_FALSE(fs::exists(data / "tools/bin"));
}

TEST_F(InstallJobs, ChromeFromTheChannelsDownloads) {
  tw::test::make_zip(work / "chrome.zip",
                     {{"chrome-linux64/", "", 040755},
                      {"chrome-linux64/chrome", "#!/bin/sh\necho 'Google Chrome for Testing 131.0.6778.85'\n", 0100755},
                      {"chrome-linux64/lib.so", "x", 0100644}});
  const std::string zip_url = "https://storage.googleapis.com/cft/131.0.6778.85/linux64/chrome-linux64.zip";
  json doc = {{"channels",
               {{"Stable",
                 {{"version", "131.0.6778.85"},
                  {"downloads",
                   {{"chrome", json::array({{{"platform", "mac-x64"}, {"url", "https://elsewhere.example.com/x"}},
                                            {{"platform", "linux64"}, {"url", zip_url}}})}}}}}}}};
  write_text(work / "doc.json", doc.dump());
  server.routes({{"googlechromelabs.github.io /chrome-for-testing/last-known-good-versions-with-downloads.json",
                  {{"body_file", (work / "doc.json").string()}}},
                 {"storage.googleapis.com /cft/131.0.6778.85/linux64/chrome-linux64.zip",
                  {{"body_file", (work / "chrome.zip").string()}}}});
  auto done = install("chrome");
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(*done, "Chrome for Testing 131.0.6778.85");
  EXPECT_EQ(events.stages(), (std::vector<std::string>{"resolve", "download", "unpack", "verify", "install", "done"}));
  const auto size = fs::file_size(work / "chrome.zip");
  EXPECT_EQ(events.list[1]["message"], "131.0.6778.85");
  EXPECT_EQ(events.list[1]["total"], size);
  EXPECT_TRUE(fs::is_regular_file(data / "tools/chrome/chrome"));
  EXPECT_TRUE(no_staging());
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(server.requests()[1]["method"], "HEAD");

  // No version for the channel: fails before any archive is asked for.
  write_text(work / "doc.json", json({{"channels", {{"Stable", {{"revision", "1"}}}}}}).dump());
  std::size_t before = server.requests().size();
  EXPECT_EQ(install("chrome", "dl-2").error(), "Chrome for Testing: no version in the endpoint answer");
  EXPECT_EQ(server.requests().size(), before + 1);

  write_text(work / "doc.json", "not json");
  EXPECT_EQ(install("chrome", "dl-3").error(),
            "error decoding response body for url "
            "(https://googlechromelabs.github.io/chrome-for-testing/last-known-good-versions-with-downloads.json)");

  doc["channels"]["Stable"]["downloads"]["chrome"][1]["url"] = "https://elsewhere.example.com/c.zip";
  write_text(work / "doc.json", doc.dump());
  EXPECT_EQ(install("chrome", "dl-4").error(), "Chrome for Testing: unexpected download host elsewhere.example.com");
  doc["channels"]["Stable"]["downloads"]["chrome"].erase(1);
  write_text(work / "doc.json", doc.dump());
  EXPECT_EQ(install("chrome", "dl-5").error(), "Chrome for Testing: no download for linux64");
  EXPECT_TRUE(requests_to(server, "elsewhere.example.com").empty());
  EXPECT_TRUE(fs::is_regular_file(data / "tools/chrome/chrome"));  // the earlier install stays
}

// A Chrome archive that would not work from tools/chrome is refused, whatever its checks in the
// staging folder said, and the copy installed before stays exactly as it was.
TEST_F(InstallJobs, ChromeThatWouldNotWorkInPlaceIsRefusedAndTheInstalledCopyStays) {
  const std::string zip_url = "https://storage.googleapis.com/cft/150.0.7300.0/linux64/chrome-linux64.zip";
  json doc = {{"channels", {{"Stable", {{"version", "150.0.7300.0"},
                                        {"downloads", {{"chrome", json::array({{{"platform", "linux64"},
                                                                                {"url", zip_url}}})}}}}}}}};
  write_text(work / "doc.json", doc.dump());
  server.routes({{"googlechromelabs.github.io /chrome-for-testing/last-known-good-versions-with-downloads.json",
                  {{"body_file", (work / "doc.json").string()}}},
                 {"storage.googleapis.com /cft/150.0.7300.0/linux64/chrome-linux64.zip",
                  {{"body_file", (work / "chrome.zip").string()}}}});
  const std::string good = "#!/bin/sh\necho 'Google Chrome for Testing 150.0.7300.0'\n";
  // Answers only while it lies in a staging folder.
  const std::string staged_only =
      "#!/bin/sh\ncase \"$0\" in */.staging-*) echo 'Google Chrome for Testing 150.0.7300.0';; esac\n";
  const std::string layout = "Chrome for Testing archive has an unexpected layout";
  struct Case {
    const char* what;
    std::vector<tw::test::ZipEntry> entries;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"platform folder links to another folder",
       {{"real/", "", 040755}, {"real/chrome", good, 0100755}, {"chrome-linux64", "real", 0120777}},
       layout},
      {"platform folder links to the archive's top",
       {{"chrome", good, 0100755}, {"chrome-linux64", ".", 0120777}},
       layout},
      {"chrome links to a file beside its folder",
       {{"other/chrome", good, 0100755}, {"chrome-linux64/", "", 040755}, {"chrome-linux64/chrome", "../other/chrome", 0120777}},
       layout},
      {"chrome is a folder", {{"chrome-linux64/chrome/", "", 040755}, {"chrome-linux64/chrome/x", good}}, layout},
      {"chrome runs only from the staging folder",
       {{"chrome-linux64/", "", 040755}, {"chrome-linux64/chrome", staged_only, 0100755}},
       "unexpected version banner: "},
  };

  // The copy installed before: a read-only folder, as Chrome for Testing archives have them.
  write_text(data / "tools/chrome/chrome", "#!/bin/sh\necho 'Google Chrome for Testing 131.0.6778.85'\n");
  fs::permissions(data / "tools/chrome/chrome", static_cast<fs::perms>(0755));
  write_text(data / "tools/chrome/locales/en.pak", "131");
  fs::permissions(data / "tools/chrome/locales", static_cast<fs::perms>(0555));
  const auto before = tree_of(data / "tools");

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    tw::test::make_zip(work / "chrome.zip", c.entries);
    auto done = install("chrome", "dl-" + std::to_string(i));
    ASSERT_FALSE(done) << c.what << ": installed " << *done;
    EXPECT_EQ(done.error(), c.error) << c.what;
    EXPECT_EQ(events.list.back()["stage"], "error") << c.what;
    EXPECT_EQ(tree_of(data / "tools"), before) << c.what;
    EXPECT_EQ(tw::tools_info_entries(manifest, data.path())[1]["installed"], true) << c.what;
    EXPECT_EQ(tw::run_version_banner(data / "tools/chrome/chrome", "--version"),
              "Google Chrome for Testing 131.0.6778.85") << c.what;
  }
  EXPECT_EQ(stops, 0);

  // A good archive replaces the copy, and replaces a link left where the copy belongs.
  tw::test::make_zip(work / "chrome.zip", {{"chrome-linux64/", "", 040755}, {"chrome-linux64/chrome", good, 0100755}});
  for (const char* job : {"dl-good-1", "dl-good-2"}) {
    auto done = install("chrome", job);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(*done, "Chrome for Testing 150.0.7300.0");
    EXPECT_EQ(tree_of(data / "tools"), (std::map<std::string, std::string>{
                                           {"chrome", "folder"}, {"chrome/chrome", "file " + good}}));
    tw::remove_tree(data / "tools/chrome");
    fs::create_directory_symlink(".", data / "tools/chrome");
  }
}

TEST(ChromeLayout, OnlyARealFolderWithARegularChrome) {
  ScratchFolder dir;
  write_text(dir / "real/chrome", "x");
  write_text(dir / "elsewhere/chrome", "x");
  fs::create_directories(dir / "linked-file");
  fs::create_symlink(dir / "elsewhere/chrome", dir / "linked-file/chrome");
  fs::create_directory_symlink("real", dir / "linked-folder");
  fs::create_directories(dir / "folder-chrome/chrome");
  fs::create_directories(dir / "empty");
  fs::create_directories(dir / "dangling");
  fs::create_symlink("nowhere", dir / "dangling/chrome");
  write_text(dir / "a-file", "x");
  const std::vector<std::pair<const char*, bool>> cases = {
      {"real", true},          {"linked-folder", false}, {"linked-file", false}, {"folder-chrome", false},
      {"empty", false},        {"dangling", false},      {"a-file", false},      {"missing", false},
  };
  for (const auto& [name, holds] : cases) EXPECT_EQ(tw::chrome_layout_holds(dir / name), holds) << name;
  EXPECT_EQ(tw::kChromeLayoutRefused, "Chrome for Testing archive has an unexpected layout");
}

// ffmpeg is checked again where it is installed: a link from the archive is installed as the
// file it names, and one that runs only from the staging folder leaves the earlier files.
TEST_F(InstallJobs, FfmpegIsCheckedWhereItIsInstalled) {
  auto& a = manifest.ffmpeg.targets.at("x86_64-unknown-linux-gnu")[0];
  server.routes({{"github.com " + a.url.substr(18), {{"body_file", (work / "ffmpeg.tar.xz").string()}}}});
  const fs::path pinned = "ffmpeg-n9.0.2-25-g67b60c310b-linux64-gpl-9.0/bin";
  // Packs the pinned folder; `link` makes bin/ffmpeg a link to that path.
  auto pack = [&](const std::string& ffmpeg, const std::optional<std::string>& link = std::nullopt) {
    tw::remove_tree(work / "src");
    const fs::path bin = work / "src" / pinned;
    write_text(bin / "ffprobe", "#!/bin/sh\necho probe\n");
    if (link) {
      write_text(work / "src/real/ffmpeg", ffmpeg);
      fs::permissions(work / "src/real/ffmpeg", static_cast<fs::perms>(0755));
      fs::create_symlink(*link, bin / "ffmpeg");
    } else {
      write_text(bin / "ffmpeg", ffmpeg);
    }
    const std::string cmd = "tar -cJf " + (work / "ffmpeg.tar.xz").string() + " -C " + (work / "src").string() + " .";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string bytes = read_text(work / "ffmpeg.tar.xz");
    a.sha256 = sha256_hex(bytes);
    a.size = bytes.size();
  };
  const std::string runs = "#!/bin/sh\necho 'ffmpeg version 9.0.2-test'\n";

  // An absolute link to a file in this job's staging folder: as a link it would dangle once
  // the staging folder is gone.
  pack(runs, (tw::staging_folder(data / "tools", "dl-1") / "u0/real/ffmpeg").string());
  auto linked = install("ffmpeg", "dl-1");
  ASSERT_TRUE(linked) << linked.error();
  EXPECT_EQ(*linked, "ffmpeg version 9.0.2-test");
  EXPECT_FALSE(fs::is_symlink(data / "tools/bin/ffmpeg"));
  EXPECT_EQ(read_text(data / "tools/bin/ffmpeg"), runs);
  EXPECT_EQ(fs::status(data / "tools/bin/ffmpeg").permissions(), static_cast<fs::perms>(0755));
  EXPECT_EQ(tw::tools_info_entries(manifest, data.path())[0]["installed"], true);
  EXPECT_TRUE(no_staging());

  // Runs only from the staging folder: refused after the move, the earlier files put back.
  write_text(data / "tools/bin/keep", "other");
  const auto before = tree_of(data / "tools");
  pack("#!/bin/sh\ncase \"$0\" in */.staging-*) echo 'ffmpeg version 9.0.3-test';; esac\n");
  auto refused = install("ffmpeg", "dl-2");
  ASSERT_FALSE(refused) << *refused;
  EXPECT_EQ(refused.error(), "the downloaded ffmpeg does not run: ");
  EXPECT_EQ(tree_of(data / "tools"), before);
  EXPECT_EQ(tw::run_version_banner(data / "tools/bin/ffmpeg", "-version"), "ffmpeg version 9.0.2-test");
  EXPECT_EQ(stops, 1);
}

TEST_F(InstallJobs, TheProgramsEndCancelsRunningInstallsAndLeavesNoStaging) {
  auto& a = manifest.ffmpeg.targets.at("x86_64-unknown-linux-gnu")[0];
  server.routes({{"github.com " + a.url.substr(18), {{"stall_after", 5}, {"body_size", 100000}}}});
  std::expected<std::string, std::string> stalled;
  std::thread job([&] { stalled = install("ffmpeg", "dl-stalled"); });
  for (;;) {
    {
      std::lock_guard l(events.m);
      if (!events.list.empty()) break;
    }
    std::this_thread::yield();
  }
  tw::abandon_download_jobs(jobs, data / "tools");
  EXPECT_TRUE(no_staging());
  job.join();
  EXPECT_EQ(stalled.error(), "cancelled");

  // A job that does not end in time loses its staging folder all the same, read-only
  // folders included.
  auto flag = tw::register_download_job(jobs, "dl-stuck");
  ASSERT_TRUE(flag);
  const fs::path stuck = tw::staging_folder(data / "tools", "dl-stuck");
  write_text(stuck / "u/chrome-linux64/locales/en.pak", "x");
  fs::permissions(stuck / "u/chrome-linux64/locales", static_cast<fs::perms>(0555));
  fs::permissions(stuck / "u/chrome-linux64", static_cast<fs::perms>(0555));
  tw::abandon_download_jobs(jobs, data / "tools", std::chrono::milliseconds(0));
  EXPECT_FALSE(fs::exists(stuck));
  EXPECT_TRUE(flag->get()->load());
}

// Chrome for Testing archives may hold read-only folders and files. Root deletes inside such a
// folder anyway; an ordinary user cannot.
TEST_F(InstallJobs, ReadOnlyFoldersInstallReplaceAndUninstallAsAnOrdinaryUser) {
  TW_SKIP_AS_ROOT();
  ScratchFolder user("tw-user");
  const fs::path data_dir = user / "data";
  fs::create_directories(data_dir);
  const std::string zip_url = "https://storage.googleapis.com/cft/linux64/chrome-linux64.zip";
  server.routes({{"googlechromelabs.github.io /chrome-for-testing/last-known-good-versions-with-downloads.json",
                  {{"body_file", (work / "doc.json").string()}}},
                 {"storage.googleapis.com /cft/linux64/chrome-linux64.zip", {{"body_file", (work / "chrome.zip").string()}}}});
  auto serve = [&](const std::string& version, const std::string& banner, bool corrupt = false) {
    json doc = {{"channels", {{"Stable", {{"version", version},
                                          {"downloads", {{"chrome", json::array({{{"platform", "linux64"}, {"url", zip_url}}})}}}}}}}};
    write_text(work / "doc.json", doc.dump());
    std::vector<tw::test::ZipEntry> entries = {
        {"chrome-linux64/", "", 040555},
        {"chrome-linux64/chrome", "#!/bin/sh\necho '" + banner + "'\n", 0100555},
        {"chrome-linux64/locales/", "", 040555},
        {"chrome-linux64/locales/en.pak", version, 0100444}};
    if (corrupt) entries.push_back({"chrome-linux64/z.bin", "ZZZZZZZZZZZZ", 0100444});
    tw::test::make_zip(work / "chrome.zip", entries, /*store=*/true);
    if (corrupt) {
      // Changed stored bytes: the entry's CRC-32 no longer matches.
      std::string bytes = read_text(work / "chrome.zip");
      bytes.replace(bytes.find("ZZZZZZZZZZZZ"), 12, "YYYYYYYYYYYY");
      write_text(work / "chrome.zip", bytes);
    }
  };
  // One step as the ordinary user: the install's answer, then what tools/ holds.
  auto step = [&](const std::function<std::string()>& body) {
    return [&] {
      std::string out = body();
      std::vector<std::string> names;
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(data_dir / "tools", ec)) names.push_back(e.path().filename());
      std::sort(names.begin(), names.end());
      for (const auto& n : names) out += " [" + n + "]";
      const fs::path pak = data_dir / "tools/chrome/locales/en.pak";
      if (fs::exists(pak)) out += " pak=" + read_text(pak);
      return out;
    }();
  };
  auto install_as_user = [&](const std::string& job) {
    return step([&] {
      tw::ToolsInstallDeps deps{jobs, data_dir, events.sink(), [] {},
                                [this] { return std::expected<tw::Manifest, std::string>(manifest); }};
      auto done = tw::tools_install_body(deps, "chrome", job);
      return done ? *done : "error: " + done.error();
    });
  };

  serve("131.0.1", "Google Chrome for Testing 131.0.1");
  EXPECT_EQ(install_as_user("dl-1"), "Chrome for Testing 131.0.1 [chrome] pak=131.0.1");
  serve("132.0.2", "Google Chrome for Testing 132.0.2");
  EXPECT_EQ(install_as_user("dl-2"), "Chrome for Testing 132.0.2 [chrome] pak=132.0.2");

  // Failing after unpacking the read-only folders, and failing while unpacking: no staging
  // folder stays, the installed copy is kept.
  serve("133.0.3", "Chromium 133.0.3");
  EXPECT_EQ(install_as_user("dl-3"), "error: unexpected version banner: Chromium 133.0.3 [chrome] pak=132.0.2");
  serve("134.0.4", "Google Chrome for Testing 134.0.4", /*corrupt=*/true);
  const std::string broken = install_as_user("dl-4");
  EXPECT_TRUE(broken.starts_with("error: invalid Zip archive: ")) << broken;
  EXPECT_TRUE(broken.ends_with(" [chrome] pak=132.0.2")) << broken;

  EXPECT_EQ(step([&] {
              auto removed = tw::tools_uninstall_body(data_dir, "chrome", [] {});
              return removed ? std::string("removed") : "error: " + removed.error();
            }),
            "removed");
}
