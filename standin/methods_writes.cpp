// Store changes of the demo world: rollouts, phased releases and listing texts.
#include <cmath>
#include <cstdio>

#include "app_target.h"
#include "faults.h"
#include "handlers.h"
#include "session.h"
#include "writes.h"

namespace standin {

// The write proceeds only when dryRun is exactly true or the session's tokens accept the call; a
// refusal becomes an RPC error, not a failed envelope. Dry runs skip both the token check and the
// decide-later fault.
Outcome confirmed_write(Call& call, const std::function<json(bool apply, Log& log)>& run) {
  const bool dry_run = call.params.value("dryRun", json(false)) == true;
  if (!dry_run) {
    if (const auto refused = call.session.tokens.accept(call.method, call.params, unix_ms_now())) {
      return rpc_error(rpc_code::confirm_refused, refused->text, {{"reason", refused->reason}});
    }
  }
  Log log;
  // When the decide-later fault is set, a confirmed write ends as "declined" with exit code 3 and
  // run is never called.
  if (!dry_run && process_faults().decide_later) {
    log.add("owner", "the store waits for the owner's decision: nothing was changed");
    return json{{"ok", false},         {"outcome", "declined"}, {"exitCode", 3},
                {"output", log.text()}, {"command", call.method}, {"data", nullptr}};
  }
  return run(!dry_run, log);
}

namespace handlers {

namespace {

// Rounds to one decimal place, and %g drops trailing zeros. For example, 0.1234 gives round(123.4)
// / 10 = 12.3, printed as "12.3 %", while 0.5 gives "50 %".
std::string percent_text(double fraction) {
  char text[16];
  std::snprintf(text, sizeof text, "%g %%", std::round(fraction * 1000) / 10);
  return text;
}

// A missing argument or one that is not a string gives the fallback.
std::string text_arg(const json& args, const char* name, const std::string& fallback = {}) {
  const auto it = args.find(name);
  return it != args.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). For example, "é" is two
// bytes but counts as 1.
std::size_t code_points(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// Text over 60 code points keeps its first 57 bytes and gets "..." added.
std::string shortened(const std::string& text) {
  return code_points(text) <= 60 ? text : text.substr(0, 57) + "...";
}

}  // namespace

Outcome owner_play_rollout(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  const json& args = call.args();
  const std::string action = text_arg(args, "action");
  const std::string track = text_arg(args, "track", "production");
  // The percent is added to the echoed command only when it is a number, written as its JSON text.
  std::string command = "tidewarden play rollout --track " + track + " --" + action;
  if (action == "percent" && args.value("percent", json()).is_number()) {
    command += " " + args["percent"].dump();
  }

  return confirmed_write(call, [&](bool apply, Log& log) -> json {
    if (const auto problem = store_problem(*target, "play")) return envelope_failed(*problem, command, log);
    return call.session.world.change(*target->game, [&](Game& game) -> json {
      Release* staged = nullptr;
      // The last Android release on this track that is rolling out or halted is the one acted on.
      for (auto& r : game.releases) {
        if (r.store == "android" && r.track == track && (r.phase == "rollout" || r.phase == "halted"))
          staged = &r;
      }
      if (staged == nullptr)
        return envelope_failed("no staged rollout on the " + track + " track", command, log);
      // A release with no fraction counts as 0.
      const double from = staged->fraction.value_or(0);
      double to = from;
      std::string phase = staged->phase, state = staged->state;
      if (action == "percent") {
        const json percent = args.value("percent", json());
        // The new share must be strictly above the current one and at most 100. From 0.2 it must
        // be over 20; 100 gives 1, which marks the release live and completed.
        if (!percent.is_number() || percent.get<double>() <= from * 100 || percent.get<double>() > 100) {
          return envelope_failed(
              "percent: a share above the current " + percent_text(from) + " and at most 100", command, log);
        }
        to = percent.get<double>() / 100;
        if (to >= 1)
          phase = "live", state = "completed";
        else
          phase = "rollout", state = "inProgress";
      } else if (action == "halt" && staged->phase == "rollout") {
        phase = "halted", state = "halted";
      } else if (action == "resume" && staged->phase == "halted") {
        phase = "rollout", state = "inProgress";
      } else if (action == "complete") {
        to = 1, phase = "live", state = "completed";
      } else {
        return envelope_failed("action: percent, halt (while rolling out), resume (while halted) or complete",
                               command, log);
      }
      // Built before the release is changed, so it shows the old phase and fraction.
      const std::string what = staged->version + " (" + staged->build + ") on " + track + ": " +
                               staged->phase + " at " + percent_text(from) + " -> " + phase + " at " +
                               percent_text(to);
      const json data = {{"track", track},
                         {"version", staged->version},
                         {"versionCode", staged->build},
                         {"from", {{"phase", staged->phase}, {"fraction", from}}},
                         {"to", {{"phase", phase}, {"fraction", to}}}};
      if (!apply) {
        log.add("play", "plan: " + what);
        log.add("play", "dry run: nothing was sent to Google Play");
        return envelope_ok(data, command, log);
      }
      // Progress steps are reported only for applied changes. The release is changed between them,
      // and days_ago restarts at 0.
      call.step(1, 2, "Google Play: opening an edit");
      staged->phase = phase;
      staged->state = state;
      staged->fraction = to;
      staged->days_ago = 0;
      call.step(2, 2, "Google Play: committing the edit");
      log.add("play", "done: " + what);
      return envelope_ok(data, command, log);
    });
  });
}

Outcome owner_ios_phased(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  const std::string action = text_arg(call.args(), "action");
  const std::string version = text_arg(call.args(), "version");
  const std::string command =
      "tidewarden apple phased " + action + (version.empty() ? "" : " --version " + version);

  return confirmed_write(call, [&](bool apply, Log& log) -> json {
    if (const auto problem = store_problem(*target, "apple")) return envelope_failed(*problem, command, log);
    return call.session.world.change(*target->game, [&](Game& game) -> json {
      // Turning it on matches releases by exact version, so an empty version argument matches only
      // a release with an empty version. If several releases match, the last one wins.
      if (action == "on") {
        // Turning it on is for a version that has not gone live yet and has no phased release.
        Release* pending = nullptr;
        for (auto& r : game.releases) {
          const bool before_live = r.phase == "draft" || r.phase == "review" || r.phase == "approved";
          if (r.store == "ios" && before_live && r.phased.empty() && r.version == version) pending = &r;
        }
        if (pending == nullptr)
          return envelope_failed("no App Store version " + version + " waiting without a phased release",
                                 command, log);
        const std::string what = pending->version + ": phased release on";
        const json data = {{"version", pending->version}, {"from", nullptr}, {"to", "INACTIVE"}};
        if (!apply) {
          log.add("apple", "plan: " + what);
          log.add("apple", "dry run: nothing was sent to App Store Connect");
          return envelope_ok(data, command, log);
        }
        call.session.spend_apple_quota(2);
        // A new phased release starts INACTIVE, which is why data reports from as null.
        pending->phased = "INACTIVE";
        log.add("apple", "done: " + what);
        return envelope_ok(data, command, log);
      }
      Release* phased = nullptr;
      for (auto& r : game.releases) {
        const bool running = r.phased == "ACTIVE" || r.phased == "PAUSED";
        // An empty version picks the last iOS release whose phased release is ACTIVE or PAUSED.
        if (r.store == "ios" && running && (version.empty() || r.version == version)) phased = &r;
      }
      if (phased == nullptr) return envelope_failed("no phased release is running", command, log);
      std::string next = phased->phased;
      // Pause needs ACTIVE and resume needs PAUSED. Complete works from either.
      if (action == "pause" && phased->phased == "ACTIVE")
        next = "PAUSED";
      else if (action == "resume" && phased->phased == "PAUSED")
        next = "ACTIVE";
      else if (action == "complete")
        next = "COMPLETE";
      else
        return envelope_failed("action: pause (while active), resume (while paused) or complete", command,
                               log);

      const std::string what = phased->version + ": phased release " + phased->phased + " -> " + next;
      const json data = {{"version", phased->version}, {"from", phased->phased}, {"to", next}};
      if (!apply) {
        log.add("apple", "plan: " + what);
        log.add("apple", "dry run: nothing was sent to App Store Connect");
        return envelope_ok(data, command, log);
      }
      call.session.spend_apple_quota(2);
      phased->phased = next;
      // Completing also makes the release live at a full fraction.
      if (next == "COMPLETE") phased->phase = "live", phased->fraction = 1.0;
      log.add("apple", "done: " + what);
      json answer = envelope_ok(data, command, log);
      // Spending 0 takes no quota; its result feeds the quota figure attached to the answer.
      answer["quota"] = apple_quota(call.session.spend_apple_quota(0));
      return answer;
    });
  });
}

Outcome listing_set(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  const json& args = call.args();
  const std::string store = text_arg(args, "store");
  const std::string lang = text_arg(args, "lang");
  const std::string command = "tidewarden listing set --store " + store + " --lang " + lang;

  return confirmed_write(call, [&](bool apply, Log& log) -> json {
    // Field names as the editors send them; Google Play's short and full descriptions are kept
    // under the store's own names in the demo world.
    static const std::map<std::string, std::size_t> apple_limits = {
        {"name", 30},          {"subtitle", 30},   {"promotionalText", 170}, {"keywords", 100},
        {"description", 4000}, {"whatsNew", 4000}, {"marketingUrl", 255},    {"supportUrl", 255}};
    static const std::map<std::string, std::size_t> play_limits = {
        {"title", 30}, {"short", 80}, {"full", 4000}, {"whatsNew", 500}, {"video", 255}};
    static const std::map<std::string, std::string> play_store_names = {
        {"short", "shortDescription"}, {"full", "fullDescription"}, {"shortDescription", "shortDescription"},
        {"fullDescription", "fullDescription"}};
    if (store != "apple" && store != "play") return envelope_failed("store: apple or play", command, log);
    if (lang.empty()) return envelope_failed("lang: a language code such as en-US", command, log);
    // The editors send the fields as JSON text; an object is taken as it is.
    json fields = args.value("fields", json());
    // Text that is not valid JSON parses to a discarded value and fails the object check. An empty
    // object also fails.
    if (fields.is_string()) fields = json::parse(fields.get<std::string>(), nullptr, false);
    if (!fields.is_object() || fields.empty())
      return envelope_failed("fields: an object of texts (JSON)", command, log);
    const auto& limits = store == "apple" ? apple_limits : play_limits;
    json named = json::object();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      std::string key = it.key();
      // Play's long field names are mapped to "short" or "full" to find their limits. Error
      // messages still show the name the caller sent.
      if (store == "play" && play_store_names.count(key)) key = key.starts_with("short") ? "short" : "full";
      const auto limit = limits.find(key);
      if (limit == limits.end())
        return envelope_failed("fields: unknown field '" + it.key() + "'", command, log);
      if (!it->is_string()) return envelope_failed("fields: " + it.key() + " must be text", command, log);
      if (code_points(it->get<std::string>()) > limit->second) {
        return envelope_failed(
            "fields: " + it.key() + " is longer than " + std::to_string(limit->second) + " characters",
            command, log);
      }
      const auto stored = play_store_names.find(key);
      // Play's short and full texts are stored under the store's names. For example, {"short":
      // "x"} is checked against 80 and saved as "shortDescription". Apple keys are kept as sent.
      named[store == "play" && stored != play_store_names.end() ? stored->second : key] = *it;
    }
    fields = std::move(named);
    // Checked after the fields, so a bad field is reported before any store problem.
    if (const auto problem = store_problem(*target, store)) return envelope_failed(*problem, command, log);

    return call.session.world.change(*target->game, [&](Game& game) -> json {
      // With no editable App Store version, any field other than name, subtitle or promotionalText
      // fails the whole request, and nothing is written.
      if (store == "apple" && !apple_version_editable(game)) {
        for (auto it = fields.begin(); it != fields.end(); ++it) {
          if (it.key() != "name" && it.key() != "subtitle" && it.key() != "promotionalText") {
            return envelope_failed("no App Store version is being prepared: " + it.key() +
                                       " changes with a new version; name, subtitle and promotional text can change now",
                                   command, log);
          }
        }
      }
      auto& listing = (store == "apple" ? game.apple_listing : game.play_listing)[lang];
      json changed = json::array();
      for (auto it = fields.begin(); it != fields.end(); ++it) {
        // A field the listing lacks counts as empty, so sending empty text for it is not a change.
        const std::string now = listing.contains(it.key()) ? listing[it.key()] : std::string{};
        const std::string next = it->get<std::string>();
        if (now == next) continue;
        changed.push_back(it.key());
        log.add(store, lang + " " + it.key() + ": \"" + shortened(now) + "\" -> \"" + shortened(next) + "\"");
        // A dry run logs the same lines showing what would change, but leaves the listing as it
        // is.
        if (apply) listing[it.key()] = next;
      }
      if (changed.empty()) log.add(store, "nothing to change: the store already shows these texts");
      if (!apply) log.add(store, "dry run: nothing was sent");
      return envelope_ok({{"store", store}, {"lang", lang}, {"changed", changed}}, command, log);
    });
  });
}

}  // namespace handlers

}  // namespace standin
