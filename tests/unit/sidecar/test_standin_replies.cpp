// The stand-in's reply drafts as files in the app folder, the readiness report and the analytics
// snapshot: each change happens only with a confirm token, and the next reads show it.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "sidecar/confirm.h"
#include "standin_child.h"

namespace {

using nlohmann::json;
using standin_test::Child;
using standin_test::TempDir;
namespace fs = std::filesystem;

using standin_test::hex_of;
using standin_test::keys;
using standin_test::secret;

class Replies : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(folder.path() / "tidewarden.config.json")
        << R"({"name": "Harbor Lights", "apple": {"bundleId": "com.tidewarden.demo.harborlights",)"
        << R"( "appId": "6450112233"}, "play": {"packageName": "com.tidewarden.demo.harborlights"}})";
    child.hello(hex_of(secret));
  }
  json call(const std::string& method, json params) { return child.call(++id, method, std::move(params)); }
  json project() const { return {{"project", folder.path().string()}, {"credentials", keys}}; }
  // The dry run, then the confirmed run with a token for exactly these params.
  json write(const std::string& method, const json& args, bool with_token = true) {
    const json signed_object = {{"project", folder.path().string()}, {"args", args}};
    json dry = signed_object;
    dry["dryRun"] = true;
    dry["credentials"] = keys;
    call(method, dry);
    json apply = signed_object;
    apply["dryRun"] = false;
    apply["credentials"] = keys;
    if (with_token) apply["confirmToken"] = tw::make_confirm_token(secret, method, signed_object).value();
    return call(method, apply);
  }
  json drafts() { return call("reviews.drafts", project())["result"]["data"]["drafts"]; }

  TempDir folder;
  Child child;
  std::int64_t id = 1;
};

TEST_F(Replies, DraftSaveApproveSendAndTheReplyShowsOnTheReview) {
  EXPECT_EQ(drafts(), json::array());
  const json reviews = call("reviews.list", project())["result"]["data"];
  std::size_t open = 0;
  for (const auto& r : reviews) open += !r.contains("reply");
  ASSERT_GT(open, 0u);

  EXPECT_EQ(write("reviews.draft", {{"days", 30}}, false)["error"]["code"], -32001);
  EXPECT_EQ(drafts().size(), 0u);
  EXPECT_EQ(write("reviews.draft", {{"days", 30}})["result"]["ok"], true);
  const json list = drafts();
  ASSERT_EQ(list.size(), open);
  const std::string file = fs::path(list[0]["file"].get<std::string>()).filename().string();
  EXPECT_TRUE(list[0]["file"].get<std::string>().starts_with(".tidewarden/replies/"));

  EXPECT_EQ(write("reviews.approve", {{"file", file}})["result"]["ok"], true);
  EXPECT_EQ(drafts()[0]["approved"], true);
  // Saving a new text clears the approval.
  EXPECT_EQ(write("reviews.reply", {{"file", file}, {"text", "Fixed in 2.4, thank you!"}})["result"]["ok"], true);
  EXPECT_EQ(drafts()[0]["approved"], false);
  EXPECT_EQ(drafts()[0]["reply"], "Fixed in 2.4, thank you!");
  EXPECT_EQ(write("owner.reply_send", {{"file", file}})["result"]["ok"], false);  // not approved
  EXPECT_EQ(write("reviews.approve", {{"file", file}})["result"]["ok"], true);
  const json sent = write("owner.reply_send", {{"file", file}});
  EXPECT_EQ(sent["result"]["ok"], true) << sent.dump();
  EXPECT_TRUE(drafts()[0].contains("sent"));

  std::size_t replied = 0;
  const json after = call("reviews.list", project());
  for (const auto& r : after["result"]["data"])
    replied += r.contains("reply") && r["reply"]["text"] == "Fixed in 2.4, thank you!";
  EXPECT_EQ(replied, 1u) << after.dump();
}

TEST_F(Replies, OnlyPlainDraftNamesAreTaken) {
  ASSERT_EQ(write("reviews.draft", {{"days", 30}})["result"]["ok"], true);
  for (const char* name : {"../tidewarden.config.json", "/etc/passwd", "a\\b.md", "..", "missing.md", "x.txt"}) {
    SCOPED_TRACE(name);
    json p = project();
    p["args"] = {{"file", name}, {"undo", true}};
    p["dryRun"] = true;
    EXPECT_EQ(call("reviews.approve", p)["result"]["ok"], false);
  }
  const json list = drafts();
  const std::string file = fs::path(list[0]["file"].get<std::string>()).filename().string();
  for (const json& text : {json(""), json("-flag"), json(std::string(6001, 'x')), json(5)}) {
    json p = project();
    p["args"] = {{"file", file}, {"text", text}};
    p["dryRun"] = true;
    EXPECT_EQ(call("reviews.reply", p)["result"]["ok"], false) << text.dump().substr(0, 20);
  }
}

TEST_F(Replies, ReportIsWrittenUnderReportsAndAnalyticsNeedASnapshot) {
  const json report = call("report", project())["result"];
  ASSERT_EQ(report["ok"], true) << report.dump();
  const std::string path = report["data"]["path"];
  EXPECT_TRUE(path.starts_with(".tidewarden/reports/readiness-") && path.ends_with(".html")) << path;
  EXPECT_TRUE(fs::is_regular_file(folder.path() / path));
  EXPECT_EQ(report["data"]["stores"], json::parse(R"(["apple","play"])"));

  const json none = call("analytics.compare", project())["result"];
  EXPECT_EQ(none["ok"], false);
  EXPECT_NE(none["error"].get<std::string>().find("no snapshots"), std::string::npos);
  EXPECT_EQ(write("analytics.snapshot", json::object())["result"]["ok"], true);
  const json after = call("analytics.compare", project())["result"];
  EXPECT_EQ(after["ok"], true);
  EXPECT_EQ(after["data"]["snapshots"], 1);
}

}  // namespace
