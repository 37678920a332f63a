// The stand-in tool, driven as a child over its pipes the way the desktop program drives it.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

#include "sidecar/confirm.h"
#include "standin_child.h"

namespace {

using nlohmann::json;
using standin_test::Child;
using standin_test::TempDir;

using standin_test::hex_of;
using standin_test::keys;
using standin_test::secret;

// A project given inline as "virtual" instead of a folder; the tests pass it together with keys to
// the store reads and signed changes.
const json harbor = {{"name", "com.tidewarden.demo.harborlights"},
                     {"apple", {{"bundleId", "com.tidewarden.demo.harborlights"}, {"appId", "6450112233"}}},
                     {"play", {{"packageName", "com.tidewarden.demo.harborlights"}}}};

// Wall-clock milliseconds since the epoch; expiries handed to sign_confirm_token are counted in
// these units.
std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// EXPECT rather than ASSERT because the function returns a value; on failure the empty string
// makes the later write be refused instead of stopping the test here.
std::string token_for(const std::string& method, const json& signed_object) {
  auto token = tw::make_confirm_token(secret, method, signed_object);
  EXPECT_TRUE(token.has_value());
  return token.value_or("");
}

// A request of a confirmed change: the signed object plus what the host adds around it.
json confirmed_params(json signed_object, const std::optional<std::string>& token) {
  // dryRun, credentials and the token go on top of the signed members, so the token only covers
  // the object passed in; a nullopt token leaves confirmToken out entirely.
  signed_object["dryRun"] = false;
  signed_object["credentials"] = keys;
  if (token) signed_object["confirmToken"] = *token;
  return signed_object;
}

// Returns the en-US title from the live listing's "play" languages, or "" when that language is
// missing.
std::string play_title(Child& child, std::int64_t id) {
  const json live = child.call(id, "listing.live", {{"virtual", harbor}, {"credentials", keys}});
  for (const json& language : live["result"]["data"]["play"]) {
    if (language["language"] == "en-US") return language["title"].get<std::string>();
  }
  return "";
}

// Returns the userFraction of the first production release that has one, or -1 when none does;
// before any change the demo data gives 0.2.
double harbor_rollout(Child& child, std::int64_t id) {
  const json status = child.call(id, "play.status", {{"virtual", harbor}, {"credentials", keys}});
  for (const auto& track : status["result"]["data"]["tracks"]) {
    if (track["track"] != "production") continue;
    for (const auto& release : track["releases"]) {
      if (release.contains("userFraction")) return release["userFraction"].get<double>();
    }
  }
  return -1;
}

// --- Start and stop --------------------------------------------------------------------

TEST(StandinCommandLine, AnythingButServeStdioIsAUsageError) {
  // Only exactly "serve --stdio" is accepted: a missing part, reversed order, an extra word or
  // another transport all exit with 2, print the usage to stderr, and write nothing to stdout.
  const std::vector<std::vector<std::string>> arg_lists = {
      {},       {"serve"},         {"--stdio"}, {"--stdio", "serve"}, {"serve", "--stdio", "extra"},
      {"help"}, {"serve", "--tcp"}};
  for (const auto& args : arg_lists) {
    SCOPED_TRACE(testing::PrintToString(args));
    Child child({}, args);
    EXPECT_EQ(child.wait_exit(), 2);
    EXPECT_NE(child.all_stderr().find("usage: tidewarden serve --stdio"), std::string::npos);
    EXPECT_EQ(child.rest_of_stdout(), "");
  }
}

TEST(StandinCommandLine, UnknownFaultNameIsRefused) {
  // The fault list is comma-separated; one unknown name fails the start even though "hold" is
  // valid.
  Child child({"TIDEWARDEN_STANDIN_FAULT=hold,typo"});
  EXPECT_EQ(child.wait_exit(), 2);
  EXPECT_NE(child.all_stderr().find("unknown fault 'typo'"), std::string::npos);
}

// Request 2 is sent before input closes; the child still answers both requests before it exits
// with 0.
TEST(StandinSession, ExitsWhenInputEndsAfterAnsweringWhatWasSent) {
  Child child;
  child.send_line(json{{"jsonrpc", "2.0"},
                       {"id", 1},
                       {"method", "session.hello"},
                       {"params", {{"secret", std::string(64, '0')}}}}
                      .dump());
  child.request(2, "portfolio.status", {{"projects", json::array({"/nowhere"})}});
  child.close_stdin();
  EXPECT_EQ(child.answer(1)["result"]["protocol"], "tidewarden-desktop/1");
  EXPECT_TRUE(child.answer(2)["result"]["apps"].is_array());
  EXPECT_EQ(child.wait_exit(), 0);
}

// --- Handshake and catalogue -----------------------------------------------------------

TEST(StandinSession, HandshakeAnnouncesProtocolVersionAndCatalogue) {
  // Each catalogue entry must have text fields, boolean flags, a kind from the known set, a method
  // name seen only once and, when present, args with a properties object and a required array.
  // system.methods must return the same array.
  Child child;
  const json answer = child.hello(hex_of(secret));
  ASSERT_TRUE(answer.contains("result")) << answer.dump();
  const json& result = answer["result"];
  EXPECT_EQ(result["protocol"], "tidewarden-desktop/1");
  ASSERT_TRUE(result["server"]["version"].is_string());
  EXPECT_FALSE(result["server"]["version"].get<std::string>().empty());

  const json& methods = result["methods"];
  ASSERT_TRUE(methods.is_array());
  const std::set<std::string> kinds = {"read", "write", "system", "portfolio", "session", "account", "owner"};
  std::map<std::string, std::string> kind_of;
  for (const auto& entry : methods) {
    for (const char* text : {"method", "title", "description", "kind"}) {
      ASSERT_TRUE(entry[text].is_string()) << entry.dump();
    }
    for (const char* flag : {"network", "destructive", "json"})
      ASSERT_TRUE(entry[flag].is_boolean()) << entry.dump();
    EXPECT_TRUE(kinds.contains(entry["kind"].get<std::string>())) << entry.dump();
    EXPECT_TRUE(kind_of.emplace(entry["method"], entry["kind"]).second) << "twice: " << entry["method"];
    if (entry.contains("args")) {
      EXPECT_TRUE(entry["args"]["properties"].is_object()) << entry.dump();
      EXPECT_TRUE(entry["args"]["required"].is_array()) << entry.dump();
    }
  }
  // The kinds the desktop program's method policy relies on.
  const std::map<std::string, std::string> expected = {{"session.hello", "session"},
                                                       {"system.tools", "system"},
                                                       {"system.methods", "system"},
                                                       {"portfolio.status", "portfolio"},
                                                       {"account.check", "account"},
                                                       {"apps.list", "account"},
                                                       {"project.inspect", "read"},
                                                       {"apple.status", "read"},
                                                       {"reviews.list", "read"},
                                                       {"health", "read"},
                                                       {"validate", "read"},
                                                       {"report", "read"},
                                                       {"listing.set", "write"},
                                                       {"project.init", "write"},
                                                       {"import.fastlane", "write"},
                                                       {"console.fill", "write"},
                                                       {"project.edit", "write"},
                                                       {"owner.play_rollout", "owner"},
                                                       {"owner.apple_submit", "owner"},
                                                       {"owner.reply_send", "owner"}};
  for (const auto& [method, kind] : expected) EXPECT_EQ(kind_of[method], kind) << method;

  const json listed = child.call(2, "system.methods");
  EXPECT_EQ(listed["result"]["methods"], methods);
}

// Any request before the handshake gets -32000. Secrets must be 64 lowercase hex characters:
// "ABC", 64 uppercase letters, 63 characters and a number all get -32602. After one good hello a
// second one is refused with -32000.
TEST(StandinSession, RefusesRequestsBeforeTheHandshakeAndABadSecret) {
  Child child;
  const json early = child.call(5, "system.tools");
  EXPECT_EQ(early["error"]["code"], -32000);

  for (const json& bad : {json("ABC"), json(std::string(64, 'A')), json(std::string(63, 'a')), json(7)}) {
    const json answer = child.call(6, "session.hello", {{"secret", bad}});
    EXPECT_EQ(answer["error"]["code"], -32602) << bad.dump();
  }
  EXPECT_TRUE(child.hello().contains("result"));
  EXPECT_EQ(child.hello()["error"]["code"], -32000) << "one handshake per process";
}

TEST(StandinSession, AnswersProtocolMistakesWithJsonRpcErrors) {
  Child child;
  child.hello();
  // When the id cannot be read (no JSON, an array, an id of true) the error carries a null id;
  // otherwise the id is echoed. -32700 is a parse error, -32600 a bad request, -32601 an unknown
  // method and -32602 bad params; apple.adhoc_devices without params is refused as bad params.
  const struct {
    std::string line;
    json id;
    int code;
  } cases[] = {
      {"this is not json", nullptr, -32700},
      {"[1,2]", nullptr, -32600},
      {R"({"jsonrpc":"2.0","id":true,"method":"system.tools"})", nullptr, -32600},
      {R"({"jsonrpc":"1.0","id":10,"method":"system.tools"})", 10, -32600},
      {R"({"jsonrpc":"2.0","id":11,"method":5})", 11, -32600},
      {R"({"jsonrpc":"2.0","id":12,"method":"system.tools","params":[1]})", 12, -32602},
      {R"({"jsonrpc":"2.0","id":13,"method":"no.such_method"})", 13, -32601},
      {R"({"jsonrpc":"2.0","id":14,"method":"apple.adhoc_devices"})", 14, -32602},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    child.send_line(c.line);
    const auto answer = child.read_message();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ((*answer)["id"], c.id);
    EXPECT_EQ((*answer)["error"]["code"], c.code);
  }
  // Every announced method answers: a change without a handler of its own is a dry run here,
  // and without a token nothing happens.
  const json dry = child.call(15, "owner.ppo_start", {{"virtual", harbor}, {"dryRun", true}});
  ASSERT_TRUE(dry.contains("result")) << dry.dump();
  EXPECT_EQ(dry["result"]["ok"], true);
  EXPECT_EQ(dry["result"]["data"]["applied"], false);
  const json refused = child.call(16, "owner.ppo_start", {{"virtual", harbor}});
  EXPECT_EQ(refused["error"]["code"], -32001);
  const json read = child.call(17, "reviews.drafts", {{"virtual", harbor}});
  EXPECT_EQ(read["result"]["ok"], true);
  EXPECT_EQ(read["result"]["data"]["changes"], json::array());
}

// --- Concurrency, progress and cancellation --------------------------------------------

TEST(StandinRequests, HeldRequestDoesNotBlockOthersAndEndsWhenCancelled) {
  // The hold fault keeps the store reads 2 and 3 pending, while system.tools is still answered and
  // nothing lands in child.others. Cancelling 3 and then 2 ends each with -32800, cancelling 999
  // does nothing, and every progress note belongs to one of the held ids.
  Child child({"TIDEWARDEN_STANDIN_FAULT=hold"});
  child.hello();
  child.request(2, "apple.status", {{"virtual", harbor}, {"credentials", keys}});
  child.request(3, "reviews.list", {{"virtual", harbor}, {"credentials", keys}});
  child.request(4, "system.tools");
  const json tools = child.answer(4);
  EXPECT_TRUE(tools["result"]["tools"].is_array()) << "answered while 2 and 3 wait";
  EXPECT_TRUE(child.others.empty());

  child.cancel(3);
  const json cancelled = child.answer(3);
  EXPECT_EQ(cancelled["error"]["code"], -32800);
  EXPECT_NE(cancelled["error"]["message"].get<std::string>().find("cancel"), std::string::npos);

  child.cancel(999);  // nothing runs under that id: ignored
  child.cancel(2);
  EXPECT_EQ(child.answer(2)["error"]["code"], -32800);
  for (const auto& note : child.progress) {
    EXPECT_TRUE(note["params"]["requestId"] == 2 || note["params"]["requestId"] == 3) << note.dump();
  }
}

// Closing input ends a held request with -32800, and the child then exits with 0.
TEST(StandinRequests, HeldRequestsEndWhenInputEnds) {
  Child child({"TIDEWARDEN_STANDIN_FAULT=hold"});
  child.hello();
  child.request(2, "health", {{"virtual", harbor}, {"credentials", keys}});
  child.close_stdin();
  EXPECT_EQ(child.answer(2)["error"]["code"], -32800);
  EXPECT_EQ(child.wait_exit(), 0);
}

TEST(StandinRequests, LongRequestsReportProgressForTheirOwnId) {
  Child child;
  child.hello();
  // Two projects give two progress notifications without an id, tagged with requestId 7 and
  // counting n from 1 to total 2. The apps follow the project order: the virtual project reads
  // live releases, and the missing folder reports errors.
  const json answer = child.call(
      7, "portfolio.status",
      {{"live", true},
       {"credentials", keys},
       {"projects", json::array({json{{"key", "store:a"}, {"virtual", harbor}}, "/no/such/folder"})}});
  ASSERT_TRUE(answer["result"]["apps"].is_array());
  ASSERT_EQ(child.progress.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const json& p = child.progress[i];
    EXPECT_EQ(p["jsonrpc"], "2.0");
    EXPECT_FALSE(p.contains("id"));
    EXPECT_EQ(p["params"]["requestId"], 7);
    EXPECT_EQ(p["params"]["n"], i + 1);
    EXPECT_EQ(p["params"]["total"], 2);
    EXPECT_TRUE(p["params"]["line"].is_string());
  }
  const json& apps = answer["result"]["apps"];
  EXPECT_EQ(apps[0]["project"], "store:a");
  EXPECT_EQ(apps[0]["release"]["source"], "live");
  EXPECT_FALSE(apps[0]["release"]["all"].empty());
  EXPECT_EQ(apps[1]["project"], "/no/such/folder");
  EXPECT_FALSE(apps[1]["errors"].empty());
}

// --- Store reads -----------------------------------------------------------------------

TEST(StandinReads, EveryReadAnswersWithDataForADemoGamesFolderWithOnlyItsConfig) {
  // Skips health.issue, reads with required args, analytics.compare and prices.diff. Every other
  // read must answer with ok or outcome "findings" for a folder holding only its config. Failures
  // are collected with the first 200 characters of the answer, so one run reports them all.
  TempDir folder;
  tw::test::write_text(folder / "tidewarden.config.json",
                       json{{"name", "Harbor Lights"},
                            {"apple", {{"bundleId", "com.tidewarden.demo.harborlights"}, {"appId", "6450112233"}}},
                            {"play", {{"packageName", "com.tidewarden.demo.harborlights"}}}}
                           .dump());
  Child child;
  const json hello = child.hello();
  std::int64_t id = 10;
  std::vector<std::string> failing;
  for (const json& info : hello["result"]["methods"]) {
    // Reads with required arguments (one crash sample, one rendered picture, one console form)
    // are tested with them.
    const bool needs_args = info.contains("args") && !info["args"].value("required", json::array()).empty();
    if (info["kind"] != "read" || info["method"] == "health.issue" || needs_args) continue;
    // The folder's analytics need a snapshot first (tested with one in test_standin_replies).
    if (info["method"] == "analytics.compare") continue;
    // The price sheet comparison needs a sheet first (tested with one in test_standin_prices).
    if (info["method"] == "prices.diff") continue;
    const std::string method = info["method"];
    const json answer = child.call(++id, method, {{"project", folder.path().string()}, {"credentials", keys}});
    const json& result = answer.contains("result") ? answer["result"] : json();
    if (!(result.is_object() && (result.value("ok", false) || result.value("outcome", "") == "findings")))
      failing.push_back(method + ": " + answer.dump().substr(0, 200));
  }
  EXPECT_TRUE(failing.empty()) << ::testing::PrintToString(failing);
}

// Credentials must hold the key text itself: a file path in ASC_P8 or PLAY_SERVICE_ACCOUNT makes
// the read answer ok false with an error naming that key.
TEST(StandinReads, KeysMustBeKeyTextsNotPaths) {
  Child child;
  child.hello();
  json paths = keys;
  paths["ASC_P8"] = "studio-a/app-store-connect.p8";
  paths["PLAY_SERVICE_ACCOUNT"] = "studio-a/play-service-account.json";
  const json apple = child.call(2, "apple.status", {{"virtual", harbor}, {"credentials", paths}});
  EXPECT_EQ(apple["result"]["ok"], false);
  EXPECT_NE(apple["result"]["error"].get<std::string>().find("ASC_P8 is not a private key"), std::string::npos);
  const json play = child.call(3, "play.status", {{"virtual", harbor}, {"credentials", paths}});
  EXPECT_NE(play["result"]["error"].get<std::string>().find("PLAY_SERVICE_ACCOUNT is not a service account key"),
            std::string::npos);
}

// A dry run does not apply; a confirmed create then shows in apple.cpp_list as the text "method
// args-json".
TEST(StandinWrites, EveryOtherChangeNeedsItsTokenAndShowsInTheNextRead) {
  Child child;
  child.hello(hex_of(secret));
  const json signed_object = {{"virtual", harbor}, {"args", {{"groups", "beta"}}}};
  json dry = signed_object;
  dry["dryRun"] = true;
  EXPECT_EQ(child.call(2, "apple.cpp_create", dry)["result"]["data"]["applied"], false);
  const json before = child.call(3, "apple.cpp_list", {{"virtual", harbor}});
  EXPECT_EQ(before["result"]["data"]["changes"], json::array());
  const json done = child.call(4, "apple.cpp_create",
                               confirmed_params(signed_object, token_for("apple.cpp_create", signed_object)));
  ASSERT_TRUE(done.contains("result")) << done.dump();
  EXPECT_EQ(done["result"]["data"]["applied"], true);
  const json after = child.call(5, "apple.cpp_list", {{"virtual", harbor}});
  EXPECT_EQ(after["result"]["data"]["changes"], json::array({R"(apple.cpp_create {"groups":"beta"})"}));
}

// A missing store key is reported inside the result (ok false, outcome "failed", "no API key")
// rather than as a JSON-RPC error. An unknown package also answers ok false, while a call with no
// params at all is refused with -32602.
TEST(StandinReads, StoreReadsNeedTheStoresKeyAndSayWhyNot) {
  Child child;
  child.hello();
  const json without = child.call(2, "apple.status", {{"virtual", harbor}});
  EXPECT_EQ(without["result"]["ok"], false);
  EXPECT_EQ(without["result"]["outcome"], "failed");
  EXPECT_NE(without["result"]["error"].get<std::string>().find("no API key"), std::string::npos);

  const json with = child.call(3, "apple.status", {{"virtual", harbor}, {"credentials", keys}});
  EXPECT_EQ(with["result"]["ok"], true);
  EXPECT_EQ(with["result"]["exitCode"], 0);
  EXPECT_FALSE(with["result"]["data"]["versions"].empty());
  EXPECT_EQ(with["result"]["quota"]["store"], "apple");

  const json unknown =
      child.call(4, "play.status",
                 {{"virtual", {{"play", {{"packageName", "com.example.other"}}}}}, {"credentials", keys}});
  EXPECT_EQ(unknown["result"]["ok"], false);
  EXPECT_EQ(child.call(5, "play.status", json::object())["error"]["code"], -32602);
}

// Apple keys alone check as "ok", while an empty Play service account gives "error". None of the
// three answers may contain the key id text or "PRIVATE KEY".
TEST(StandinReads, AccountCheckAndAppsListNeverEchoTheKeys) {
  Child child;
  child.hello();
  const json apple_only = {{"ASC_KEY_ID", keys["ASC_KEY_ID"]},
                           {"ASC_ISSUER_ID", keys["ASC_ISSUER_ID"]},
                           {"ASC_P8", keys["ASC_P8"]}};
  const json check = child.call(2, "account.check", {{"credentials", apple_only}});
  EXPECT_EQ(check["result"]["status"], "ok");
  const json play_check = child.call(3, "account.check", {{"credentials", {{"PLAY_SERVICE_ACCOUNT", "{}"}}}});
  EXPECT_EQ(play_check["result"]["status"], "error");

  const json apps = child.call(4, "apps.list", {{"credentials", apple_only}, {"args", {{"icons", false}}}});
  ASSERT_EQ(apps["result"]["apps"].size(), 4u);  // the fifth game is on Google Play only
  for (const auto& app : apps["result"]["apps"]) EXPECT_TRUE(app["id"].is_string());
  for (const json* answer : {&check, &play_check, &apps}) {
    const std::string text = answer->dump();
    EXPECT_EQ(text.find("ABCDE12345"), std::string::npos);
    EXPECT_EQ(text.find("PRIVATE KEY"), std::string::npos);
  }
}

// --- Confirmed writes ------------------------------------------------------------------

TEST(StandinWrites, DryRunChangesNothingAndAValidTokenIsAcceptedOnce) {
  // The dry run shows the 20 % to 50 % plan but leaves the rollout at 0.2; the signed run sets
  // 0.5; replaying the same token is refused as "reused" and the rollout stays at 0.5.
  Child child;
  child.hello(hex_of(secret));
  const json signed_object = {{"args", {{"action", "percent"}, {"percent", 50}}}, {"virtual", harbor}};

  json dry = signed_object;
  dry["dryRun"] = true;
  dry["credentials"] = keys;
  const json plan = child.call(2, "owner.play_rollout", dry);
  EXPECT_EQ(plan["result"]["ok"], true);
  EXPECT_NE(plan["result"]["output"].get<std::string>().find("20 % -> rollout at 50 %"), std::string::npos);
  EXPECT_EQ(harbor_rollout(child, 3), 0.2);

  const std::string token = token_for("owner.play_rollout", signed_object);
  const json done = child.call(4, "owner.play_rollout", confirmed_params(signed_object, token));
  EXPECT_EQ(done["result"]["ok"], true) << done.dump();
  EXPECT_EQ(harbor_rollout(child, 5), 0.5);

  const json again = child.call(6, "owner.play_rollout", confirmed_params(signed_object, token));
  EXPECT_EQ(again["error"]["code"], -32001);
  EXPECT_EQ(again["error"]["data"]["reason"], "reused");
  EXPECT_EQ(harbor_rollout(child, 7), 0.5);
}

TEST(StandinWrites, RefusedTokensChangeNothing) {
  const json signed_object = {
      {"args", {{"store", "play"}, {"lang", "en-US"}, {"fields", {{"title", "Lights"}}}}},
      {"virtual", harbor}};
  // Flipping the lowest bit of the first secret byte gives a secret whose tokens must fail as
  // "mismatch".
  const auto other_secret = [] {
    auto s = secret;
    s[0] ^= 1;
    return s;
  }();
  // Signs with a fixed nonce and a chosen expiry, so tokens can be made already expired or far in
  // the future.
  const auto signed_at = [&](std::int64_t expiry) {
    const std::array<std::uint8_t, 16> nonce{};
    return tw::sign_confirm_token(secret, "listing.set", signed_object, static_cast<std::uint64_t>(expiry),
                                  nonce)
        .value();
  };
  json other_args = signed_object;
  other_args["args"]["fields"]["title"] = "Something else";
  json with_float = signed_object;
  with_float["args"]["fields"]["title"] = 0.5;

  // Every refusal comes back as -32001 with a reason: a token that is absent or not text is
  // "missing"; bad text or the wrong prefix is "malformed"; other args, method or secret give
  // "mismatch"; a past expiry is "expired"; an expiry an hour ahead and a float in the args are
  // both "malformed".
  const struct {
    const char* name;
    json params;
    std::string reason;
  } cases[] = {
      {"missing", confirmed_params(signed_object, std::nullopt), "missing"},
      {"dry_run_absent",
       [&] {
         json p = signed_object;
         p["credentials"] = keys;
         return p;
       }(),
       "missing"},
      {"not_text",
       [&] {
         json p = confirmed_params(signed_object, std::nullopt);
         p["confirmToken"] = 12;
         return p;
       }(),
       "missing"},
      {"malformed", confirmed_params(signed_object, "twt1.123.abc"), "malformed"},
      {"wrong_prefix",
       confirmed_params(signed_object, "twt2" + token_for("listing.set", signed_object).substr(4)),
       "malformed"},
      {"other_arguments", confirmed_params(signed_object, token_for("listing.set", other_args)), "mismatch"},
      {"other_method", confirmed_params(signed_object, token_for("owner.play_rollout", signed_object)),
       "mismatch"},
      {"other_secret",
       confirmed_params(signed_object,
                        tw::make_confirm_token(other_secret, "listing.set", signed_object).value()),
       "mismatch"},
      {"expired", confirmed_params(signed_object, signed_at(now_ms() - 1000)), "expired"},
      {"expiry_far_ahead", confirmed_params(signed_object, signed_at(now_ms() + 3600000)), "malformed"},
      {"unsignable_number", confirmed_params(with_float, token_for("listing.set", signed_object)),
       "malformed"},
  };

  Child child;
  child.hello(hex_of(secret));
  const std::string before = play_title(child, 2);
  std::int64_t id = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json answer = child.call(++id, "listing.set", c.params);
    EXPECT_EQ(answer["error"]["code"], -32001) << answer.dump();
    EXPECT_EQ(answer["error"]["data"]["reason"], c.reason);
    // Each refused request must leave the live title as it was.
    EXPECT_EQ(play_title(child, ++id), before);
  }
  // And the untouched original token still works afterwards.
  const json done = child.call(++id, "listing.set",
                               confirmed_params(signed_object, token_for("listing.set", signed_object)));
  EXPECT_EQ(done["result"]["ok"], true) << done.dump();
  EXPECT_EQ(play_title(child, ++id), "Lights");
}

