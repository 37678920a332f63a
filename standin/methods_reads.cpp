// Store reads of one app, answered from the demo world.
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cmath>
#include <functional>

#include "app_target.h"
#include "envelope.h"
#include "handlers.h"
#include "prices.h"
#include "session.h"
#include "store_views.h"
#include "timefmt.h"

namespace standin::handlers {

namespace {

using Reader = std::function<json(const Game&, Log&)>;

// Spends the given number of Apple quota requests on the session and attaches the resulting quota
// view, so each answer that touched Apple shows what is left.
json with_apple_quota(json answer, Session& session, int requests) {
  answer["quota"] = apple_quota(session.spend_apple_quota(requests));
  return answer;
}

// A read of one store: the store's problem (no key, not on it, unknown app) fails the run.
Outcome store_read(Call& call, const std::string& store, const std::string& command, const Reader& read) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  Log log;
  // Store problems come back as a failed envelope, while an unresolved target fails the call
  // itself as an RPC error.
  if (const auto problem = store_problem(*target, store)) return envelope_failed(*problem, command, log);
  // The reader works on its own snapshot of the game, taken once for the whole read.
  const Game game = call.session.world.snapshot(*target->game);
  call.line((store == "apple" ? "App Store Connect: " : "Google Play: ") + game.name);
  // Cancellation is checked once, after the progress line and before the reader runs.
  if (call.cancelled()) return cancelled_error();
  json answer = envelope_ok(read(game, log), command, log);
  // An Apple read costs 4 quota requests; a Play read costs none.
  return store == "apple" ? with_apple_quota(std::move(answer), call.session, 4) : answer;
}

// A read of both stores: each readable store gives its part, the others an error object;
// the run fails only when neither store can be read.
struct BothStores {
  // Empty when the app is not in the demo world; callers test it before use.
  std::optional<Game> game;
  std::optional<std::string> apple_problem;
  std::optional<std::string> play_problem;
  bool on_apple = false;
  bool on_play = false;
};

// Both store problems are computed whether or not the app is on the store, so on_apple and on_play
// are needed to tell which problem matters.
std::expected<BothStores, RpcError> both_stores(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  BothStores both;
  both.on_apple = target->on_apple();
  both.on_play = target->on_play();
  both.apple_problem = store_problem(*target, "apple");
  both.play_problem = store_problem(*target, "play");
  if (target->game) both.game = call.session.world.snapshot(*target->game);
  return both;
}

// Prefers the problem of a store the app is on, Apple first, then any problem, then a fixed text;
// an app only on Play with problems on both stores reports the Play one.
std::string first_problem(const BothStores& both) {
  if (both.apple_problem && both.on_apple) return *both.apple_problem;
  if (both.play_problem && both.on_play) return *both.play_problem;
  return both.apple_problem.value_or(both.play_problem.value_or("this app is on no store"));
}

// The sine adds at most ±0.09 and the cosine at most ±0.04, so the factor stays between 0.87 and
// 1.13; the seed shifts the sine so that different series differ.
double wave(int day, double seed) {
  return 1 + 0.09 * std::sin(day * 1.3 + seed) + 0.04 * std::cos(day * 0.7);
}

// Builds 28 daily rows, day running from 28 down to 1, each with that day's rate, the flat 28-day
// rate and a user count (19036 at day 28, 18037 at day 1), then three device rows at day 1 scaled
// by fixed factors.
json daily_rows(double base, const char* rate, const char* rate28, double seed) {
  json rows = json::array();
  for (int day = 28; day >= 1; --day) {
    rows.push_back(
        {{"date", utc_date(day)},
         {"values", {{rate, base * wave(day, seed)}, {rate28, base}, {"distinctUsers", 18000 + day * 37}}},
         {"dims", json::object()}});
  }
  const std::pair<const char*, double> devices[] = {
      {"samsung/a52q", 2.4}, {"google/oriole", 0.6}, {"xiaomi/lavender", 3.1}};
  for (const auto& [model, factor] : devices) {
    rows.push_back(
        {{"date", utc_date(1)}, {"values", {{rate, base * factor}}}, {"dims", {{"deviceModel", model}}}});
  }
  return rows;
}

// Reads releases.front() and back(), so the game needs at least one release; the issue ids
// "<sku>-crash-1" and "<sku>-anr-1" are the ones health_issue accepts.
json play_health(const Game& g) {
  json issues = json::array();
  issues.push_back(
      {{"id", g.sku + "-crash-1"},
       {"type", "CRASH"},
       {"cause", "java.lang.NullPointerException"},
       {"location", "com.getcapacitor.Bridge.getPermissionStates"},
       {"reports", 412},
       {"users", 288},
       {"firstVersion", g.releases.front().version},
       {"lastVersion", g.releases.back().version},
       {"firstOs", "Android 11"},
       {"lastOs", "Android 14"},
       {"lastSeen", utc_timestamp(1)},
       {"uri", "https://play.google.com/console/developers/" + std::string(demo_play_developer_id) + "/app/" +
                   play_app_id(g) + "/vitals/crashes"}});
  issues.push_back(
      {{"id", g.sku + "-anr-1"},
       {"type", "ANR"},
       {"cause", "Input dispatching timed out"},
       {"location", "android.os.MessageQueue.nativePollOnce"},
       {"reports", 97},
       {"users", 81},
       {"firstVersion", g.releases.front().version},
       {"lastVersion", g.releases.front().version},
       {"firstOs", "Android 12"},
       {"lastOs", "Android 14"},
       {"lastSeen", utc_timestamp(2)},
       {"uri", "https://play.google.com/console/developers/" + std::string(demo_play_developer_id) + "/app/" +
                   play_app_id(g) + "/vitals/anrs"}});
  // Seeds 1 and 2 keep the crash and ANR curves apart. The device table's crash factors match
  // daily_rows, its ANR factors do not, and google/oriole has no ANR value.
  return {{"crash",
           daily_rows(g.crash_rate, "userPerceivedCrashRate", "userPerceivedCrashRate28dUserWeighted", 1)},
          {"anr", daily_rows(g.anr_rate, "userPerceivedAnrRate", "userPerceivedAnrRate28dUserWeighted", 2)},
          {"devices",
           {{{"model", "samsung/a52q"}, {"crash", g.crash_rate * 2.4}, {"anr", g.anr_rate * 1.8}},
            {{"model", "xiaomi/lavender"}, {"crash", g.crash_rate * 3.1}, {"anr", g.anr_rate * 2.2}},
            {{"model", "google/oriole"}, {"crash", g.crash_rate * 0.6}}}},
          {"issues", issues}};
}

// The metrics and signatures refer to the first release's version and build; the signature ids
// "<sku>-sig-1" and "<sku>-sig-2" are the ones health_issue accepts.
json apple_health(const Game& g) {
  const std::string& version = g.releases.front().version;
  const std::string& build = g.releases.front().build;
  return {{"metrics",
           {{{"category", "launch"},
             {"metric", "launchTime"},
             {"value", 1.4},
             {"unit", "s"},
             {"goal", "fair"},
             {"version", version}},
            {{"category", "hang"},
             {"metric", "hangRate"},
             {"value", 0.8},
             {"unit", "s/h"},
             {"goal", "good"},
             {"version", version}},
            {{"category", "memory"},
             {"metric", "peakMemory"},
             {"value", 412},
             {"unit", "MB"},
             {"goal", "poor"},
             {"version", version}}}},
          {"signatures",
           {{{"id", g.sku + "-sig-1"},
             {"type", "crash"},
             {"signature", "EXC_BAD_ACCESS in TileMapRenderer.draw"},
             {"weight", 0.42},
             {"build", build}},
            {{"id", g.sku + "-sig-2"},
             {"type", "hang"},
             {"signature", "Main thread blocked in AudioSession.start"},
             {"weight", 0.18},
             {"build", build}}}},
          {"betaCrashes", {{{"build", build}, {"count", 3}}}}};
}

// Groups Android releases by track in a fixed order from production to internal. Empty tracks are
// left out, and userFraction appears only for rollout or halted releases, 0 when no fraction is
// stored.
json release_tracks(const Game& g) {
  json tracks = json::array();
  for (const char* track : {"production", "beta", "alpha", "internal"}) {
    json releases = json::array();
    for (const auto& r : g.releases) {
      if (r.store != "android" || r.track != track) continue;
      json release = {{"versionCodes", {r.build}}, {"status", r.state}, {"name", r.version}};
      if (r.phase == "rollout" || r.phase == "halted") release["userFraction"] = r.fraction.value_or(0);
      releases.push_back(std::move(release));
    }
    if (!releases.empty()) tracks.push_back({{"track", track}, {"releases", releases}});
  }
  return tracks;
}

}  // namespace

