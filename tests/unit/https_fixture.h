// A loopback HTTPS server (tests/fixtures/https_server.py) answering the program's download
// and update host names, trusted through the test-build seams for as long as it lives.
#pragma once

#include "scratch_folder.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tw::test {

// Host names the server answers for. Each is mapped to the loopback port; the function-local
// static is built once.
inline const std::vector<std::string>& fixture_hosts() {
  static const std::vector<std::string> hosts = {
      "ffmpeg.martin-riedl.de",    "github.com",
      "objects.githubusercontent.com", "release-assets.githubusercontent.com",
      "googlechromelabs.github.io",    "storage.googleapis.com",
      "updates.tidewarden.dev",        "elsewhere.example.com"};
  return hosts;
}

// Owns one server process for its lifetime and points the program at it through two environment
// variables, which are process-wide. Requests are read back from the server's log.
class HttpsServer {
 public:
  // routes.json is written before the server starts, so it always finds a table, empty at first.
  HttpsServer() : folder_("tw-https") {
    write_text(folder_ / "routes.json", "{}");
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    // The child sends its stdout into the pipe and starts its own process group, so kill(-pid_) in
    // the destructor reaches the server and anything it starts. _exit(127) runs only if exec
    // fails.
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      ::setpgid(0, 0);
      std::string script = std::string(TW_SOURCE_DIR) + "/tests/fixtures/https_server.py";
      std::string dir = folder_.path().string();
      ::execlp("python3", "python3", script.c_str(), "--dir", dir.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    // The port is the first line the server prints. atoi gives 0 for an empty or non-numeric line,
    // for example when the child died, and that throws.
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) throw std::runtime_error("the HTTPS test server did not start");
    std::string map;
    for (const auto& host : fixture_hosts()) {
      if (!map.empty()) map += ",";
      map += host + ":443:127.0.0.1:" + std::to_string(port_);
    }
    ::setenv("TIDEWARDEN_TEST_HTTPS_CA", (folder_ / "ca.pem").c_str(), 1);
    ::setenv("TIDEWARDEN_TEST_HTTPS_CONNECT", map.c_str(), 1);
  }
  // The body kills and reaps the server before folder_ is destroyed, so the folder is removed only
  // after the server is gone.
  ~HttpsServer() {
    ::unsetenv("TIDEWARDEN_TEST_HTTPS_CA");
    ::unsetenv("TIDEWARDEN_TEST_HTTPS_CONNECT");
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  void routes(const nlohmann::json& table) { write_text(folder_ / "routes.json", table.dump()); }
  // One JSON value per newline-separated line. A trailing newline leaves start equal to size and
  // ends the loop without parsing an empty line; empty text gives no entries.
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> out;
    std::string text = read_text(folder_ / "requests.log");
    std::size_t start = 0;
    while (start < text.size()) {
      auto end = text.find('\n', start);
      out.push_back(nlohmann::json::parse(text.substr(start, end - start)));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return out;
  }
  std::filesystem::path folder() const { return folder_.path(); }
  int port() const { return port_; }

 private:
  // Declared first, so it is built before the fork uses its path.
  ScratchFolder folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace tw::test