TEST(StandinWrites, TokensOfTheHostAreCheckedOverTheSameCanonicalText) {
  Child child;
  child.hello(hex_of(secret));
  // Keys that order differently by UTF-16 code units than by code points or bytes, escapes,
  // non-ASCII text and integers at the edge of the safe range.
  const json args = {{"store", "play"},
                     {"lang", "tr-TR"},
                     {"fields",
                      {{"\xEE\x80\x80", "private use"},
                       {"\xF0\x90\x80\x80", "above U+FFFF"},
                       {"title", "Liman I\xC5\x9F\xC4\xB1klar\xC4\xB1\t\"\\/\x01"},
                       {"n", 9007199254740991LL},
                       {"m", -9007199254740991LL}}}};
  const json signed_object = {{"args", args}, {"virtual", harbor}};
  // The host and the child must build the same canonical text for the token to match despite the
  // tricky keys and values.
  const json answer =
      child.call(2, "listing.set", confirmed_params(signed_object, token_for("listing.set", signed_object)));
  // Accepted as signed; the fields themselves are then refused by the listing rules.
  ASSERT_TRUE(answer.contains("result")) << answer.dump();
  EXPECT_NE(answer["result"]["error"].get<std::string>().find("unknown field"), std::string::npos);
}

// The fixed vectors of the token tests: past expiries, so the stand-in's answer "expired"
// (and not "mismatch") shows that its own mac agrees with the host's.
TEST(StandinWrites, FixedTokenVectorsMatchTheStandinsOwnMac) {
  // Each vector opens its own child because a process accepts only one handshake, and each child
  // is given that vector's secret.
  struct Vector {
    std::string secret_hex;
    std::string method;
    json signed_object;
    std::string token;
  };
  std::array<std::uint8_t, 32> counting{};
  for (int i = 0; i < 32; ++i) counting[i] = static_cast<std::uint8_t>(i);
  const Vector vectors[] = {
      {hex_of(counting),
       "listing.set",
       {{"project", "/p"}, {"args", json::object()}},
       "twt1.1700000000000.AAECAwQFBgcICQoLDA0ODw.KeXIogo4fxGfgNKj-mDQ3wVSfKy4Dwg4p6GNfC9MYrc"},
      {hex_of(std::array<std::uint8_t, 32>{0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5,
                                           0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5,
                                           0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5}),
       "project.init",
       {{"project", "/home/ana/Games/Harbor Lights"}, {"args", {{"profile", "game"}}}},
       "twt1.1767225600000._____________________w.SrNt_hMsUuV1h3ACTOvCYHWz67WROa0gwEE2bbsDwPE"},
  };
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.method);
    Child child;
    child.hello(v.secret_hex);
    json params = v.signed_object;
    params["dryRun"] = false;
    params["confirmToken"] = v.token;
    const json answer = child.call(2, v.method, params);
    EXPECT_EQ(answer["error"]["data"]["reason"], "expired") << answer.dump();
  }
}