Outcome apple_status(Call& call) {
  return store_read(call, "apple", "tidewarden apple status --json", [](const Game& g, Log& log) {
    json versions = json::array(), builds = json::array(), subs = json::array(), unresolved = json::array();
    json build_versions = json::object();
    for (const auto& r : g.releases) {
      // Only iOS releases count. Each one yields a version, a build and a submission, whose ids
      // join the app id with the version or build string.
      if (r.store != "ios") continue;
      const std::string version_id = "ver-" + g.apple_id + "-" + r.version;
      const std::string build_id = "bld-" + g.apple_id + "-" + r.build;
      versions.push_back(
          {{"id", version_id},
           {"attributes", {{"versionString", r.version}, {"appVersionState", r.state}, {"platform", "IOS"}}},
           {"relationships", {{"build", {{"data", {{"id", build_id}}}}}}}});
      builds.push_back({{"id", build_id},
                        {"attributes",
                         {{"version", r.build},
                          {"processingState", "VALID"},
                          {"uploadedDate", utc_timestamp(r.days_ago + 1)}}}});
      // Maps each build id back to its version string, so builds can be paired with versions.
      build_versions[build_id] = r.version;
      const std::string sub_id = "sub-" + g.apple_id + "-" + r.version;
      // The submission state follows the phase: review waits, rejected has unresolved issues plus
      // an entry in unresolved, and anything else is complete. submittedDate is days_ago, one day
      // earlier, or two days earlier, respectively.
      if (r.phase == "review") {
        subs.push_back({{"id", sub_id},
                        {"attributes",
                         {{"state", "WAITING_FOR_REVIEW"}, {"submittedDate", utc_timestamp(r.days_ago)}}}});
      } else if (r.phase == "rejected") {
        subs.push_back(
            {{"id", sub_id},
             {"attributes",
              {{"state", "UNRESOLVED_ISSUES"}, {"submittedDate", utc_timestamp(r.days_ago + 1)}}}});
        unresolved.push_back({{"id", sub_id},
                              {"items",
                               {{{"id", "item-" + version_id},
                                 {"kind", "appStoreVersion"},
                                 {"state", "REJECTED"},
                                 {"versionId", version_id}}}}});
      } else {
        subs.push_back(
            {{"id", sub_id},
             {"attributes", {{"state", "COMPLETE"}, {"submittedDate", utc_timestamp(r.days_ago + 2)}}}});
      }
    }
    // A pending in-app purchase submission adds one more waiting submission dated 0 days ago.
    if (g.iap_submission) {
      subs.push_back({{"id", "sub-" + g.apple_id + "-iap"},
                      {"attributes", {{"state", "WAITING_FOR_REVIEW"}, {"submittedDate", utc_timestamp(0)}}}});
    }
    log.add("apple",
            std::to_string(versions.size()) + " versions, " + std::to_string(builds.size()) + " builds");
    json iaps = json::array();
    for (const auto& p : g.products) {
      if (!p.on_apple) continue;
      // A product listed in iaps_in_review shows as waiting for review; every other Apple product
      // shows as ready to submit.
      const bool sent = std::find(g.iaps_in_review.begin(), g.iaps_in_review.end(), p.id) != g.iaps_in_review.end();
      iaps.push_back({{"productId", p.id}, {"type", p.type}, {"state", sent ? "WAITING_FOR_REVIEW" : "READY_TO_SUBMIT"}});
    }
    // emptyDrafts and attachedBuilds are always empty lists here.
    return json{{"versions", versions},
                {"inAppPurchases", iaps},
                {"emptyDrafts", json::array()},
                {"unresolved", unresolved},
                {"subs", subs},
                {"buildVersions", build_versions},
                {"builds", builds},
                {"attachedBuilds", json::array()}};
  });
}

