// Shared by the AI fix tests: a real git repository whose app folder is a subfolder, and the
// fake agent (tests/fixtures/fake_claude.py) installed as `claude` in a folder on PATH.
#pragma once

#include "scratch_folder.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tw::test {

inline int sh(const std::string& command) {
  return std::system(command.c_str());
}

// A repository at <scratch>/repo with one commit; the app folder is repo/app.
class Repo {
 public:
  Repo() : scratch_("tw-ai-fix") {
    std::filesystem::create_directories(app());
    // git and the agent must see neither the developer's own configuration nor their home.
    ::setenv("HOME", (scratch_ / "home").c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::unsetenv("USERPROFILE");
    std::filesystem::create_directories(scratch_ / "home");
    write_text(app() / "a.txt", "one\ntwo\n");
    write_text(app() / "gone.txt", "soon gone\n");
    write_text(root() / "sibling" / "s.txt", "sibling\n");
    git("init -q -b main . && git add -A && git -c user.name=t -c user.email=t@t commit -q -m init");
  }

  std::filesystem::path root() const { return scratch_ / "repo"; }
  std::filesystem::path app() const { return root() / "app"; }
  const ScratchFolder& scratch() const { return scratch_; }

  int git(const std::string& args) const {
    return sh("cd '" + root().string() + "' && git " + args + " >/dev/null 2>&1");
  }

 private:
  ScratchFolder scratch_;
};

// Installs the fake agent as <scratch>/bin/claude and puts that folder first on PATH.
class FakeAgent {
 public:
  explicit FakeAgent(const ScratchFolder& scratch) : dir_(scratch / "bin"), scratch_(scratch.path()) {
    std::filesystem::create_directories(dir_);
    std::filesystem::create_symlink(std::filesystem::path(TW_SOURCE_DIR) / "tests/fixtures/fake_claude.py", dir_ / "claude");
    original_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir_.string() + ":" + original_path_).c_str(), 1);
    ::setenv("FAKE_CLAUDE_RECORD", record_file().c_str(), 1);
    ::setenv("FAKE_CLAUDE_CHILD_PID", (scratch_ / "child.pid").c_str(), 1);
    ::unsetenv("FAKE_CLAUDE_SCENARIO");
  }
  ~FakeAgent() {
    ::setenv("PATH", original_path_.c_str(), 1);
    ::unsetenv("FAKE_CLAUDE_SCENARIO");
    ::unsetenv("FAKE_CLAUDE_RECORD");
  }

  std::string path() const { return (dir_ / "claude").string(); }
  std::filesystem::path record_file() const { return scratch_ / "record.json"; }
  std::filesystem::path marker(const std::string& name) const { return scratch_ / name; }

  void scenario(const nlohmann::json& steps, int exit_code = 0) const {
    write_text(scratch_ / "scenario.json", nlohmann::json{{"steps", steps}, {"exit", exit_code}}.dump());
    ::setenv("FAKE_CLAUDE_SCENARIO", (scratch_ / "scenario.json").c_str(), 1);
  }

  bool started() const { return std::filesystem::exists(record_file()); }
  nlohmann::json record() const { return nlohmann::json::parse(read_text(record_file())); }

 private:
  std::filesystem::path dir_;
  std::filesystem::path scratch_;
  std::string original_path_;
};

}  // namespace tw::test