// The dry run writes no config; the signed run writes it; project.inspect then reads the folder
// name and the "game" profile back, and the folder holds exactly that one file.
TEST(StandinWrites, ProjectInitWritesTheConfigOnlyWhenConfirmed) {
  TempDir folder;
  const std::string path = (folder.path() / "Harbor Lights").string();
  std::filesystem::create_directory(path);
  Child child;
  child.hello(hex_of(secret));
  const json signed_object = {{"args", {{"profile", "game"}}}, {"project", path}};

  json dry = signed_object;
  dry["dryRun"] = true;
  const json plan = child.call(2, "project.init", dry);
  EXPECT_EQ(plan["result"]["ok"], true);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path) / "tidewarden.config.json"));

  json apply = signed_object;
  apply["dryRun"] = false;
  apply["confirmToken"] = token_for("project.init", signed_object);
  EXPECT_EQ(child.call(3, "project.init", apply)["result"]["ok"], true);
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(path) / "tidewarden.config.json"));

  const json inspected = child.call(4, "project.inspect", {{"project", path}});
  EXPECT_EQ(inspected["result"]["name"], "Harbor Lights");
  EXPECT_EQ(inspected["result"]["profile"], "game");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path), std::filesystem::directory_iterator()),
            1);
}

// --- Scripted faults -------------------------------------------------------------------