Outcome play_status(Call& call) {
  return store_read(call, "play", "tidewarden play status --json", [](const Game& g, Log& log) {
    const json tracks = release_tracks(g);
    log.add("play", std::to_string(tracks.size()) + " tracks with releases");
    return json{{"tracks", tracks}, {"category", {{"config", g.play_category}}}};
  });
}

Outcome apple_testflight_status(Call& call) {
  return store_read(call, "apple", "tidewarden apple testflight status --json", [](const Game& g, Log& log) {
    // Pointers into g.releases stay valid because g is not changed inside the reader.
    std::vector<const Release*> ios;
    for (const auto& r : g.releases) {
      if (r.store == "ios") ios.push_back(&r);
    }
    // Sorted by days_ago ascending, so index 0 is the latest upload and the only build shown as
    // approved for external testing.
    std::sort(ios.begin(), ios.end(), [](auto* a, auto* b) { return a->days_ago < b->days_ago; });
    json builds = json::array();
    for (std::size_t i = 0; i < ios.size(); ++i) {
      json build = {{"version", ios[i]->version},
                    {"build", std::stoi(ios[i]->build)},
                    {"uploaded", utc_timestamp(ios[i]->days_ago + 1)},
                    {"processing", "VALID"},
                    {"internal", beta_expired(g, *ios[i]) ? "EXPIRED" : "IN_BETA_TESTING"},
                    {"external", i == 0 ? "BETA_APPROVED" : "READY_FOR_BETA_SUBMISSION"}};
      // whatToTest and groups are added only for builds that have an entry in those maps.
      if (const auto it = g.what_to_test.find(ios[i]->build); it != g.what_to_test.end()) build["whatToTest"] = it->second;
      if (const auto it = g.build_groups.find(ios[i]->build); it != g.build_groups.end()) build["groups"] = it->second;
      builds.push_back(std::move(build));
    }
    json groups = json::array();
    for (std::size_t i = 0; i < g.beta_groups.size(); ++i) {
      const BetaGroup& group = g.beta_groups[i];
      // Group ids count from 1 in list order; a negative builds count is shown as "all".
      groups.push_back({{"id", "grp-" + g.apple_id + "-" + std::to_string(i + 1)},
                        {"name", group.name},
                        {"internal", group.internal},
                        {"testers", group.testers},
                        {"builds", group.builds < 0 ? json("all") : json(group.builds)},
                        {"publicLink", group.public_link}});
    }
    log.add("apple", std::to_string(builds.size()) + " builds, " + std::to_string(groups.size()) + " beta groups");
    json data = {{"groups", groups}, {"builds", builds}, {"missingGroups", g.missing_groups}};
    // info is left out when beta_info is empty.
    if (!g.beta_info.empty()) data["info"] = g.beta_info;
    return data;
  });
}

