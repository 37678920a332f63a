/*
 * Tests the updater from the text level up to the full install and the automatic task. The covered
 * parts are version parsing and precedence, error wording, feed endpoint rules, date conversion,
 * feed checks against a local HTTPS fixture, minisign verification, and reading and installing the
 * two-program zip package. Key wraps the minisign command-line tool to make throwaway key pairs
 * and signatures, which base64 turns into the text form the code under test takes. UpdateBench
 * pairs a served feed and package with a fake program folder and records each dependency callback.
 * TaskBench drives the automatic task on fake clocks with a scripted check and install.
 */
#include "https_fixture.h"
#include "scratch_folder.h"
#include "tools/zip_maker.h"

#include "updates/auto_task.h"
#include "updates/check.h"
#include "updates/install.h"
#include "updates/version.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;
using nlohmann::json;
using tw::test::HttpsServer;
using tw::test::ScratchFolder;
using tw::test::read_text;
using tw::test::write_text;

namespace {

// The host both feeds the endpoint rules and appears inside the expected messages, so changing it
// changes those texts too.
const char* kHost = "updates.tidewarden.dev";

// Standard Base64 with padding: whole three-byte groups first, then one or two leftover bytes;
// four input bytes give one group of four characters plus two characters and "==", eight in all.
std::string base64(std::string_view bytes) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Three bytes pack into 24 bits, and each 6-bit slice, from the top down, picks one character
    // of the alphabet.
    unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += abc[n >> 18 & 63];
    out += abc[n >> 12 & 63];
    out += abc[n >> 6 & 63];
    out += abc[n & 63];
  }
  if (bytes.size() - i == 1) {
    unsigned n = (unsigned char)bytes[i] << 16;
    out += abc[n >> 18 & 63];
    out += abc[n >> 12 & 63];
    out += "==";
  } else if (bytes.size() - i == 2) {
    unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += abc[n >> 18 & 63];
    out += abc[n >> 12 & 63];
    out += abc[n >> 6 & 63];
    out += '=';
  }
  return out;
}

// Output is discarded, and the std::system status is 0 only when the command succeeds, which the
// callers check with EXPECT_EQ.
int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

// A throwaway minisign key pair in `dir`: public key text as Base64, and a signer.
struct Key {
  fs::path dir;
  std::string pub64;
  explicit Key(fs::path d) : dir(std::move(d)) {
    fs::create_directories(dir);
    // Generates a key pair without a password, overwriting any earlier one in the folder; the
    // minisign tool must be on the PATH.
    EXPECT_EQ(run("minisign -G -W -f -p " + (dir / "k.pub").string() + " -s " + (dir / "k.sec").string()), 0);
    // The whole public key file, comment line included, is Base64-encoded, which is the form the
    // verifier's key argument takes.
    pub64 = base64(read_text(dir / "k.pub"));
  }
  // The Base64 of the whole signature file over `file`.
  std::string sign(const fs::path& file, bool legacy = false) const {
    // The signature goes beside the file as name.minisig, so signing the same file again, with any
    // key, overwrites it.
    fs::path sig = file.string() + ".minisig";
    // -l asks for the legacy, non-prehashed form, so both signature forms can be produced from one
    // file.
    EXPECT_EQ(run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + (dir / "k.sec").string() + " -m " +
                  file.string() + " -x " + sig.string()),
              0);
    return base64(read_text(sig));
  }
};

}  // namespace