TEST(StandinFaults, HandshakeFaults) {
  {
    // With no-answer, hello gets nothing: the child exits with 0 once input ends and stdout stays
    // empty.
    Child child({"TIDEWARDEN_STANDIN_FAULT=no-answer"});
    child.request(1, "session.hello", {{"secret", std::string(64, 'a')}});
    child.close_stdin();
    EXPECT_EQ(child.wait_exit(), 0);
    EXPECT_EQ(child.rest_of_stdout(), "");
  }
  {
    Child child({"TIDEWARDEN_STANDIN_FAULT=hello-error"});
    EXPECT_TRUE(child.hello()["error"]["code"].is_number_integer());
  }
  {
    Child child({"TIDEWARDEN_STANDIN_FAULT=wrong-protocol"});
    EXPECT_EQ(child.hello()["result"]["protocol"], "tidewarden-desktop/2");
  }
  {
    // The empty catalogue shows in the hello answer and in system.methods alike.
    Child child({"TIDEWARDEN_STANDIN_FAULT=empty-catalogue"});
    EXPECT_EQ(child.hello()["result"]["methods"], json::array());
    EXPECT_EQ(child.call(2, "system.methods")["result"]["methods"], json::array());
  }
}

TEST(StandinFaults, ExitEarlyAndExitOnRequest) {
  {
    // exit-early exits with 3 before any output. exit-on-request answers hello, then exits with 3
    // on the next request without answering it, leaving more than 20 stderr lines, which is more
    // than a 20-line tail keeps.
    Child child({"TIDEWARDEN_STANDIN_FAULT=exit-early"});
    EXPECT_EQ(child.wait_exit(), 3);
    EXPECT_EQ(child.rest_of_stdout(), "");
  }
  {
    Child child({"TIDEWARDEN_STANDIN_FAULT=exit-on-request"});
    EXPECT_TRUE(child.hello().contains("result"));
    child.request(2, "system.tools");
    EXPECT_EQ(child.wait_exit(), 3);
    EXPECT_EQ(child.rest_of_stdout(), "") << "the request gets no answer";
    const std::string err = child.all_stderr();
    EXPECT_GT(std::count(err.begin(), err.end(), '\n'), 20);
  }
}