Outcome reviews_list(Call& call) {
  auto both = both_stores(call);
  if (!both) return std::unexpected(both.error());
  const json days_arg = call.args().value("days", json(30));
  // A non-integer days value falls back to 30; an integer is clamped to 1–90, so 0 becomes 1 and
  // 365 becomes 90.
  const int days = days_arg.is_number_integer() ? std::clamp(days_arg.get<int>(), 1, 90) : 30;
  const std::string command = "tidewarden reviews list --days " + std::to_string(days) + " --json";
  Log log;
  // The run fails only when the app is unknown or neither store can be read; with one readable
  // store, its reviews are still returned.
  if (!both->game || (both->apple_problem && both->play_problem)) {
    return envelope_failed(first_problem(*both), command, log);
  }
  json reviews = json::array();
  std::vector<Review> list = both->game->reviews;
  // Test control: N generated reviews in place of the game's own, for speed measurements.
  if (const char* n = std::getenv("TIDEWARDEN_STANDIN_REVIEWS")) {
    list.clear();
    // The count is clamped to 0–100000; text that atoi cannot parse gives 0, which means no
    // reviews at all.
    const int count = std::clamp(std::atoi(n), 0, 100000);
    for (int i = 0; i < count; ++i) {
      Review r;
      // Generated fields cycle with i: odd indices are Play and even ones Apple, ratings run 1 to
      // 5, ages 0 to 6 days, every i divisible by 3 is DE, and every fourth review has a reply.
      r.store = i % 2 ? "play" : "apple";
      r.id = "gen-" + std::to_string(i);
      r.rating = 1 + i % 5;
      r.title = "Review " + std::to_string(i);
      r.body = "Generated review number " + std::to_string(i) + " about the tides and the harbor lights.";
      r.days_ago = i % 7;
      r.where = i % 3 ? "US" : "DE";
      r.app_version = "2.4." + std::to_string(i % 4);
      if (i % 4 == 0) r.reply = "Thank you!";
      list.push_back(std::move(r));
    }
  }
  for (const auto& r : list) {
    // Reviews of an unreadable store are dropped here; the reason is logged once below.
    const bool readable = r.store == "apple" ? !both->apple_problem : !both->play_problem;
    // Google Play's API keeps only the last week of reviews.
    const int window = r.store == "play" ? std::min(days, 7) : days;
    // Only days_ago greater than the window is skipped, so a review exactly window days old is
    // kept; with days 30, Apple keeps up to 30 days and Play up to 7.
    if (!readable || r.days_ago > window) continue;
    json review = {{"store", r.store},
                   {"id", r.id},
                   {"rating", r.rating},
                   {"body", r.body},
                   {"date", utc_timestamp(r.days_ago)},
                   {"where", r.where},
                   {"appVersion", r.app_version}};
    if (!r.title.empty()) review["title"] = r.title;
    // The reply carries its own date, taken from reply_days_ago.
    if (!r.reply.empty()) review["reply"] = {{"text", r.reply}, {"date", utc_timestamp(r.reply_days_ago)}};
    reviews.push_back(std::move(review));
  }
  if (both->apple_problem && both->on_apple) log.add("apple", *both->apple_problem);
  if (both->play_problem && both->on_play) log.add("play", *both->play_problem);
  log.add("reviews", std::to_string(reviews.size()) + " reviews");
  call.line(std::to_string(reviews.size()) + " reviews");
  json answer = envelope_ok(reviews, command, log);
  // The 2 Apple quota requests are spent only when Apple had no problem.
  return both->apple_problem ? answer : with_apple_quota(std::move(answer), call.session, 2);
}

