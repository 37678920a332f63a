// Test helpers: temporary folders and a program folder whose `tidewarden` runs the
// scripted fake sidecar of tests/fixtures with the given settings.
#pragma once

#include "scratch_folder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

namespace tw::testing {

namespace fs = std::filesystem;

using TempDir = tw::test::ScratchFolder;

inline std::string read_file(const fs::path& p) { return tw::test::read_text(p); }
inline void write_file(const fs::path& p, const std::string& text) { tw::test::write_text(p, text); }

inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Waits up to `limit` for the condition; the last answer.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// True when the process no longer runs (gone or a zombie).
inline bool process_gone(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// A folder standing in for the program's own: `tidewarden` in it runs the fake sidecar
// with HOME in a temporary folder and the given FAKE_* settings; records go to records().
class FakeProgram {
 public:
  explicit FakeProgram(const std::map<std::string, std::string>& settings = {}) {
    fs::create_directories(sidecar().parent_path());
    fs::create_directories(home());
    fs::create_directories(records());
    std::string script = "#!/bin/sh\n";
    script += "export HOME=" + shell_quote(home().string()) + "\n";
    script += "export FAKE_DIR=" + shell_quote(records().string()) + "\n";
    for (const auto& [key, value] : settings) script += "export " + key + "=" + shell_quote(value) + "\n";
    script += "exec python3 " + shell_quote(std::string(TW_SOURCE_DIR) + "/tests/fixtures/fake_sidecar.py") +
              " \"$@\"\n";
    write_file(sidecar(), script);
    fs::permissions(sidecar(), fs::perms::owner_all);
  }

  fs::path program() const { return dir_.path() / "bin" / "tidewarden-desktop"; }
  fs::path sidecar() const { return dir_.path() / "bin" / "tidewarden"; }
  fs::path home() const { return dir_.path() / "home"; }
  fs::path records() const { return dir_.path() / "records"; }
  fs::path root() const { return dir_.path(); }

  // The pids of every fake sidecar started from here.
  std::vector<pid_t> started() const {
    std::vector<pid_t> pids;
    for (const auto& entry : fs::directory_iterator(records())) {
      auto name = entry.path().filename().string();
      if (name.rfind("pid-", 0) == 0) pids.push_back(std::stoi(name.substr(4)));
    }
    return pids;
  }

 private:
  TempDir dir_;
};

// Collects log lines or events from any thread.
template <class T>
class Sink {
 public:
  void add(T item) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(item));
  }
  std::vector<T> items() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<T> items_;
};

}  // namespace tw::testing