TEST(StandinFaults, GarbageSurroundsEveryAnswerAndRepeatsIt) {
  // Input is closed first so read_line reaches the end of output. The answer to id 1 must appear
  // twice, with at least one non-JSON line and at least three objects carrying other ids around
  // it.
  Child child({"TIDEWARDEN_STANDIN_FAULT=garbage"});
  child.request(1, "session.hello", {{"secret", std::string(64, 'a')}});
  child.close_stdin();
  std::vector<std::string> lines;
  while (auto line = child.read_line()) lines.push_back(*line);
  int answers = 0, not_json = 0, other_ids = 0;
  for (const auto& line : lines) {
    const json message = json::parse(line, nullptr, false);
    if (message.is_discarded())
      ++not_json;
    else if (message.is_object() && message.value("id", json()) == 1)
      ++answers;
    else if (message.is_object() && message.contains("id"))
      ++other_ids;
  }
  EXPECT_EQ(answers, 2);
  EXPECT_GE(not_json, 1);
  EXPECT_GE(other_ids, 3);
}

// --- Recording -------------------------------------------------------------------------

TEST(StandinRecord, RecordsEveryMessageWithCredentialsMasked) {
  TempDir dir;
  const auto file = dir.path() / "requests.jsonl";
  {
    // The child runs in its own scope and exits before the file is read, so every record is
    // written by then.
    Child child({"TIDEWARDEN_STANDIN_RECORD=" + file.string()});
    child.hello(hex_of(secret));
    child.call(2, "listing.set",
               confirmed_params({{"args", json::object()}, {"virtual", harbor}}, "twt1.1.2.3"));
    child.cancel(2);
    child.close_stdin();
    EXPECT_EQ(child.wait_exit(), 0);
  }
  std::ifstream in(file);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  // No secret, key text or token may appear anywhere in the recording; each is masked as "***"
  // instead.
  for (const std::string& secret_text :
       {hex_of(secret), std::string("ABCDE12345"), std::string("PRIVATE KEY"), std::string("MIIEvQIBADANBg"),
        std::string("twt1.1.2.3")}) {
    EXPECT_EQ(text.find(secret_text), std::string::npos) << secret_text;
  }
  std::vector<json> records;
  for (std::string line; std::getline(all, line);) records.push_back(json::parse(line));
  // One record per message received: the hello, the listing.set and the $/cancelRequest
  // notification, three in all.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0]["method"], "session.hello");
  EXPECT_EQ(records[0]["params"]["secret"], "***");
  EXPECT_EQ(records[0]["params"]["client"]["name"], "tidewarden-desktop");
  const json& params = records[1]["params"];
  EXPECT_EQ(params["credentials"]["ASC_KEY_ID"], "***");
  EXPECT_EQ(params["credentials"]["PLAY_SERVICE_ACCOUNT"], "***");
  EXPECT_EQ(params["confirmToken"], "***");
  EXPECT_EQ(params["virtual"], harbor);
  EXPECT_EQ(records[2]["method"], "$/cancelRequest");
}

}  // namespace