Outcome health(Call& call) {
  auto both = both_stores(call);
  if (!both) return std::unexpected(both.error());
  const std::string command = "tidewarden health --json";
  Log log;
  if (!both->game || (both->apple_problem && both->play_problem)) {
    return envelope_failed(first_problem(*both), command, log);
  }
  json data = json::object();
  // Each store the app is on gets either its data or an {error} object, so a readable store's
  // results come back even when the other store failed.
  if (both->on_play) {
    call.step(1, 2, "Google Play: crash and ANR rates");
    data["play"] = both->play_problem ? json{{"error", *both->play_problem}} : play_health(*both->game);
  }
  // Cancellation is checked between the two stores, after the Play part is built.
  if (call.cancelled()) return cancelled_error();
  if (both->on_apple) {
    call.step(2, 2, "App Store Connect: diagnostics");
    data["apple"] = both->apple_problem ? json{{"error", *both->apple_problem}} : apple_health(*both->game);
  }
  // These log lines depend only on a store having no problem, not on the app being on it.
  if (!both->play_problem) log.add("play", "crash and ANR rates of the last 28 days");
  if (!both->apple_problem) log.add("apple", "diagnostics and metrics of the current version");
  return envelope_ok(std::move(data), command, log);
}

namespace {
// A 40-line Java stack whose 12th line holds the exception and the Capacitor frame together.
json crash_stack() {
  json lines = json::array();
  for (int i = 1; i <= 40; ++i) {
    if (i == 12) {
      lines.push_back("Caused by: java.lang.NullPointerException at com.getcapacitor.Bridge.getPermissionStates(Bridge.java:1012)");
    } else if (i == 1) {
      lines.push_back("java.lang.RuntimeException: Unable to resume activity {com.tidewarden.demo/.MainActivity}");
    } else {
      lines.push_back("  at android.app.ActivityThread.frame" + std::to_string(i) + "(ActivityThread.java:" +
                      std::to_string(4000 + i) + ")");
    }
  }
  return lines;
}
}  // namespace

