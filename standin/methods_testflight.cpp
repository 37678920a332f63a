// TestFlight changes of the demo world: a build's What to Test text, a build given to internal
// groups, the config's missing groups created, the beta information sent and the new testers of
// the folder's testers file added. Each shows in the next apple.testflight_status.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_target.h"
#include "handlers.h"
#include "session.h"
#include "writes.h"

namespace standin::handlers {

namespace {

// Strips spaces, tabs, CR and LF from both ends, and returns empty text when nothing else is left.
// For example, "  a b \n" has its first kept character at 2 and its last at 4, so substr(2, 3)
// gives "a b".
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The folder's JSON config under apple.testflight, or null (no folder, a .ts/.js config, or none).
json testflight_config(const AppTarget& target) {
  if (!target.folder || target.config_file != "tidewarden.config.json") return nullptr;
  std::ifstream in(std::filesystem::path(target.project) / target.config_file);
  std::stringstream text;
  text << in.rdbuf();
  // Parsing does not throw here: bad JSON gives a discarded value, which fails the object check
  // below, so a broken config reads the same as having no config.
  const json config = json::parse(text.str(), nullptr, false);
  if (!config.is_object() || !config.contains("apple") || !config["apple"].is_object()) return nullptr;
  const json& apple = config["apple"];
  // Returns a copy of apple.testflight only when it is an object, so callers need only check
  // is_object() on the result.
  return apple.contains("testflight") && apple["testflight"].is_object() ? apple["testflight"] : json(nullptr);
}

// Searches by exact name and returns the first match in beta_groups order, or null.
const BetaGroup* group_named(const Game& game, const std::string& name) {
  for (const auto& g : game.beta_groups) {
    if (g.name == name) return &g;
  }
  return nullptr;
}

// Reuses the const search; removing const is sound because the Game it was given is itself
// mutable.
BetaGroup* group_named(Game& game, const std::string& name) {
  return const_cast<BetaGroup*>(group_named(static_cast<const Game&>(game), name));
}

// The App Store build with this number (and version, when named), or a blocker saying why not.
const Release* beta_build(const Game& game, const std::string& build, const std::string& version, json& blockers) {
  // Takes the first iOS release with this build, and also requires a matching version when one is
  // named. An expired build is still returned but leaves a blocker behind. Callers ignore the
  // pointer and rely only on what ends up in the blockers list.
  for (const auto& r : game.releases) {
    if (r.store != "ios" || r.build != build || (!version.empty() && r.version != version)) continue;
    if (beta_expired(game, r)) blockers.push_back("build " + build + " has expired on TestFlight");
    return &r;
  }
  blockers.push_back("build " + build + " is not a TestFlight build of this app");
  return nullptr;
}

// Splits on commas, trims each piece, drops empty pieces and repeats, and keeps first-seen order.
// For example, " Team A, ,Team B,Team A" gives ["Team A", "Team B"].
std::vector<std::string> split_names(const std::string& list) {
  std::vector<std::string> names;
  std::stringstream in(list);
  for (std::string name; std::getline(in, name, ',');) {
    name = trimmed(name);
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

// Runs a TestFlight change on the target's game: `plan(game, data, blockers)` fills the answer's
// data and what stands in the way, `apply(game, log)` makes the change once confirmed.
template <typename Plan, typename Apply>
Outcome testflight_write(Call& call, const std::string& command, Plan plan, Apply apply_change) {
  // A target that cannot be resolved fails as an RPC error before any confirmation or dry-run
  // handling.
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  return confirmed_write(call, [&](bool apply, Log& log) -> json {
    if (const auto problem = store_problem(*target, "apple")) return envelope_failed(*problem, command, log);
    if (!target->game) return envelope_failed("this app is not on App Store Connect", command, log);
    // Plan and apply run inside the same change call, so apply acts on the same state that plan
    // checked. Plan fills variables captured by the caller's lambdas, such as chosen, added,
    // created, info or adding, and apply then uses them.
    return call.session.world.change(*target->game, [&](Game& game) -> json {
      json data = json::object();
      json blockers = json::array();
      plan(*target, static_cast<const Game&>(game), data, blockers, log);
      // Set after plan because plan replaces data wholesale. The list is always present, and is
      // empty when nothing stands in the way.
      data["blockers"] = blockers;
      // A dry run succeeds even with blockers; it only lists them in the log and in data.
      if (!apply) {
        for (const auto& b : blockers) log.add("apple", "blocked: " + b.get<std::string>());
        log.add("apple", "dry run: nothing was sent to App Store Connect");
        return envelope_ok(data, command, log);
      }
      // Only the first blocker becomes the failure message; the rest appear only in data.
      if (!blockers.empty()) return envelope_failed(blockers[0].get<std::string>(), command, log);
      // Quota is spent only for an applied change that has no blockers.
      call.session.spend_apple_quota(2);
      apply_change(game, log);
      return envelope_ok(data, command, log);
    });
  });
}

}  // namespace

Outcome apple_testflight_what_to_test(Call& call) {
  const std::string build = arg_text(call.args(), "build");
  const std::string version = arg_text(call.args(), "version");
  // Passing text, even blank text, means the caller's own text is checked. Leaving the argument
  // out means the text is taken from the App Store listing instead.
  const bool given = call.args().contains("text");
  const std::string text = trimmed(arg_text(call.args(), "text"));
  // Shared by both lambdas: plan picks the text and apply stores it.
  std::string chosen;
  return testflight_write(
      call, "tidewarden apple testflight what-to-test --build " + build,
      [&](const AppTarget&, const Game& game, json& data, json& blockers, Log& log) {
        beta_build(game, build, version, blockers);
        if (given) {
          chosen = text;
          if (text.empty()) blockers.push_back("text: write what testers should look at");
          else if (text.front() == '-') blockers.push_back("text: must not begin with \"-\"");
          else if (text.size() > 4000) blockers.push_back("text: at most 4000 characters");
        } else {
          // From the App Store listing: its What to Test text, else What's New.
          for (const auto& [locale, fields] : game.apple_listing) {
            // For each locale, whatToTest is tried before whatsNew, but the first non-empty
            // trimmed text over all locales wins. Once chosen is set, later fields and locales are
            // ignored.
            for (const char* field : {"whatToTest", "whatsNew"}) {
              const auto it = fields.find(field);
              if (chosen.empty() && it != fields.end()) chosen = trimmed(it->second);
            }
          }
          if (chosen.empty()) blockers.push_back("the App Store listing has no whatToTest or What's New text");
        }
        data = {{"build", build}, {"text", chosen}};
        log.add("apple", "plan: What to Test of build " + build + ": " + chosen);
      },
      [&](Game& game, Log& log) {
        // Keyed by build number alone, so two versions with the same build share one text.
        game.what_to_test[build] = chosen;
        log.add("apple", "done: What to Test of build " + build + " set");
      });
}

Outcome apple_testflight_distribute(Call& call) {
  const std::string build = arg_text(call.args(), "build");
  const std::string version = arg_text(call.args(), "version");
  const std::vector<std::string> names = split_names(arg_text(call.args(), "groups"));
  std::vector<std::string> added;
  return testflight_write(
      call, "tidewarden apple testflight distribute --build " + build,
      [&](const AppTarget&, const Game& game, json& data, json& blockers, Log& log) {
        beta_build(game, build, version, blockers);
        if (names.empty()) blockers.push_back("groups: name at least one internal group");
        // This empty fallback lets given be a reference without adding an entry to build_groups
        // during a plan.
        static const std::vector<std::string> none;
        const auto found = game.build_groups.find(build);
        const auto& given = found == game.build_groups.end() ? none : found->second;
        // An unknown or external group becomes a blocker. An internal group that already has the
        // build is skipped without a message, so only new pairs reach added.
        for (const auto& name : names) {
          const BetaGroup* group = group_named(game, name);
          if (group == nullptr) blockers.push_back("no beta group named " + name);
          else if (!group->internal)
            blockers.push_back(name + " is an external group: external testing stays in App Store Connect");
          else if (std::find(given.begin(), given.end(), name) == given.end()) added.push_back(name);
        }
        data = {{"build", build}, {"groups", added}};
        for (const auto& name : added) log.add("apple", "plan: give build " + build + " to " + name);
        // A request where every named group already has the build succeeds and changes nothing.
        if (added.empty() && blockers.empty()) log.add("apple", "build " + build + " is already in these groups");
      },
      [&](Game& game, Log& log) {
        for (const auto& name : added) {
          // operator[] starts the build's group list if it has none yet.
          game.build_groups[build].push_back(name);
          // Cannot be null: plan found this group in the same unchanged game. A negative builds
          // count is left as it is.
          BetaGroup* group = group_named(game, name);
          if (group->builds >= 0) ++group->builds;
          log.add("apple", "done: build " + build + " given to " + name);
        }
      });
}

Outcome apple_testflight_groups(Call& call) {
  std::vector<BetaGroup> created;
  return testflight_write(
      call, "tidewarden apple testflight groups",
      [&](const AppTarget& target, const Game& game, json& data, json&, Log& log) {
        // Whether a group is internal comes from the config's apple.testflight.groups.
        const json config = testflight_config(target);
        json names = json::array();
        // Each of the game's missing groups becomes one planned group. This command never adds
        // blockers, so it always applies when confirmed.
        for (const auto& name : game.missing_groups) {
          BetaGroup group{name, false, 0, 0, false};
          if (config.is_object() && config.contains("groups") && config["groups"].is_array()) {
            for (const auto& g : config["groups"]) {
              // A later config entry with the same name overrides an earlier one. Only a JSON true
              // makes a group internal; a string "true" does not.
              if (g.is_object() && g.value("name", json()) == name) group.internal = g.value("internal", json()) == true;
            }
          }
          created.push_back(group);
          names.push_back(name);
          log.add("apple", "plan: create " + std::string(group.internal ? "internal" : "external") + " group " + name);
        }
        if (created.empty()) log.add("apple", "every group of the config is on App Store Connect");
        data = {{"created", names}};
      },
      [&](Game& game, Log& log) {
        for (const auto& group : created) {
          game.beta_groups.push_back(group);
          log.add("apple", "done: group " + group.name + " created");
        }
        // Cleared only after every planned group is added, so a second run has nothing to create.
        game.missing_groups.clear();
      });
}

Outcome apple_testflight_info(Call& call) {
  std::map<std::string, std::string> info;
  return testflight_write(
      call, "tidewarden apple testflight info",
      [&](const AppTarget& target, const Game&, json& data, json& blockers, Log& log) {
        const json config = testflight_config(target);
        if (config.is_object()) {
          // A string description is stored as "description". An object gives one
          // "description.<language>" entry per string value, and other values are skipped.
          const json description = config.value("description", json());
          if (description.is_string()) info["description"] = description.get<std::string>();
          if (description.is_object()) {
            for (const auto& [language, text] : description.items()) {
              if (text.is_string()) info["description." + language] = text.get<std::string>();
            }
          }
          if (config.value("reviewNotes", json()).is_string()) info["reviewNotes"] = config["reviewNotes"].get<std::string>();
        }
        // This also blocks when there is no JSON config at all, since info then stays empty.
        if (info.empty()) blockers.push_back("tidewarden.config.json has no apple.testflight description or reviewNotes");
        for (const auto& [field, text] : info) log.add("apple", "plan: " + field + ": " + text);
        data = {{"info", info}};
      },
      [&](Game& game, Log& log) {
        // Replaces the whole beta information, so keys from an earlier send that are not planned
        // now are dropped.
        game.beta_info = info;
        log.add("apple", "done: TestFlight information sent");
      });
}

Outcome owner_testflight_testers(Call& call) {
  // Treated as one group name, not a comma list. Empty means every group.
  const std::string only = trimmed(arg_text(call.args(), "groups"));
  std::map<std::string, int> adding;
  return testflight_write(
      call, "tidewarden testflight testers" + (only.empty() ? std::string() : " --groups " + only),
      [&](const AppTarget&, const Game& game, json& data, json& blockers, Log& log) {
        // Says whether the name is only waiting in missing_groups or is not known at all.
        if (!only.empty() && group_named(game, only) == nullptr) {
          const bool missing = std::find(game.missing_groups.begin(), game.missing_groups.end(), only) !=
                               game.missing_groups.end();
          blockers.push_back(missing ? "group " + only + " is not on App Store Connect yet: create it first"
                                     : "no beta group named " + only);
        }
        int total = 0;
        // Only groups with a non-zero count from the testers file are planned. For example, A with
        // 3 and B with 0 gives adding {A: 3} and a total of 3.
        for (const auto& group : game.beta_groups) {
          if (!only.empty() && group.name != only) continue;
          const auto it = game.new_testers.find(group.name);
          const int n = it == game.new_testers.end() ? 0 : it->second;
          if (n == 0) continue;
          adding[group.name] = n;
          total += n;
          log.add("apple", "plan: add " + std::to_string(n) + " testers to " + group.name);
        }
        if (total == 0 && blockers.empty()) log.add("apple", "no new testers in the testers file");
        data = {{"added", adding}, {"testers", total}};
      },
      [&](Game& game, Log& log) {
        for (const auto& [name, n] : adding) {
          // Resetting the count to zero means a second run adds nothing for this group.
          group_named(game, name)->testers += n;
          game.new_testers[name] = 0;
          log.add("apple", "done: " + std::to_string(n) + " testers added to " + name);
        }
      });
}

}  // namespace standin::handlers