namespace tw {
namespace {

// The phase-change control: the world moves on once, after the first live portfolio read.
TEST(StandinControls, PhaseChangeMovesOneReleaseAndAddsOneLowReviewOnce) {
  // phase-change: the first live portfolio read still shows 2.5.0 in "review"; later reads show
  // "approved", and the change happens only once. Afterwards there is exactly one more review
  // rated 2 or lower, and a review without a rating counts as 5.
  Child child({"TIDEWARDEN_STANDIN_FAULT=phase-change"});
  child.hello();
  auto phase_of_250 = [&](int id) {
    const json answer = child.call(id, "portfolio.status",
                                   {{"live", true}, {"credentials", keys},
                                    {"projects", json::array({json{{"key", "store:a"}, {"virtual", harbor}}})}});
    for (const auto& r : answer["result"]["apps"][0]["release"]["all"])
      if (r["store"] == "ios" && r["version"] == "2.5.0") return r["phase"].get<std::string>();
    return std::string("<none>");
  };
  auto low_reviews = [&](int id) {
    const json answer = child.call(id, "reviews.list", {{"virtual", harbor}, {"credentials", keys}});
    int low = 0;
    for (const auto& r : answer["result"]["data"]) low += r.value("rating", 5) <= 2 ? 1 : 0;
    return low;
  };
  const int before = low_reviews(2);
  EXPECT_EQ(phase_of_250(3), "review");
  EXPECT_EQ(phase_of_250(4), "approved");
  EXPECT_EQ(phase_of_250(5), "approved");
  EXPECT_EQ(low_reviews(6), before + 1);
}

}  // namespace
}  // namespace tw