Outcome health_issue(Call& call) {
  auto both = both_stores(call);
  if (!both) return std::unexpected(both.error());
  // A non-string issue or signature counts as empty.
  const std::string issue =
      call.args().value("issue", json("")).is_string() ? call.args().value("issue", "") : "";
  const std::string signature =
      call.args().value("signature", json("")).is_string() ? call.args().value("signature", "") : "";
  const std::string command = "tidewarden health issue --json";
  Log log;
  // Exactly one must be given: both empty or both set is refused.
  if (issue.empty() == signature.empty())
    return envelope_failed("args: issue or signature, one of them", command, log);
  // An issue id is a Play crash or ANR and a signature is an Apple one, so only the matching
  // store's problem can fail the call.
  const auto problem = issue.empty() ? both->apple_problem : both->play_problem;
  if (problem) return envelope_failed(*problem, command, log);
  const Game& g = *both->game;
  json sample;
  // The id is matched against the sku-based ids that play_health and apple_health produce;
  // anything else is reported as no such issue.
  if (issue == g.sku + "-crash-1") {
    sample = {{"version", g.releases.front().version},
              {"device", "samsung/a52q"},
              {"os", "Android 13"},
              {"stack",
               crash_stack()}};
  } else if (issue == g.sku + "-anr-1") {
    sample = {{"version", g.releases.front().version},
              {"device", "xiaomi/lavender"},
              {"os", "Android 12"},
              {"stack",
               {"\"main\" prio=5 tid=1 Native", "  at android.os.MessageQueue.nativePollOnce(Native method)",
                "  at android.os.Looper.loop(Looper.java:288)"}}};
  } else if (signature == g.sku + "-sig-1" || signature == g.sku + "-sig-2") {
    sample = {{"version", g.releases.front().version},
              {"device", "iPhone14,5"},
              {"os", "iOS 17.5"},
              {"stack",
               {"0  Game  TileMapRenderer.draw(_:) + 412", "1  Game  GameScene.update(_:) + 96",
                "2  SpriteKit  -[SKScene _update:] + 312"}}};
  } else {
    return envelope_failed("no such issue: " + (issue.empty() ? signature : issue), command, log);
  }
  return envelope_ok({{"sample", sample}}, command, log);
}

Outcome validate(Call& call) {
  auto both = both_stores(call);
  if (!both) return std::unexpected(both.error());
  const std::string command = "tidewarden validate --json";
  Log log;
  if (!both->game || (both->apple_problem && both->play_problem)) {
    return envelope_failed(first_problem(*both), command, log);
  }
  const Game& g = *both->game;
  // A link to the app's distribution page, attached to Apple findings.
  const std::string asc = "https://appstoreconnect.apple.com/apps/" + g.apple_id + "/distribution";
  json findings = json::array();
  bool blockers = false;
  const auto add = [&](const char* level, const char* store, const char* code, const std::string& msg,
                       const std::string& fix = {}, const std::string& url = {}, json action = nullptr) {
    // Findings about an unreadable store are dropped, so a run where Play is unreadable lists only
    // Apple checks.
    if ((std::string(store) == "apple" && both->apple_problem) ||
        (std::string(store) == "play" && both->play_problem)) {
      return;
    }
    json f = {{"level", level}, {"msg", msg}, {"store", store}, {"code", code}};
    if (!fix.empty()) f["fix"] = fix;
    if (!url.empty()) f["url"] = url;
    if (!action.is_null()) f["action"] = std::move(action);
    // A single blocker turns the whole answer into a findings envelope instead of ok.
    blockers = blockers || std::string(level) == "blocker";
    findings.push_back(std::move(f));
  };
  // Each rejected release adds an Apple blocker and each halted one a Play warning, so one game
  // can yield several of each.
  for (const auto& r : g.releases) {
    if (r.phase == "rejected") {
      add("blocker", "apple", "apple.rejected", "App Review rejected " + r.version + ": " + r.reason,
          "Fix the crash on iPad, upload a new build and resubmit.", asc);
    }
    if (r.phase == "halted") {
      add("warn", "play", "play.halted", "The rollout of " + r.version + " is halted",
          "Resume or replace it.");
    }
  }
  // The tr-TR keyword warning exists for one game only, matched by its name, and carries an action
  // that points at apple.listing.
  if (g.name == "Harbor Lights") {
    add("warn", "apple", "apple.keywords", "tr-TR has no keywords", "Add keywords to the tr-TR listing.", asc,
        {{"method", "apple.listing"}, {"args", json::object()}});
  }
  // At least one store is readable at this point, so these ok checks give every successful run at
  // least one finding.
  add("ok", "apple", "apple.privacy", "App Privacy answers are published");
  add("ok", "play", "play.data_safety", "The data safety form is complete");
  add("ok", "play", "play.content_rating", "The content rating questionnaire is answered");
  log.add("validate", std::to_string(findings.size()) + " checks");
  json data = {{"findings", findings}};
  json answer = blockers ? envelope_findings(std::move(data), command, log)
                         : envelope_ok(std::move(data), command, log);
  // The 6 Apple quota requests are spent only when Apple had no problem.
  return both->apple_problem ? answer : with_apple_quota(std::move(answer), call.session, 6);
}

