// The save paths of the program without its window, for the kill trial (kill_trial.py).
//
//   crash-save-driver run <data dir>    the set-up step's load (which saves a migrated file),
//                                       then settings_set and studio_save bodies in turn, for
//                                       ever; after each answer "ack <step>" on stdout
//   crash-save-driver check <data dir>  loads state.json as the start does and prints what
//                                       it found as one JSON line
//
// Step i (from 1) is settings_set with quiet hours from "HH:MM" = i mod 1440 minutes when i
// is odd, studio_save renaming the studio "trial" to "trial <i>" when it is even.
#include "commands/studio.h"
#include "commands/workspace.h"
#include "sidecar/reads_cache.h"
#include "workspace/load.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

std::string hhmm(unsigned step) {
  char text[8];
  std::snprintf(text, sizeof text, "%02u:%02u", (step % 1440) / 60, step % 60);
  return text;
}

int run(const std::filesystem::path& dir) {
  auto cache = tw::open_reads_cache_in(dir, [](std::string_view) {});
  if (!cache) return 3;
  tw::Guarded<tw::Workspace> workspace(tw::load_workspace(dir, [](std::string_view, std::string_view) {}));
  std::atomic<bool> switched{false};
  std::string studio_id;
  {
    auto held = workspace.lock();
    for (const auto& s : (*held)->studios)
      if (s.name.starts_with("trial")) studio_id = s.id;
  }
  if (studio_id.empty()) {
    auto made = tw::studio_save_body(workspace, dir, std::nullopt, "trial", "teal");
    if (!made) return 4;
    studio_id = (*made)["id"].get<std::string>();
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (unsigned step = 1;; ++step) {
    tw::CommandResult answer;
    if (step % 2) {
      tw::Settings settings;
      {
        auto held = workspace.lock();
        settings = (*held)->settings;
      }
      settings.notify.quiet_hours.from = hhmm(step);
      answer = tw::settings_set_body(workspace, dir, **cache, switched, settings);
    } else {
      answer = tw::studio_save_body(workspace, dir, studio_id, "trial " + std::to_string(step), "teal");
    }
    if (!answer) {
      std::fprintf(stderr, "step %u failed: %s\n", step, answer.error().message.c_str());
      return 5;
    }
    std::printf("ack %u\n", step);
    std::fflush(stdout);
  }
}

int check(const std::filesystem::path& dir) {
  const tw::WorkspaceLoad load = tw::load_saved_workspace(dir);
  nlohmann::json out = {{"messages", load.messages},
                        {"exists", std::filesystem::exists(dir / "state.json")},
                        {"from", load.workspace.settings.notify.quiet_hours.from},
                        {"studios", nlohmann::json::array()}};
  for (const auto& s : load.workspace.studios) out["studios"].push_back(s.name);
  std::cout << out.dump() << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "run") == 0) return run(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "check") == 0) return check(argv[2]);
  std::fprintf(stderr, "usage: crash-save-driver run|check <data dir>\n");
  return 2;
}