TEST(UpdateVersions, ParseVersion) {
  struct Case {
    const char* text;
    std::optional<std::string> parsed;  // "M.m.p[-a.b]"
  };
  // Rebuilds major.minor.patch and the dotted prerelease so each result compares as plain text.
  auto show = [](const tw::VersionValue& v) {
    std::string s = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
    for (std::size_t i = 0; i < v.pre.size(); ++i) s += (i ? "." : "-") + v.pre[i];
    return s;
  };
  // Whitespace around the text is trimmed, the non-ASCII spacing bytes included, and any run of
  // lowercase v is dropped, while uppercase V is refused. Exactly three numeric parts are needed,
  // and empty prerelease identifiers are refused. Build metadata after + is dropped, and leading
  // zeros in the core vanish. Each part must fit 64 bits, so 18446744073709551616 is refused.
  const std::vector<Case> cases = {
      {" v1.2.3 ", "1.2.3"}, {"vv1.2.3", "1.2.3"}, {"\xC2\xA0" "1.2.3\xE3\x80\x80", "1.2.3"},
      {"V1.2.3", std::nullopt}, {"1.2", std::nullopt}, {"1.2.3.4", std::nullopt}, {"1.2.x", std::nullopt},
      {"1..3", std::nullopt}, {"1.2.3-", std::nullopt}, {"1.2.3-a..b", std::nullopt},
      {"1.2.3+build.7", "1.2.3"}, {"1.2.3-rc-1+x", "1.2.3-rc-1"}, {"01.002.3", "1.2.3"},
      {"18446744073709551615.0.0", "18446744073709551615.0.0"}, {"18446744073709551616.0.0", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto v = tw::parse_version(c.text);
    EXPECT_EQ(v ? std::optional(show(*v)) : std::nullopt, c.parsed) << c.text;
  }
}

TEST(UpdateVersions, Precedence) {
  struct Case {
    const char *a, *b;
    bool newer;
  };
  // version_is_newer(a, b) is true only when a ranks strictly higher. Build metadata is ignored,
  // and a release beats its prereleases. Numeric identifiers compare by value (11 over 2), even
  // past 64 bits. Alphanumeric identifiers beat numeric ones, and a longer list beats its own
  // prefix. rc.01 does not beat rc.1, and an unparsable side gives false.
  const std::vector<Case> cases = {
      {"1.0.1", "1.0.0", true},           {"1.0.0", "1.0.0", false},
      {"1.0.0+b2", "1.0.0+b1", false},    {"1.0.0", "1.0.0-rc.1", true},
      {"1.0.0-rc.1", "1.0.0", false},     {"1.0.0-beta.11", "1.0.0-beta.2", true},
      {"1.0.0-alpha.beta", "1.0.0-alpha.1", true}, {"1.0.0-alpha.1", "1.0.0-alpha", true},
      {"1.0.0-alpha", "1.0.0-alpha.1", false},     {"1.0.0-rc.01", "1.0.0-rc.1", false},
      {"2.0.0", "garbage", false},        {"garbage", "1.0.0", false},
      {"1.0.0-1234567890123456789012345", "1.0.0-999", true},
      {"0.9.0", "0.8.77", true},          {"0.8.77", "0.9.0-dev.3", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tw::version_is_newer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
  // Here the arguments run current first and candidate second, the reverse of version_is_newer.
  EXPECT_TRUE(tw::is_newer_release("0.8.77", "0.8.78"));
}

TEST(UpdateVersions, FriendlyErrors) {
  const std::string none = std::string("no update information on ") + kHost + " yet";
  // A 404 or a "not found" in any case means there is no feed yet. A mention of the signature wins
  // over a 404, and the exact platform phrase maps to its own text. Anything else keeps its
  // wording behind the check-failed prefix.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"status 404", none},
      {"Resource Not Found", none},
      {"Signature broke with 404", "the update's signature does not match this app's key: not installed"},
      {"no entry for this platform", "no update for this system in the latest release yet"},
      {"the platform x was not found", none},
      {"connection refused", "update check failed: connection refused"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(tw::friendly_update_error(in, kHost), out) << in;
}

TEST(UpdateCheck, EndpointsAndTheirRule) {
  EXPECT_EQ(tw::update_endpoint("dev", kHost), "https://updates.tidewarden.dev/desktop/dev/latest.json");
  EXPECT_EQ(tw::update_endpoint("beta", kHost), "https://updates.tidewarden.dev/desktop/beta/latest.json");
  // Only lowercase dev and beta get their own feed path; every other channel name, an empty one
  // included, falls back to the default.
  for (const char* other : {"stable", "Dev", "", "nightly"})
    EXPECT_EQ(tw::update_endpoint(other, kHost), "https://updates.tidewarden.dev/desktop/latest.json") << other;
  // An allowed URL gives no error: https only, with the port absent or 443, no user part, the
  // exact host, and a path under /desktop/.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://updates.tidewarden.dev/desktop/latest.json", true},
      {"https://updates.tidewarden.dev:443/desktop/latest.json", true},
      {"http://updates.tidewarden.dev/desktop/latest.json", false},
      {"https://updates.tidewarden.dev:8443/desktop/latest.json", false},
      {"https://u@updates.tidewarden.dev/desktop/latest.json", false},
      {"https://u:p@updates.tidewarden.dev/desktop/latest.json", false},
      {"https://evil.dev/desktop/latest.json", false},
      {"https://updates.tidewarden.dev/other/latest.json", false},
  };
  for (const auto& [u, ok] : cases) EXPECT_EQ(!tw::check_update_endpoint(u, kHost).has_value(), ok) << u;
  // A refused URL comes back as this one text, whatever the reason.
  EXPECT_EQ(tw::check_update_endpoint("https://evil.dev/desktop/x", kHost), "update endpoint not allowed");
}

TEST(UpdateCheck, PublicationDates) {
  // The offset is applied to give UTC with a Z, and fractional seconds are dropped; times before
  // 1970 and non-dates give nothing.
  EXPECT_EQ(tw::shell::rfc3339_to_utc("2026-03-01T10:00:00+02:00"), "2026-03-01T08:00:00Z");
  EXPECT_EQ(tw::shell::rfc3339_to_utc("2026-03-01T00:30:00.123-01:00"), "2026-03-01T01:30:00Z");
  EXPECT_EQ(tw::shell::rfc3339_to_utc("1969-12-31T23:59:59Z"), std::nullopt);
  EXPECT_EQ(tw::shell::rfc3339_to_utc("yesterday"), std::nullopt);
}

class FeedTest : public ::testing::Test {
 protected:
  HttpsServer server;
  // The source holds the host, an empty public key, the running version and a 30-second timeout.
  tw::UpdateSource source{kHost, "", "0.8.77", std::chrono::seconds(30)};

  // server.routes takes the whole table, so each new route is stored in routes_ and the complete
  // table is sent again.
  void feed(const std::string& path, const json& route) { routes_[std::string(kHost) + " " + path] = route; server.routes(routes_); }
  json routes_ = json::object();
};

TEST_F(FeedTest, ChecksEachChannelsFeed) {
  // Stable offers 0.9.0 in the per-platform form with only a linux-x86_64 entry, and the check
  // below expects to find it.
  json doc = {{"version", "0.9.0"}, {"notes", "Faster"}, {"pub_date", "2026-03-01T10:00:00+02:00"},
              {"platforms", {{"linux-x86_64", {{"url", "https://updates.tidewarden.dev/p.zip"}, {"signature", "c2ln"}}}}}};
  feed("/desktop/latest.json", {{"body", doc.dump()}});
  // Dev uses the flat form, with url and signature at the top, and offers the running version,
  // which counts as no update.
  feed("/desktop/dev/latest.json", {{"body", json({{"version", "0.8.77"}, {"url", "u"}, {"signature", "s"}}).dump()}});
  // Beta lists only another platform, which is an error rather than no update.
  feed("/desktop/beta/latest.json", {{"body", json({{"version", "0.9.1"}, {"platforms", {{"windows-x86_64", json::object()}}}}).dump()}});

  auto stable = tw::check_for_update(source, "stable");
  ASSERT_TRUE(stable) << stable.error().message;
  // The outer check is success and the inner one a found release; update_info rewrites the
  // publication date in UTC.
  ASSERT_TRUE(*stable);
  EXPECT_EQ(tw::update_info("0.8.77", "stable", *stable).dump(),
            R"({"current":"0.8.77","channel":"stable","available":"0.9.0","notes":"Faster","date":"2026-03-01T08:00:00Z"})");
  auto dev = tw::check_for_update(source, "dev");
  ASSERT_TRUE(dev);
  EXPECT_FALSE(*dev);
  EXPECT_EQ(tw::update_info("0.8.77", "dev", *dev).dump(),
            R"({"current":"0.8.77","channel":"dev","available":null,"notes":null,"date":null})");
  EXPECT_EQ(tw::check_for_update(source, "beta").error().message, "no update for this system in the latest release yet");
  EXPECT_EQ(server.requests()[0]["path"], "/desktop/latest.json");
  EXPECT_EQ(server.requests()[1]["path"], "/desktop/dev/latest.json");

  routes_.clear();
  server.routes(routes_);
  // With no route left, the fixture's answer maps to the no-information text, while a body that is
  // not JSON gets its own text.
  EXPECT_EQ(tw::check_for_update(source, "stable").error().message,
            "no update information on updates.tidewarden.dev yet");
  feed("/desktop/latest.json", {{"body", "<html>"}});
  EXPECT_EQ(tw::check_for_update(source, "stable").error().message,
            "update check failed: the release feed is not a JSON object");
}

TEST_F(FeedTest, ASilentFeedFailsAtTheLimit) {
  // The stall route never answers, so the 500 ms timeout ends the check, with the prefix and a
  // message naming Timeout.
  feed("/desktop/latest.json", {{"stall", true}, {"body", "{}"}});
  source.timeout = std::chrono::milliseconds(500);
  auto silent = tw::check_for_update(source, "stable");
  ASSERT_FALSE(silent);
  EXPECT_TRUE(silent.error().message.starts_with("update check failed: ")) << silent.error().message;
  EXPECT_NE(silent.error().message.find("Timeout"), std::string::npos) << silent.error().message;
}

TEST(UpdateSignature, MinisignForms) {
  ScratchFolder dir;
  Key key(dir / "key"), other(dir / "other");
  write_text(dir / "pkg", "package bytes");
  const std::string hashed = key.sign(dir / "pkg");
  const std::string legacy = key.sign(dir / "pkg", true);
  // Both the hashed and the legacy signature over the same bytes verify with the signer's key.
  EXPECT_TRUE(tw::shell::verify_minisign("package bytes", hashed, key.pub64));
  EXPECT_TRUE(tw::shell::verify_minisign("package bytes", legacy, key.pub64));
  // Each refusal must mention "signature": changed data, another key's signature, another public
  // key, a Base64 text that is not a valid signature, text that is not Base64, and a key that is
  // too short.
  for (const auto& [data, sig, pub] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"package bytez", hashed, key.pub64},
           {"package bytes", other.sign(dir / "pkg"), key.pub64},
           {"package bytes", hashed, other.pub64},
           {"package bytes", "bm90IGEgc2lnbmF0dXJl", key.pub64},
           {"package bytes", "***", key.pub64},
           {"package bytes", hashed, "AAAA"},
       }) {
    auto verified = tw::shell::verify_minisign(data, sig, pub);
    ASSERT_FALSE(verified);
    EXPECT_NE(verified.error().find("signature"), std::string::npos) << verified.error();
  }
  // A changed trusted comment breaks the global signature.
  std::string file = read_text(dir / "pkg.minisig");
  // Inserts an x right after the "trusted comment: " prefix, 17 bytes in, leaving the rest of the
  // file as it was.
  file.replace(file.find("trusted comment: ") + 17, 0, "x");
  EXPECT_FALSE(tw::shell::verify_minisign("package bytes", base64(file), key.pub64));
}

TEST(UpdatePackage, ExactlyTheTwoPrograms) {
  ScratchFolder dir;
  using tw::test::ZipEntry;
  // Each call rewrites p.zip and returns its bytes.
  auto zip = [&](std::vector<ZipEntry> entries) {
    tw::test::make_zip(dir / "p.zip", entries);
    return read_text(dir / "p.zip");
  };
  // The package must hold exactly the host named tidewarden-desktop and the sidecar named
  // tidewarden, at the top level; their contents come back as host and sidecar.
  auto good = tw::shell::read_update_package(zip({{"tidewarden-desktop", "HOST", 0100755}, {"tidewarden", "SIDE", 0100755}}));
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(good->host, "HOST");
  EXPECT_EQ(good->sidecar, "SIDE");
  // Refused: a single entry, a third entry, the sidecar as a symbolic link, the host as a folder
  // and the host inside a folder; bytes that are not a zip are refused as well.
  const std::vector<std::vector<ZipEntry>> bad = {
      {{"tidewarden-desktop", "H"}},
      {{"tidewarden-desktop", "H"}, {"tidewarden", "S"}, {"extra", "x"}},
      {{"tidewarden-desktop", "H"}, {"tidewarden", "x", 0120777}},
      {{"tidewarden-desktop/", "", 040755}, {"tidewarden", "S"}},
      {{"bin/tidewarden-desktop", "H"}, {"tidewarden", "S"}},
  };
  for (const auto& entries : bad) EXPECT_FALSE(tw::shell::read_update_package(zip(entries)));
  EXPECT_FALSE(tw::shell::read_update_package("not a zip"));
}

TEST(UpdatePackage, AFailedHostRenamePutsTheOldSidecarBack) {
  ScratchFolder dir;
  write_text(dir / "tidewarden", "OLD SIDECAR");
  // A folder in the host's place: the rename over it fails after the sidecar was replaced.
  write_text(dir / "tidewarden-desktop/keep", "x");
  auto done = tw::shell::install_update_package({"NEW HOST", "NEW SIDECAR"}, dir.path());
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().starts_with("update install: ")) << done.error();
  // The old sidecar is back, the folder keeps its file, and no temporary file is left beside the
  // two entries.
  EXPECT_EQ(read_text(dir / "tidewarden"), "OLD SIDECAR");
  EXPECT_EQ(read_text(dir / "tidewarden-desktop/keep"), "x");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

namespace {

struct UpdateBench {
  HttpsServer server;
  ScratchFolder dir;
  Key key{dir / "key"};
  fs::path folder = dir / "app";
  int stops = 0;
  std::vector<fs::path> restarts;
  std::vector<std::uint64_t> progress;
  std::vector<std::string> dialogs;
  bool answer_ok = true;

  UpdateBench() {
    write_text(folder / "tidewarden-desktop", "OLD HOST");
    write_text(folder / "tidewarden", "OLD SIDECAR");
  }

  // Serves a feed offering `version` with a package signed by `signer`.
  void offer(const std::string& version, const Key& signer, bool no_length = false) {
    // Both programs carry mode 0755, and the host's content names the version, so a test can tell
    // which package was installed.
    tw::test::make_zip(dir / "p.zip", {{"tidewarden-desktop", "NEW HOST " + version, 0100755},
                                       {"tidewarden", "NEW SIDECAR", 0100755}});
    std::string sig = signer.sign(dir / "p.zip");
    json doc = {{"version", version},
                {"platforms", {{"linux-x86_64", {{"url", "https://updates.tidewarden.dev/pkg/p.zip"}, {"signature", sig}}}}}};
    // Serving replaces the whole route table, so each offer drops the routes set before it.
    server.routes({{"updates.tidewarden.dev /desktop/latest.json", {{"body", doc.dump()}}},
                   {"updates.tidewarden.dev /pkg/p.zip", {{"body_file", (dir / "p.zip").string()}, {"no_length", no_length}}}});
  }

  tw::UpdateInstallDeps deps() {
    tw::UpdateInstallDeps d;
    // Uses the public key of the bench's own key pair, so packages signed by b.key verify and
    // those signed by any other key do not.
    d.source = {kHost, key.pub64, "0.8.77", std::chrono::seconds(30)};
    d.channel = [] { return std::expected<std::string, tw::CommandError>("stable"); };
    // Records the title, button and message joined by bars, then answers with answer_ok.
    d.confirm = [this](tw::shell::ConfirmDialog dialog) -> std::expected<bool, std::string> {
      dialogs.push_back(dialog.title + "|" + dialog.ok_label + "|" + dialog.message);
      return answer_ok;
    };
    d.stop_sidecar = [this] { ++stops; };
    d.progress = [this](std::uint64_t received, std::optional<std::uint64_t>) { progress.push_back(received); };
    d.program_folder = [this] { return std::expected<fs::path, std::string>(folder); };
    // The restart only records its path and returns, so the install body goes on to report that
    // the restart failed.
    d.restart = [this](const fs::path& p) { restarts.push_back(p); };
    return d;
  }
};

}  // namespace

TEST(UpdateInstall, SignedPackageReplacesBothProgramsAndRestarts) {
  UpdateBench b;
  b.offer("0.9.0", b.key, /*no_length=*/true);
  auto answer = tw::update_install_body(b.deps(), "0.9.0");
  ASSERT_FALSE(answer);  // the fake restart returns
  EXPECT_EQ(answer.error().message, "the program could not restart");
  ASSERT_EQ(b.restarts.size(), 1u);
  EXPECT_EQ(b.restarts[0], b.folder / "tidewarden-desktop");
  EXPECT_EQ(read_text(b.folder / "tidewarden-desktop"), "NEW HOST 0.9.0");
  EXPECT_EQ(read_text(b.folder / "tidewarden"), "NEW SIDECAR");
  // The sidecar takes mode 0755 from the package, and exactly two entries remain, so no temporary
  // file is left behind.
  EXPECT_EQ(fs::status(b.folder / "tidewarden").permissions(), static_cast<fs::perms>(0755));
  EXPECT_EQ(std::distance(fs::directory_iterator(b.folder), fs::directory_iterator()), 2);
  EXPECT_EQ(b.stops, 1);
  ASSERT_FALSE(b.progress.empty());
  // The last progress report equals the package size even though the package was served with
  // no_length.
  EXPECT_EQ(b.progress.back(), fs::file_size(b.dir / "p.zip"));
  ASSERT_EQ(b.dialogs.size(), 1u);
  EXPECT_EQ(b.dialogs[0],
            "Install the update?|Install and restart|tidewarden 0.9.0 is ready (this is 0.8.77).\n\nThe update comes "
            "from updates.tidewarden.dev; its signature is checked against this app's key before anything is "
            "replaced. Then tidewarden restarts.");
  auto package_request = b.server.requests().back();
  // The package download asks for raw bytes through its Accept header.
  EXPECT_EQ(package_request["headers"]["accept"], "application/octet-stream");
}

TEST(UpdateInstall, RefusalsChangeNothing) {
  UpdateBench b;
  Key other(b.dir / "other");
  b.offer("0.9.0", other);
  auto foreign = tw::update_install_body(b.deps(), "0.9.0");
  // A package signed by another key is refused, with the files untouched and no restart. This
  // attempt is the one that reached the dialog, since the count is still one after the next two.
  EXPECT_EQ(foreign.error().message, "the update's signature does not match this app's key: not installed");
  EXPECT_EQ(read_text(b.folder / "tidewarden-desktop"), "OLD HOST");
  EXPECT_EQ(read_text(b.folder / "tidewarden"), "OLD SIDECAR");
  EXPECT_EQ(std::distance(fs::directory_iterator(b.folder), fs::directory_iterator()), 2);
  EXPECT_TRUE(b.restarts.empty());

  b.offer("0.9.1", b.key);
  // The feed's version must match the one asked for, and a feed offering the running version means
  // no update; both refusals stop before the dialog.
  EXPECT_EQ(tw::update_install_body(b.deps(), "0.9.0").error().message,
            "updates.tidewarden.dev now offers 0.9.1 instead of 0.9.0: check again");
  b.offer("0.8.77", b.key);
  EXPECT_EQ(tw::update_install_body(b.deps(), "0.8.77").error().message, "no update available");
  EXPECT_EQ(b.dialogs.size(), 1u);

  b.offer("0.9.0", b.key);
  b.answer_ok = false;
  const int stops = b.stops;
  // Declining yields a successful false, and the sidecar is never stopped.
  auto declined = tw::update_install_body(b.deps(), "0.9.0");
  ASSERT_TRUE(declined);
  EXPECT_FALSE(*declined);
  EXPECT_EQ(b.stops, stops);

  // A package URL that answers 404.
  b.answer_ok = true;
  // The flat-form feed points at a path with no route, and that 404 maps to the no-information
  // text.
  b.server.routes({{"updates.tidewarden.dev /desktop/latest.json",
                    {{"body", json({{"version", "0.9.0"}, {"url", "https://updates.tidewarden.dev/none.zip"}, {"signature", "x"}}).dump()}}}});
  EXPECT_EQ(tw::update_install_body(b.deps(), "0.9.0").error().message,
            "no update information on updates.tidewarden.dev yet");

  // A folder that cannot be written: fails cleanly.
  b.offer("0.9.0", b.key);
  auto d = b.deps();
  // A missing program folder makes the install fail with both prefixes, and the real folder is
  // left alone.
  d.program_folder = [&b] { return std::expected<fs::path, std::string>(b.dir / "no-such-folder"); };
  auto unwritable = tw::update_install_body(d, "0.9.0");
  EXPECT_TRUE(unwritable.error().message.starts_with("update check failed: update install: ")) << unwritable.error().message;
  EXPECT_EQ(read_text(b.folder / "tidewarden-desktop"), "OLD HOST");
}

TEST(UpdateInstall, OversizePackageIsRefused) {
  UpdateBench b;
  json doc = {{"version", "0.9.0"}, {"url", "https://updates.tidewarden.dev/big.zip"}, {"signature", "x"}};
  // The package is 65 MiB, one above the limit. The first route states its length and the second
  // does not, so the refusal holds either way.
  b.server.routes({{"updates.tidewarden.dev /desktop/latest.json", {{"body", doc.dump()}}},
                   {"updates.tidewarden.dev /big.zip", {{"body_size", 65 * 1024 * 1024}}},
                   {"updates.tidewarden.dev /big2.zip", {{"body_size", 65 * 1024 * 1024}, {"no_length", true}}}});
  EXPECT_EQ(tw::update_install_body(b.deps(), "0.9.0").error().message,
            "update check failed: the update package is larger than 64 MiB");
  doc["url"] = "https://updates.tidewarden.dev/big2.zip";
  b.server.routes({{"updates.tidewarden.dev /desktop/latest.json", {{"body", doc.dump()}}},
                   {"updates.tidewarden.dev /big2.zip", {{"body_size", 65 * 1024 * 1024}, {"no_length", true}}}});
  EXPECT_EQ(tw::update_install_body(b.deps(), "0.9.0").error().message,
            "update check failed: the update package is larger than 64 MiB");
  EXPECT_EQ(read_text(b.folder / "tidewarden-desktop"), "OLD HOST");
}

namespace {

// The automatic task on fake clocks: every dependency scripted.
struct TaskBench {
  // Both clocks are fake: advance moves them together, and a test moves wall alone to stand for
  // sleep or a clock change.
  std::chrono::steady_clock::time_point mono{};
  std::chrono::system_clock::time_point wall{std::chrono::seconds(1'800'000'000)};
  // A test sets this to mark a channel switch, and the task's next pass consumes it.
  std::atomic<bool> switched{false};
  std::string channel = "stable";
  std::optional<std::string> offered;  // none: no newer release
  bool check_fails = false;
  bool in_use = false;
  bool install_fails = false;
  std::vector<std::string> log;
  int installs = 0, restarts = 0;

  tw::AutoUpdateTask task() {
    tw::AutoUpdateDeps d;
    d.monotonic = [this] { return mono; };
    d.wall = [this] { return wall; };
    d.channel_switched = &switched;
    d.channel = [this] { return std::optional(channel); };
    // Scripted answer: an error, no newer release, or a release offering the set version.
    d.check = [this](const std::string&) -> std::expected<std::optional<tw::shell::FoundRelease>, tw::CommandError> {
      if (check_fails) return std::unexpected(tw::error_from_message("update check failed: offline"));
      if (!offered) return std::nullopt;
      return std::optional(tw::shell::FoundRelease{*offered, {}, {}, "u", "s"});
    };
    d.window_in_use = [this] { return in_use; };
    d.install = [this](const tw::shell::FoundRelease&) -> std::expected<void, std::string> {
      ++installs;
      if (install_fails) return std::unexpected(std::string("update signature: does not verify"));
      return {};
    };
    d.restart = [this] { ++restarts; };
    // Each entry is the level, a space and the message, which is the form the tests compare
    // against.
    d.log = [this](std::string_view level, const std::string& m) { log.push_back(std::string(level) + " " + m); };
    d.running_version = "0.8.77";
    d.update_host = kHost;
    return tw::AutoUpdateTask(std::move(d));
  }
  void advance(std::chrono::seconds s) {
    mono += s;
    wall += s;
  }
};

}  // namespace

TEST(AutoUpdate, Triggers) {
  TaskBench b;
  // The start pass consumes this pending switch, so the pass five seconds later has no reason to
  // run.
  b.switched = true;  // a switch before the first pass is consumed by it
  auto t = b.task();
  t.begin();
  EXPECT_EQ(t.pass(), "start");
  EXPECT_EQ(b.log.back(), "info auto-update (start): 0.8.77 is current on stable");
  b.advance(std::chrono::seconds(5));
  EXPECT_EQ(t.pass(), std::nullopt);
  b.switched = true;
  b.advance(std::chrono::seconds(5));
  EXPECT_EQ(t.pass(), "channel switched");
  // The machine slept ten minutes: the wall clock jumps, the monotonic one does not.
  b.wall += std::chrono::minutes(10);
  b.advance(std::chrono::seconds(5));
  EXPECT_EQ(t.pass(), "resume");
  // A clock set back is no wake-up.
  b.wall -= std::chrono::hours(2);
  b.advance(std::chrono::seconds(5));
  EXPECT_EQ(t.pass(), std::nullopt);
  // The 15-minute timer counts from the last check. The resume check ran at 15 s, so nothing runs
  // through 910 s, and the pass at 915 s is the first one 900 s after it.
  for (int i = 0; i < 178; ++i) {
    b.advance(std::chrono::seconds(5));
    EXPECT_EQ(t.pass(), std::nullopt) << i;
  }
  b.advance(std::chrono::seconds(5));
  EXPECT_EQ(t.pass(), "every 15 min");
  EXPECT_EQ(b.installs, 0);
}

TEST(AutoUpdate, PostponesFourTimesThenInstalls) {
  TaskBench b;
  b.offered = "0.9.0";
  b.in_use = true;
  auto t = b.task();
  t.begin();
  // The window is in use, so the start pass and three switch passes each postpone, logging 1/4
  // through 4/4.
  t.pass();
  for (int i = 0; i < 3; ++i) {
    b.switched = true;
    t.pass();
  }
  EXPECT_EQ(b.log[0], "info auto-update (start): 0.9.0 on stable waits, the window is in use (1/4)");
  EXPECT_EQ(b.log[3], "info auto-update (channel switched): 0.9.0 on stable waits, the window is in use (4/4)");
  // A failed check keeps the count.
  b.check_fails = true;
  b.switched = true;
  t.pass();
  EXPECT_EQ(b.log.back(), "warn auto-update (channel switched): check of stable failed: update check failed: offline");
  EXPECT_EQ(t.waits(), 4u);
  b.check_fails = false;
  b.switched = true;
  // After four postponements the next offer installs even though the window is still in use, then
  // restarts.
  t.pass();
  EXPECT_EQ(b.log[b.log.size() - 2], "info auto-update (channel switched): installing 0.9.0 from stable (this is 0.8.77)");
  EXPECT_EQ(b.log.back(), "info auto-update: 0.9.0 installed, restarting");
  EXPECT_EQ(b.installs, 1);
  EXPECT_EQ(b.restarts, 1);
}

TEST(AutoUpdate, FailuresAndNoDowngrade) {
  TaskBench b;
  b.offered = "0.9.0";
  b.install_fails = true;
  auto t = b.task();
  t.begin();
  // The raw install error is logged in its friendly wording, there is no restart, and the
  // postponement count stays 0.
  t.pass();
  EXPECT_EQ(b.log.back(),
            "warn auto-update: install of 0.9.0 failed: the update's signature does not match this app's key: not installed");
  EXPECT_EQ(b.restarts, 0);
  EXPECT_EQ(t.waits(), 0u);

  // A feed whose offer is not newer (a comparator that let it through) installs nothing.
  b.offered = "0.8.0";
  b.switched = true;
  t.pass();
  EXPECT_EQ(b.log.back(), "info auto-update (channel switched): stable offers 0.8.0, not newer than 0.8.77: no downgrade");
  EXPECT_EQ(b.installs, 1);
}