Outcome apple_ppo_status(Call& call) {
  return store_read(call, "apple", "tidewarden apple ppo status --json", [](const Game& g, Log& log) {
    json tests = json::array();
    // Only the game matched by this name has a running product page test; every other game returns
    // an empty list.
    if (g.name == "Harbor Lights") {
      tests.push_back({{"id", "ppo-" + g.apple_id + "-1"},
                       {"name", "Night harbor icon"},
                       {"state", "RUNNING"},
                       {"trafficProportion", 0.3},
                       {"startDate", utc_date(9)},
                       {"endDate", nullptr},
                       {"treatments", {{{"name", "Night icon"}, {"locales", {"en-US"}}}}}});
    }
    log.add("apple", std::to_string(tests.size()) + " product page tests");
    return json{{"tests", tests}};
  });
}

Outcome catalog_diff(Call& call) {
  auto both = both_stores(call);
  if (!both) return std::unexpected(both.error());
  const std::string command = "tidewarden catalog diff --json";
  Log log;
  if (!both->game || (both->apple_problem && both->play_problem)) {
    return envelope_failed(first_problem(*both), command, log);
  }
  const Game& game = *both->game;
  json rows = json::array(), parity = json::array();
  for (const auto& p : game.products) {
    // One row per product and store, and only for stores that are readable and sell the product.
    for (const char* store : {"apple", "play"}) {
      const bool readable = std::string(store) == "apple" ? !both->apple_problem : !both->play_problem;
      const bool sold = std::string(store) == "apple" ? p.on_apple : p.on_play;
      if (!readable || !sold) continue;
      // The store's USD price is compared exactly with the config's, so any difference, however
      // small, is a warning.
      const bool differs = store_usd(p, store) != p.usd;
      char note[96];
      // The note is formatted for every pair but used only when the prices differ; snprintf cuts
      // it at 95 characters.
      std::snprintf(note, sizeof note, "price differs: %.2f USD in the config, %.2f USD on the store", p.usd,
                    store_usd(p, store));
      rows.push_back({{"id", p.id}, {"store", store}, {"level", differs ? "warn" : "ok"}, {"msg", differs ? note : "in step"}});
    }
  }
  // An item someone made in App Store Connect by hand, which the config does not know.
  if (game.name == "Harbor Lights" && !both->apple_problem) {
    rows.push_back({{"id", "starter_bundle_2022"},
                    {"store", "apple"},
                    {"level", "warn"},
                    {"msg", "on App Store Connect but not in the config"}});
  }
  // Gaps between the stores' prices now, in one currency, of 10 % or more.
  if (!both->apple_problem && !both->play_problem) {
    const auto now = current_prices(game, true, true, true);
    for (const auto& a : now) {
      // Only base prices count: rows with a start date are skipped on both sides.
      if (a.store != "apple" || !a.start_date.empty()) continue;
      for (const auto& p : now) {
        if (p.store != "play" || p.product != a.product || p.region != a.region || !p.start_date.empty()) continue;
        const double larger = std::max(a.price, p.price);
        // Pairs in different currencies are not compared, and the larger <= 0 test keeps the
        // division below from dividing by zero.
        if (p.currency != a.currency || larger <= 0) continue;
        // The gap is relative to the larger price and rounded to one decimal: Apple 0.99 and Play
        // 1.19 give 0.20 / 1.19 ≈ 0.168, ×1000 rounds to 168, /10 gives 16.8, so the pair is
        // reported.
        const double gap = std::round(std::abs(a.price - p.price) / larger * 1000) / 10;
        if (gap < 10) continue;
        parity.push_back({{"id", a.product},
                          {"region", a.region},
                          {"currency", a.currency},
                          {"apple", a.price},
                          {"play", p.price},
                          {"diffPct", gap}});
      }
    }
  }
  log.add("catalog", std::to_string(rows.size()) + " store items compared, " + std::to_string(parity.size()) +
                         " price gaps");
  return envelope_ok({{"rows", rows}, {"parity", parity}}, command, log);
}

