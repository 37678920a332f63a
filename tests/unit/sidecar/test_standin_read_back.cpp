// The stand-in's TestFlight, game services and in-app purchase changes: a dry run changes
// nothing, a confirmed change shows in the next read the app views use, and a change the demo
// world does not allow is listed in the dry run's blockers and refused when confirmed.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>

#include "sidecar/confirm.h"
#include "standin_child.h"

namespace {

using nlohmann::json;
using standin_test::Child;
using standin_test::TempDir;

using standin_test::hex_of;
using standin_test::keys;
using standin_test::secret;

// A folder holding the JSON config of one demo game (by its last name part), with TestFlight
// information and a group that Kelp Forest Rush lacks on App Store Connect.
class Folder {
 public:
  // Checks that confirmed writes to TestFlight, game services and in-app purchases show in the
  // next read, that dry runs leave reads unchanged, and that disallowed changes are listed as
  // blockers and refused. Folder writes one game's config into a temporary folder. Session pairs
  // that folder with a child said hello to with the secret and offers read, dry_run and confirmed,
  // all sharing one increasing request id. timeless replaces clock stamps so two reads can be
  // compared, the finders pick one build or group out of a testflight_status read, and each case
  // builds a fresh Session so no change carries over.
  explicit Folder(const std::string& game) {
    const std::string id = "com.tidewarden.demo." + game;
    const std::map<std::string, std::string> apple_ids = {
        {"harborlights", "6450112233"}, {"kelprush", "6450112234"}, {"moontide", "6450112235"}};
    const json config = {
        {"name", game},
        {"profile", "game"},
        {"apple",
         {{"bundleId", id},
          {"appId", apple_ids.at(game)},
          {"testflight",
           {{"description", "Guide the ships home."},
            {"reviewNotes", "No login needed."},
            {"groups", json::array({{{"name", "Studio team"}, {"internal", true}},
                                    {{"name", "Press"}, {"internal", true}}})}}}}},
        {"play", {{"packageName", id}}}};
    std::ofstream(dir.path() / "tidewarden.config.json") << config.dump();
  }
  std::string path() const { return dir.path().string(); }

 private:
  TempDir dir;
};

// A read without its times: dates are stamped from the clock at each read, to the second.
json timeless(json data) {
  // Objects and arrays are walked member by member, with each value replaced in place; other kinds
  // pass through unchanged.
  if (data.is_object() || data.is_array()) {
    for (auto& member : data) member = timeless(member);
  } else if (data.is_string()) {
    const std::string text = data.get<std::string>();
    // A 20-character string with '-' at index 4, 'T' at index 10 and a final 'Z' fits the form
    // YYYY-MM-DDTHH:MM:SSZ and becomes <time>; all other strings are kept.
    if (text.size() == 20 && text[4] == '-' && text[10] == 'T' && text.back() == 'Z') return "<time>";
  }
  return data;
}

// Holds one game's folder and child; the request id is bumped before each use, so the first
// request is 2.
struct Session {
  Folder folder;
  Child child;
  std::int64_t id = 1;