namespace {

// A phased release is turned on for a version that has not gone live yet, once.
TEST(StandinWrites, PhasedReleaseTurnsOnForAWaitingVersionOnce) {
  // The dry run plans the switch from INACTIVE, and the signed run turns it on. A second dry run
  // is refused because it is already on, and 2.4.0 is refused because that version is no longer
  // waiting.
  Child child;
  child.hello(hex_of(secret));
  const json signed_object = {{"args", {{"action", "on"}, {"version", "2.5.0"}}}, {"virtual", harbor}};
  json dry = signed_object;
  dry["dryRun"] = true;
  dry["credentials"] = keys;
  const json plan = child.call(2, "owner.ios_phased", dry);
  ASSERT_EQ(plan["result"]["ok"], true) << plan.dump();
  EXPECT_EQ(plan["result"]["data"]["to"], "INACTIVE");

  const json done =
      child.call(3, "owner.ios_phased", confirmed_params(signed_object, token_for("owner.ios_phased", signed_object)));
  ASSERT_EQ(done["result"]["ok"], true) << done.dump();

  const json again = child.call(4, "owner.ios_phased", dry);
  EXPECT_EQ(again["result"]["ok"], false) << again.dump();
  json live = dry;
  live["args"]["version"] = "2.4.0";
  const json not_waiting = child.call(5, "owner.ios_phased", live);
  EXPECT_EQ(not_waiting["result"]["ok"], false) << not_waiting.dump();
}

}  // namespace
// --- App folder editing and the data layer's faults ----------------------------------------