Outcome prices_current(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  auto both = both_stores(call);
  if (!both) return std::unexpected(both.error());
  // Only a JSON true includes automatic prices.
  const bool automatic = call.args().value("with_automatic", json(false)) == true;
  const std::string command =
      std::string("tidewarden prices current") + (automatic ? " --with-automatic" : "") + " --json";
  Log log;
  if (!both->game || (both->apple_problem && both->play_problem)) {
    return envelope_failed(first_problem(*both), command, log);
  }
  // A store's prices are read only when the app is on it and it has no problem; an unread store is
  // logged and does not fail the run.
  const bool apple = both->on_apple && !both->apple_problem;
  const bool play = both->on_play && !both->play_problem;
  json products = json::array(), rows = json::array(), missing = json::array();
  for (const auto& p : both->game->products) {
    products.push_back(p.id);
    // missing lists the config's products that one of the app's stores does not sell.
    if (both->on_apple && !p.on_apple) missing.push_back({{"product", p.id}, {"store", "apple"}});
    if (both->on_play && !p.on_play) missing.push_back({{"product", p.id}, {"store", "play"}});
  }
  for (const auto& r : current_prices(*both->game, apple, play, automatic)) {
    json row = {{"product", r.product}, {"store", r.store},  {"region", r.region},
                {"price", r.price},     {"currency", r.currency}, {"kind", r.kind}};
    if (!r.start_date.empty()) row["startDate"] = r.start_date;
    rows.push_back(std::move(row));
  }
  if (both->apple_problem && both->on_apple) log.add("apple", "not read: " + *both->apple_problem);
  if (both->play_problem && both->on_play) log.add("play", "not read: " + *both->play_problem);
  log.add("prices", std::to_string(rows.size()) + " prices");
  json data = {{"products", products}, {"rows", rows}, {"missing", missing}};
  // csv names the folder's sheet path only for folder apps; store-only apps get null.
  data["csv"] = target->folder ? json(target->project + "/store/prices.csv") : json(nullptr);
  return envelope_ok(std::move(data), command, log);
}

Outcome listing_live(Call& call) {
  auto both = both_stores(call);
  if (!both) return std::unexpected(both.error());
  const std::string command = "tidewarden listing live --json";
  Log log;
  if (!both->game || (both->apple_problem && both->play_problem)) {
    return envelope_failed(first_problem(*both), command, log);
  }
  // The store page's form: Google Play as a list of languages with title, short and full
  // description; the App Store as locales with their field values; errors per store.
  json data = json::object();
  json errors = json::object();
  if (both->on_apple) {
    if (both->apple_problem) {
      errors["apple"] = *both->apple_problem;
    } else {
      json locales = json::array();
      for (const auto& [lang, fields] : both->game->apple_listing) locales.push_back({{"locale", lang}, {"values", fields}});
      data["apple"] = {{"locales", std::move(locales)}, {"editable", apple_version_editable(*both->game)}};
    }
  }
  if (both->on_play) {
    if (both->play_problem) {
      errors["play"] = *both->play_problem;
    } else {
      json languages = json::array();
      for (const auto& [lang, fields] : both->game->play_listing) {
        // A Play language without a field gets an empty string for it instead of failing.
        const auto field = [&](const char* name) {
          const auto it = fields.find(name);
          return it == fields.end() ? std::string() : it->second;
        };
        languages.push_back({{"language", lang},
                             {"title", field("title")},
                             {"short", field("shortDescription")},
                             {"full", field("fullDescription")}});
      }
      data["play"] = std::move(languages);
    }
  }
  // errors is always present, and it is empty when every store the app is on was read.
  data["errors"] = std::move(errors);
  return envelope_ok(std::move(data), command, log);
}

}  // namespace standin::handlers