  explicit Session(const std::string& game) : folder(game) { child.hello(hex_of(secret)); }
  json read(const std::string& method) {
    const json answer = child.call(++id, method, {{"project", folder.path()}, {"credentials", keys}});
    // A failed read is recorded as a test failure but does not stop the test.
    EXPECT_EQ(answer["result"]["ok"], true) << method << ": " << answer.dump();
    // Stamps are replaced so that reads taken seconds apart still compare equal.
    return timeless(answer["result"]["data"]);
  }
  json dry_run(const std::string& method, const json& args) {
    // The dry run sends no token.
    return child.call(++id, method, {{"project", folder.path()}, {"args", args}, {"dryRun", true}, {"credentials", keys}});
  }
  json confirmed(const std::string& method, const json& args) {
    // Only project and args are signed; dryRun and credentials are added to the copy afterwards.
    const json signed_object = {{"project", folder.path()}, {"args", args}};
    json apply = signed_object;
    apply["dryRun"] = false;
    apply["credentials"] = keys;
    apply["confirmToken"] = tw::make_confirm_token(secret, method, signed_object).value();
    return child.call(++id, method, apply);
  }
};

// Returns a pointer into the given read, or null when no build has that number, so the read must
// outlive the pointer.
const json* build_numbered(const json& testflight, int build) {
  for (const auto& b : testflight["builds"]) {
    // The build field is compared with an int, so a build stored as text would not match.
    if (b["build"] == build) return &b;
  }
  return nullptr;
}

const json* group_named(const json& testflight, const std::string& name) {
  for (const auto& g : testflight["groups"]) {
    if (g["name"] == name) return &g;
  }
  return nullptr;
}

// Returns true when every item's plan for the store is keep, and also when there are no items.
bool every_plan_keeps(const json& games, const char* store) {
  for (const auto& item : games["items"]) {
    if (item[store]["action"] != "keep") return false;
  }
  return true;
}

TEST(StandinReadBack, ConfirmedChangesShowInTheNextReadAndDryRunsChangeNothing) {
  const struct {
    std::string game, method;
    json args;
    std::string read;
    std::function<bool(const json&)> changed;  // holds after the change, not before
  } cases[] = {
      {"kelprush", "apple.testflight_groups", json::object(), "apple.testflight_status",
       [](const json& tf) {
         const json* press = group_named(tf, "Press");
         // The Press group, missing before, must now exist, be internal and have no testers.
         return tf["missingGroups"].empty() && press && (*press)["internal"] == true && (*press)["testers"] == 0;
       }},
      {"harborlights", "apple.testflight_what_to_test",
       {{"build", "2503"}, {"version", "2.5.0"}, {"text", "  Try the ferry puzzle on level 48.  "}},
       "apple.testflight_status",
       [](const json& tf) {
         const json* b = build_numbered(tf, 2503);
         // The text is sent with spaces at both ends, and the read must hold it trimmed.
         return b && b->value("whatToTest", "") == "Try the ferry puzzle on level 48.";
       }},
      {"harborlights", "apple.testflight_distribute", {{"build", "2401"}, {"groups", "Studio team"}},
       "apple.testflight_status",
       [](const json& tf) {
         const json* b = build_numbered(tf, 2401);
         // The build must then be in exactly the one named group.
         return b && b->value("groups", json()) == json({"Studio team"});
       }},
      {"harborlights", "apple.testflight_info", json::object(), "apple.testflight_status",
       [](const json& tf) {
         return tf.value("info", json()) ==
                json({{"description", "Guide the ships home."}, {"reviewNotes", "No login needed."}});
       }},
      {"harborlights", "owner.testflight_testers", {{"groups", "Friends & family"}}, "apple.testflight_status",
       [](const json& tf) {
         return (*group_named(tf, "Friends & family"))["testers"] == 27 && (*group_named(tf, "Studio team"))["testers"] == 6;
       }},
      {"kelprush", "owner.testflight_testers", json::object(), "apple.testflight_status",
       [](const json& tf) {
         return (*group_named(tf, "Friends & family"))["testers"] == 27 && (*group_named(tf, "Studio team"))["testers"] == 8;
       }},
      {"harborlights", "apple.game_center", json::object(), "games.status",
       [](const json& games) {
         // Confirming one store's plan must leave every Apple item at keep with no changes left,
         // while Play still has work, so the change touched only one store.
         return every_plan_keeps(games, "apple") && games["apple"]["changes"].empty() &&
                games["apple"]["achievements"] == 3 && !every_plan_keeps(games, "play");
       }},
      {"harborlights", "play.games", json::object(), "games.status",
       [](const json& games) {
         return every_plan_keeps(games, "play") && games["play"]["changes"].empty() &&
                games["play"]["leaderboards"] == 2 && !every_plan_keeps(games, "apple");
       }},
      {"moontide", "owner.apple_iap_submit", json::object(), "apple.status",
       [](const json& status) {
         bool waiting = false;
         // waiting needs at least one subscription waiting for review, and then every in-app
         // purchase waiting too; with no subscriptions it stays false.
         for (const auto& s : status["subs"]) waiting = waiting || s["attributes"]["state"] == "WAITING_FOR_REVIEW";
         for (const auto& p : status["inAppPurchases"]) waiting = waiting && p["state"] == "WAITING_FOR_REVIEW";
         return waiting;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.args.dump() + " on " + c.game);
    // A fresh Session per case gives each case its own folder and child.
    Session s(c.game);
    const json before = s.read(c.read);
    // The predicate must fail before the change, or the case would prove nothing; ASSERT ends the
    // whole test here.
    ASSERT_FALSE(c.changed(before)) << before.dump();
    const json plan = s.dry_run(c.method, c.args);
    EXPECT_EQ(plan["result"]["ok"], true) << plan.dump();
    // A plan without a blockers field counts as an empty list.
    EXPECT_EQ(plan["result"]["data"].value("blockers", json::array()), json::array()) << plan.dump();
    // The read after the dry run must equal the read taken before it.
    EXPECT_EQ(s.read(c.read), before) << "the dry run changed the world";
    const json done = s.confirmed(c.method, c.args);
    EXPECT_EQ(done["result"]["ok"], true) << done.dump();
    const json after = s.read(c.read);
    EXPECT_TRUE(c.changed(after)) << after.dump();
  }
}

TEST(StandinReadBack, ChangesTheWorldDoesNotAllowAreBlockedAndChangeNothing) {
  const struct {
    std::string game, method;
    json args;
    std::string read, blocker;
  } cases[] = {
      {"harborlights", "owner.apple_iap_submit", json::object(), "apple.status", "a submission is waiting for review"},
      {"moontide", "owner.apple_iap_submit", {{"with_version", true}}, "apple.status", "no editable App Store version"},
      {"harborlights", "apple.testflight_distribute", {{"build", "2503"}, {"groups", "Friends & family"}},
       "apple.testflight_status", "Friends & family is an external group"},
      {"harborlights", "apple.testflight_distribute", {{"build", "2503"}, {"groups", ""}}, "apple.testflight_status",
       "name at least one internal group"},
      {"harborlights", "apple.testflight_what_to_test", {{"build", "2503"}, {"text", " - try it"}},
       "apple.testflight_status", "must not begin with"},
      {"harborlights", "apple.testflight_what_to_test", {{"build", "9999"}, {"text", "Try it"}},
       "apple.testflight_status", "build 9999 is not a TestFlight build"},
      {"moontide", "apple.testflight_what_to_test", {{"build", "300"}, {"text", "Try it"}}, "apple.testflight_status",
       "build 300 has expired"},
      {"kelprush", "owner.testflight_testers", {{"groups", "Press"}}, "apple.testflight_status",
       "Press is not on App Store Connect yet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.args.dump() + " on " + c.game);
    Session s(c.game);
    const json before = s.read(c.read);
    // The confirmed call is made even though the plan is blocked, to show that it is refused.
    const json plan = s.dry_run(c.method, c.args);
    const json done = s.confirmed(c.method, c.args);
    EXPECT_EQ(plan["result"]["ok"], true) << plan.dump();
    // The blockers are dumped to text so one message can be searched for anywhere in them.
    EXPECT_NE(plan["result"]["data"]["blockers"].dump().find(c.blocker), std::string::npos) << plan.dump();
    EXPECT_EQ(done["result"]["ok"], false) << done.dump();
    // The refusal is a result with ok false whose error carries the same blocker text.
    EXPECT_NE(done["result"].value("error", "").find(c.blocker), std::string::npos) << done.dump();
    // Neither the dry run nor the refused call may change what the next read shows.
    EXPECT_EQ(s.read(c.read), before);
  }
}

TEST(StandinReadBack, ASecondRunFindsNothingLeftToDo) {
  Session s("harborlights");
  EXPECT_EQ(s.confirmed("apple.game_center", json::object())["result"]["ok"], true);
  // After a confirmed run, the dry run lists no changes, and a second confirmed run still
  // succeeds.
  EXPECT_EQ(s.dry_run("apple.game_center", json::object())["result"]["data"]["changes"], json::array());
  EXPECT_EQ(s.confirmed("apple.game_center", json::object())["result"]["ok"], true);
  EXPECT_EQ(s.confirmed("owner.testflight_testers", json::object())["result"]["ok"], true);
  const json tf = s.read("apple.testflight_status");
  // A second testers run reports 0 testers and leaves the status read as it was.
  const json again = s.confirmed("owner.testflight_testers", json::object());
  EXPECT_EQ(again["result"]["ok"], true);
  EXPECT_EQ(again["result"]["data"]["testers"], 0);
  EXPECT_EQ(s.read("apple.testflight_status"), tf);
}

}  // namespace