namespace {

// Builds params from the folder path and args; update() then merges extra over them, so a key in
// extra replaces the same key.
json folder_call(Child& child, std::int64_t id, const std::string& method, const TempDir& folder, json args,
                 json extra = json::object()) {
  json params = {{"project", folder.path().string()}, {"args", std::move(args)}};
  params.update(extra);
  return child.call(id, method, params);
}

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// The ops go as JSON text in args.ops. The dry run plans two changes touching the listing file and
// the config but creates nothing, and the token is signed over those args plus the project path. A
// path-like language counts as one error and plans no file.
TEST(StandinFolder, EditPlansThenWritesOnlyWithAToken) {
  TempDir folder;
  tw::test::write_text(folder / "tidewarden.config.json", harbor.dump());
  Child child;
  child.hello(hex_of(secret));
  const json ops = json::array({json{{"kind", "listing"}, {"store", "play"}, {"lang", "en-US"}, {"field", "title"}, {"value", "Harbor Nights"}},
                                json{{"kind", "config"}, {"path", "apple.subtitle"}, {"value", "Night ferries"}}});
  const json args = {{"ops", ops.dump()}};
  const json plan = folder_call(child, 2, "project.edit", folder, args, {{"dryRun", true}});
  ASSERT_EQ(plan["result"]["ok"], true) << plan.dump();
  const json& data = plan["result"]["data"];
  EXPECT_EQ(data["errors"], 0);
  EXPECT_EQ(data["changes"].size(), 2u);
  std::set<std::string> files;
  for (const auto& f : data["files"]) files.insert(f["rel"].get<std::string>());
  EXPECT_EQ(files, (std::set<std::string>{"store/play/en-US.json", "tidewarden.config.json"}));
  EXPECT_FALSE(std::filesystem::exists(folder / "store"));

  const json signed_object = {{"args", args}, {"project", folder.path().string()}};
  const json done = child.call(3, "project.edit", confirmed_params(signed_object, token_for("project.edit", signed_object)));
  ASSERT_EQ(done["result"]["ok"], true) << done.dump();
  EXPECT_EQ(json::parse(read_all(folder / "store/play/en-US.json"))["title"], "Harbor Nights");
  EXPECT_EQ(json::parse(read_all(folder / "tidewarden.config.json"))["apple"]["subtitle"], "Night ferries");

  // A language that is a path never leaves the folder's store files.
  const json escape = json::array({json{{"kind", "listing"}, {"store", "play"}, {"lang", "../../x"}, {"field", "title"}, {"value", "x"}}});
  const json refused = folder_call(child, 4, "project.edit", folder, {{"ops", escape.dump()}}, {{"dryRun", true}});
  EXPECT_EQ(refused["result"]["data"]["errors"], 1);
  EXPECT_TRUE(refused["result"]["data"]["files"].empty());
}

// console.plan knows play-app-record and refuses "nope". console.verify of play-ads fails without
// pasted text, and with it matches at least 2 items. The fill dry run leaves 1 uncertain, and
// project.editable reports no git repo and a Play title limit of 30.
TEST(StandinFolder, ConsoleFormsPlanCheckAndFill) {
  TempDir folder;
  tw::test::write_text(folder / "tidewarden.config.json", harbor.dump());
  Child child;
  child.hello(hex_of(secret));
  const json plan = folder_call(child, 2, "console.plan", folder, {{"form", "play-app-record"}});
  ASSERT_EQ(plan["result"]["ok"], true);
  EXPECT_EQ(plan["result"]["data"]["store"], "play");
  EXPECT_FALSE(plan["result"]["data"]["steps"].empty());
  EXPECT_EQ(folder_call(child, 3, "console.plan", folder, {{"form", "nope"}})["result"]["ok"], false);
  const json api = folder_call(child, 4, "console.verify", folder, {{"form", "apple-app-record"}});
  EXPECT_EQ(api["result"]["ok"], true);
  EXPECT_EQ(folder_call(child, 5, "console.verify", folder, {{"form", "play-ads"}})["result"]["ok"], false);
  const json pasted = folder_call(child, 6, "console.verify", folder,
                                  {{"form", "play-ads"}, {"text", "com.tidewarden.demo.harborlights en-US"}});
  EXPECT_GE(pasted["result"]["data"]["matched"].get<int>(), 2);
  const json fill = folder_call(child, 7, "console.fill", folder, {{"form", "play-app-record"}}, {{"dryRun", true}});
  EXPECT_EQ(fill["result"]["data"]["uncertain"], 1);
  const json editable = folder_call(child, 8, "project.editable", folder, json::object());
  EXPECT_EQ(editable["result"]["data"]["git"]["repo"], false);
  EXPECT_EQ(editable["result"]["data"]["limits"]["play"]["title"], 30);
}

TEST(StandinFaults, QuotaLowApiOffAndDecideLater) {
  // The faults combine: the Apple quota is reported as 90 of 3600 remaining, Play reads fail with
  // the listed API-disabled text, and even a correctly signed listing.set is declined with
  // exitCode 3.
  Child child({"TIDEWARDEN_STANDIN_FAULT=apple-quota-low,play-api-off,decide-later"});
  child.hello(hex_of(secret));
  const json apple = child.call(2, "apple.status", {{"virtual", harbor}, {"credentials", keys}});
  EXPECT_EQ(apple["result"]["quota"], (json{{"store", "apple"}, {"limit", 3600}, {"remaining", 90}, {"throttled", false}}));
  const json play = child.call(3, "play.status", {{"virtual", harbor}, {"credentials", keys}});
  const std::string error = play["result"].value("error", std::string());
  for (const char* part : {"403", "PERMISSION_DENIED", "SERVICE_DISABLED", "androidpublisher.googleapis.com",
                           "Google Play Android Developer API", "projects/tidewarden-demo-4821",
                           "has not been used in project tidewarden-demo-4821 before or it is disabled"}) {
    EXPECT_NE(error.find(part), std::string::npos) << part;
  }
  const json signed_object = {{"args", {{"store", "apple"}, {"lang", "en-US"}, {"fields", {{"name", "Lights"}}}}},
                              {"virtual", harbor}};
  const json done = child.call(4, "listing.set", confirmed_params(signed_object, token_for("listing.set", signed_object)));
  EXPECT_EQ(done["result"]["ok"], false);
  EXPECT_EQ(done["result"]["outcome"], "declined");
  EXPECT_EQ(done["result"]["exitCode"], 3);
  EXPECT_NE(done["result"]["output"].get<std::string>().find("waits for the owner's decision"), std::string::npos);
}

namespace {

// Returns a dry-run copy of the signed object with credentials, for plans that need live store
// data.
json dry_of(const json& signed_object) {
  json dry = signed_object;
  dry["dryRun"] = true;
  dry["credentials"] = keys;
  return dry;
}

// A submission next to one waiting for review is planned with its blocker and refused.
TEST(StandinWrites, AppStoreSubmitNextToAWaitingSubmissionIsBlocked) {
  // Build 2503 plans with a blocker because another submission is waiting for review, and the
  // signed run is refused with ok false.
  Child child;
  child.hello(hex_of(secret));
  const json signed_object = {{"args", {{"build", "2503"}}}, {"virtual", harbor}};
  const json plan = child.call(2, "owner.apple_submit", dry_of(signed_object));
  ASSERT_EQ(plan["result"]["ok"], true) << plan.dump();
  EXPECT_FALSE(plan["result"]["data"]["blockers"].empty());
  const json done =
      child.call(3, "owner.apple_submit", confirmed_params(signed_object, token_for("owner.apple_submit", signed_object)));
  EXPECT_EQ(done["result"]["ok"], false) << done.dump();
}

// A version code from a testing track goes to production once; later reads show it there.
TEST(StandinWrites, PlayProductionTakesATestingCodeOnce) {
  // Version code 2050 plans without blockers and, once signed, shows on the production track. A
  // second plan has blockers, and 2040 staged as "inProgress" is refused.
  Child child;
  child.hello(hex_of(secret));
  const json signed_object = {{"args", {{"version_code", "2050"}, {"status", "completed"}}}, {"virtual", harbor}};
  const json plan = child.call(2, "owner.play_production", dry_of(signed_object));
  ASSERT_EQ(plan["result"]["ok"], true) << plan.dump();
  EXPECT_TRUE(plan["result"]["data"]["blockers"].empty());
  const json done = child.call(
      3, "owner.play_production", confirmed_params(signed_object, token_for("owner.play_production", signed_object)));
  ASSERT_EQ(done["result"]["ok"], true) << done.dump();
  const json status = child.call(4, "play.status", {{"virtual", harbor}, {"credentials", keys}});
  bool in_production = false;
  for (const auto& track : status["result"]["data"]["tracks"]) {
    for (const auto& release : track["releases"]) {
      for (const auto& code : release["versionCodes"]) in_production |= track["track"] == "production" && code == "2050";
    }
  }
  EXPECT_TRUE(in_production) << status.dump();
  const json again = child.call(5, "owner.play_production", dry_of(signed_object));
  EXPECT_FALSE(again["result"]["data"]["blockers"].empty()) << again.dump();
  json staged = dry_of(signed_object);
  staged["args"] = {{"version_code", "2040"}, {"status", "inProgress"}};
  EXPECT_EQ(child.call(6, "owner.play_production", staged)["result"]["ok"], false);
}

}  // namespace
