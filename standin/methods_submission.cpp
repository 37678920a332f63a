// Review submissions of the demo world: an App Store version (or the one App Review sent back)
// goes to review with a chosen build, and a Google Play version code goes to production.
#include <algorithm>

#include "app_target.h"
#include "handlers.h"
#include "session.h"
#include "writes.h"

namespace standin::handlers {

namespace {

}  // namespace

// Serves both submit and resubmit, told apart by the method name. Resubmit looks for iOS releases
// in phase "rejected", submit for "draft" or "testing". Without a version argument the last match
// in game.releases wins, so releases [draft 1.2, testing 1.3] pick 1.3. With a version argument,
// the last match carrying that version wins.
Outcome owner_apple_submit(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  const bool resubmit = call.method == "owner.apple_resubmit";
  const std::string build = arg_text(call.args(), "build");
  const std::string version = arg_text(call.args(), "version");
  // The command text only labels the envelope and log, so it is built even when build is empty.
  const std::string command = std::string("tidewarden apple ") + (resubmit ? "resubmit" : "submit") + " --build " + build;

  // The lambda plans when apply is false and writes when it is true. Both paths gather the same
  // blockers, so a plan shows exactly what would stop the write.
  return confirmed_write(call, [&](bool apply, Log& log) -> json {
    if (const auto problem = store_problem(*target, "apple")) return envelope_failed(*problem, command, log);
    if (!target->game) return envelope_failed("this app is not on App Store Connect", command, log);
    return call.session.world.change(*target->game, [&](Game& game) -> json {
      Release* chosen = nullptr;
      json blockers = json::array();
      bool busy = false;
      // Any iOS release in review marks the game busy, whether or not it is the chosen one.
      for (auto& r : game.releases) {
        if (r.store != "ios") continue;
        if (r.phase == "review") busy = true;
        const bool wanted = resubmit ? r.phase == "rejected" : (r.phase == "draft" || r.phase == "testing");
        if (wanted && (version.empty() || r.version == version)) chosen = &r;
      }
      // Blockers are collected, not returned at once, so a dry run can list every reason together.
      if (busy) blockers.push_back("a submission is waiting for review: nothing can be sent next to it");
      if (chosen == nullptr)
        blockers.push_back(resubmit ? "no submission was sent back by App Review" : "no editable App Store version");
      if (build.empty()) blockers.push_back("pick a build by number");
      const std::string what = chosen ? chosen->version + " with build " + build : std::string("nothing");
      // version is null in the reply when nothing matched.
      json data = {{"version", chosen ? json(chosen->version) : json(nullptr)}, {"build", build}, {"blockers", blockers}};
      if (!apply) {
        log.add("apple", "plan: " + std::string(resubmit ? "resubmit " : "submit ") + what);
        for (const auto& b : blockers) log.add("apple", "blocked: " + b.get<std::string>());
        log.add("apple", "dry run: nothing was sent to App Store Connect");
        return envelope_ok(data, command, log);
      }
      // Only the first blocker is reported. It is checked before any quota or state change, so a
      // blocked call changes nothing, and chosen is known to be non-null from here on.
      if (!blockers.empty()) return envelope_failed(blockers[0].get<std::string>(), command, log);
      // Each submission costs three units of Apple quota, spent before the release changes.
      call.session.spend_apple_quota(3);
      chosen->build = build;
      chosen->phase = "review";
      chosen->state = "WAITING_FOR_REVIEW";
      // A resubmitted release drops the reason it carried from its earlier rejection.
      chosen->reason.clear();
      // days_ago 0 marks the release as changed today.
      chosen->days_ago = 0;
      log.add("apple", "done: " + what + " is waiting for review");
      return envelope_ok(data, command, log);
    });
  });
}

// Status and percent are checked before the world is touched, so a bad value fails even in a dry
// run. percent is read only for "inProgress".
Outcome owner_play_production(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  const std::string code = arg_text(call.args(), "version_code");
  const std::string status = arg_text(call.args(), "status");
  const json percent = call.args().value("percent", json());
  const std::string command = "tidewarden play production --version-code " + code + " --status " + status;

  return confirmed_write(call, [&](bool apply, Log& log) -> json {
    if (const auto problem = store_problem(*target, "play")) return envelope_failed(*problem, command, log);
    if (!target->game) return envelope_failed("this app is not on Google Play", command, log);
    if (status != "completed" && status != "inProgress" && status != "draft")
      return envelope_failed("status: completed, inProgress or draft", command, log);
    // percent must be a JSON number strictly between 0 and 100: 25 passes, while 0, 100 and the
    // string "25" fail.
    if (status == "inProgress" && !(percent.is_number() && percent.get<double>() > 0 && percent.get<double>() < 100))
      return envelope_failed("percent: a share between 0 and 100 for a staged rollout", command, log);
    return call.session.world.change(*target->game, [&](Game& game) -> json {
      Release* chosen = nullptr;
      for (auto& r : game.releases) {
        // version_code is compared as text with each Android release's build, and the last match
        // wins.
        if (r.store == "android" && r.build == code) chosen = &r;
      }
      json blockers = json::array();
      if (chosen == nullptr) blockers.push_back("version code " + code + " is not on any Google Play track");
      else if (chosen->track == "production" && chosen->phase != "draft")
        blockers.push_back("version code " + code + " is already in production");
      json data = {{"versionCode", code}, {"status", status}, {"blockers", blockers}};
      if (!apply) {
        log.add("play", "plan: version code " + code + " to production as " + status);
        for (const auto& b : blockers) log.add("play", "blocked: " + b.get<std::string>());
        log.add("play", "dry run: nothing was sent to Google Play");
        return envelope_ok(data, command, log);
      }
      if (!blockers.empty()) return envelope_failed(blockers[0].get<std::string>(), command, log);
      chosen->track = "production";
      chosen->days_ago = 0;
      // A draft stays in phase "draft" and keeps its old fraction.
      if (status == "draft") {
        chosen->phase = "draft";
        chosen->state = "draft";
      } else {
        chosen->phase = "review";
        chosen->state = status;
        // The rollout share becomes a fraction: percent 25 gives 0.25. "completed" clears any
        // fraction.
        chosen->fraction = status == "inProgress" ? std::optional<double>(percent.get<double>() / 100) : std::nullopt;
      }
      log.add("play", "done: version code " + code + " sent to production as " + status);
      return envelope_ok(data, command, log);
    });
  });
}

// The App Store products not yet in review go to App Review: in a submission of their own, or
// with the editable app version when `with_version` is true.
Outcome owner_apple_iap_submit(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  // Only a JSON true counts, so 1 or "true" leave with_version false.
  const bool with_version = call.args().value("with_version", json(false)) == true;
  const std::string command = std::string("tidewarden apple iap submit") + (with_version ? " --with-version" : "");

  return confirmed_write(call, [&](bool apply, Log& log) -> json {
    if (const auto problem = store_problem(*target, "apple")) return envelope_failed(*problem, command, log);
    if (!target->game) return envelope_failed("this app is not on App Store Connect", command, log);
    return call.session.world.change(*target->game, [&](Game& game) -> json {
      json blockers = json::array();
      json products = json::array();
      for (const auto& p : game.products) {
        // Products already in iaps_in_review are left out, so one product is never queued twice.
        if (p.on_apple && std::find(game.iaps_in_review.begin(), game.iaps_in_review.end(), p.id) == game.iaps_in_review.end())
          products.push_back(p.id);
      }
      Release* version = nullptr;
      // An earlier in-app submission still pending makes the game busy, as does any iOS release in
      // review.
      bool busy = game.iap_submission;
      for (auto& r : game.releases) {
        if (r.store != "ios") continue;
        if (r.phase == "review") busy = true;
        // The last draft or testing iOS release becomes the version to send alongside.
        if (r.phase == "draft" || r.phase == "testing") version = &r;
      }
      if (busy) blockers.push_back("a submission is waiting for review: nothing can be sent next to it");
      if (products.empty()) blockers.push_back("no in-app purchase is waiting to be submitted");
      // A missing editable version blocks only when the products are to ride with it.
      if (with_version && version == nullptr) blockers.push_back("no editable App Store version");
      json data = {{"products", products},
                   {"version", with_version && version ? json(version->version) : json(nullptr)},
                   {"blockers", blockers}};
      if (!apply) {
        for (const auto& p : products) log.add("apple", "plan: submit " + p.get<std::string>());
        if (with_version && version) log.add("apple", "plan: with version " + version->version);
        for (const auto& b : blockers) log.add("apple", "blocked: " + b.get<std::string>());
        log.add("apple", "dry run: nothing was sent to App Store Connect");
        return envelope_ok(data, command, log);
      }
      if (!blockers.empty()) return envelope_failed(blockers[0].get<std::string>(), command, log);
      call.session.spend_apple_quota(3);
      for (const auto& p : products) game.iaps_in_review.push_back(p.get<std::string>());
      // With a version, that release goes to review and carries the products. Without one,
      // iap_submission records their own submission, and that flag makes later calls busy.
      if (with_version) {
        version->phase = "review";
        version->state = "WAITING_FOR_REVIEW";
        version->days_ago = 0;
      } else {
        game.iap_submission = true;
      }
      // The count comes from the products gathered above, which are all now in iaps_in_review.
      log.add("apple", "done: " + std::to_string(products.size()) + " in-app purchases are waiting for review");
      return envelope_ok(data, command, log);
    });
  });
}

}  // namespace standin::handlers
