// Sidecar client and reads-cache benchmark (prints figures; not a test).
//   bench-sidecar [seconds]   (run from the build folder that holds `tidewarden`)
// - small JSON-RPC round trips per second through the client, with 1, 4 and 8 threads, and
//   the median latency of one round trip: to the stand-in tool, and to a peer that answers
//   at once (this program itself, run under the name `tidewarden`), which is the client's
//   own cost;
// - the median time of a cached read (`cache_get`'s body) with 10,000 saved reads.
#include "commands/cache.h"
#include "sidecar/reads_cache.h"
#include "sidecar/client.h"
#include "core/timefmt.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The instant peer: greets, then answers every request with result 1.
int serve_instantly() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    // Requests begin {"id":N, since the client writes members in byte order.
    auto comma = line.find(',');
    if (line.rfind("{\"id\":", 0) != 0 || comma == std::string::npos) continue;
    std::string id = line.substr(6, comma - 6);
    if (id == "1") {
      std::cout << R"({"id":1,"result":{"protocol":"tidewarden-desktop/1","server":{"version":"bench"},)"
                   R"("methods":[{"method":"system.tools"}]}})"
                << '\n';
    } else {
      std::cout << "{\"id\":" << id << ",\"result\":1}\n";
    }
    std::cout.flush();
  }
  return 0;
}

// The line every benchmark prints (tests/bench/figures.py reads it back).
void figure(const char* label, const std::string& value, const char* target, bool met) {
  std::printf("  %-52s  %30s  target %-18s  %s\n", label, value.c_str(), target, met ? "met" : "not met");
  std::fflush(stdout);
}

double median_us(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Best round trips per second over 1, 4 and 8 threads; negative when the peer did not start.
double bench_sidecar(const char* peer, const fs::path& build_dir, double seconds) {
  tw::SidecarOptions options;
  options.current_exe = [&] { return std::expected<fs::path, std::string>(build_dir / "tidewarden-desktop"); };
  tw::SidecarSlot slot(options);
  auto sidecar = tw::ensure_sidecar(slot);
  if (!sidecar) {
    std::fprintf(stderr, "the peer did not start: %s\n", sidecar.error().message.c_str());
    return -1;
  }
  const nlohmann::json params = nlohmann::json::object();
  const char* method = "system.tools";
  std::printf("sidecar client, small round trips (%s) to %s\n", method, peer);
  double best = 0;
  for (int threads : {1, 4, 8}) {
    std::atomic<bool> stop{false};
    std::atomic<long> done{0};
    std::vector<std::thread> workers;
    auto begin = Clock::now();
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        while (!stop.load(std::memory_order_relaxed))
          if (tw::sidecar_request(**sidecar, method, params, "bench")) done.fetch_add(1);
      });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& w : workers) w.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    const double rate = static_cast<double>(done.load()) / elapsed;
    best = std::max(best, rate);
    std::printf("    %d thread(s): %9.0f round trips/s\n", threads, rate);
  }
  std::vector<double> times;
  for (int i = 0; i < 5000; ++i) {
    auto t = Clock::now();
    (void)tw::sidecar_request(**sidecar, method, params, "bench");
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
  }
  std::printf("    median latency, one thread: %.1f us\n", median_us(times));
  tw::take_and_stop_sidecar(slot);
  return best;
}

// The bare reference: the same instant peer, spoken to over plain pipes with one line each way
// and nothing else (no client, no JSON), one request at a time for `seconds`.
double bare_pipe_rate(const fs::path& peer, double seconds) {
  int to[2], from[2];
  if (::pipe(to) != 0 || ::pipe(from) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(to[0], 0);
    ::dup2(from[1], 1);
    ::close(to[1]);
    ::close(from[0]);
    ::execl(peer.c_str(), "tidewarden", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(to[0]);
  ::close(from[1]);
  FILE* in = ::fdopen(from[0], "r");
  char buffer[256];
  long done = 0;
  const auto begin = Clock::now();
  double elapsed = 0;
  for (long id = 2; elapsed < seconds; ++id) {
    const std::string line = "{\"id\":" + std::to_string(id) + ",\"method\":\"system.tools\",\"params\":{}}\n";
    if (::write(to[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
    if (!std::fgets(buffer, sizeof buffer, in)) break;
    ++done;
    if ((done & 255) == 0) elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
  }
  elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
  ::close(to[1]);
  std::fclose(in);
  ::waitpid(child, nullptr, 0);
  return static_cast<double>(done) / elapsed;
}

int bench_cache() {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return 1;
  auto cache = tw::open_reads_cache(db);
  if (!cache) return 1;
  const nlohmann::json answer = {{"ok", true}, {"data", {{"apps", nlohmann::json::array({1, 2, 3})}}}};
  for (int i = 0; i < 10000; ++i) {
    (void)tw::put_cached_read(**cache, "project-" + std::to_string(i % 50), "portfolio.status",
                              {{"page", i}}, answer, tw::utc_timestamp_now());
  }
  std::vector<double> times;
  for (int i = 0; i < 20000; ++i) {
    auto t = Clock::now();
    auto got = tw::cache_get_body(**cache, "portfolio.status", "project-" + std::to_string(i % 50),
                                  nlohmann::json{{"page", i % 10000}});
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
    if (!got) return 1;
  }
  std::printf("reads cache: cache_get with 10,000 saved reads, median %.1f us in the host "
              "(the target is the page's round trip: tests/bench/bridge.py)\n", median_us(times));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path self = fs::read_symlink("/proc/self/exe");
  if (fs::path(argv[0]).filename() == "tidewarden") return serve_instantly();
  double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  // The stand-in's own figure is printed for reference: the stand-in parses and answers each
  // request, so it bounds the figure by its own cost, not the client's.
  int status = bench_sidecar("the stand-in tool", self.parent_path(), seconds) < 0 ? 1 : 0;

  fs::path peer_dir = fs::temp_directory_path() / ("tw-bench-peer-" + std::to_string(::getpid()));
  fs::create_directories(peer_dir);
  fs::copy_file(self, peer_dir / "tidewarden", fs::copy_options::overwrite_existing);
  const double instant = bench_sidecar("an instant peer (the client's own cost)", peer_dir, seconds);
  const double bare = bare_pipe_rate(peer_dir / "tidewarden", seconds);
  fs::remove_all(peer_dir);
  if (bare > 0) std::printf("    bare pipe round trips to the same peer, one at a time: %.0f/s\n", bare);
  if (instant < 0) {
    status = 1;
    figure("sidecar client round trips/s to an instant peer", "n/a (the peer did not start)", ">= 40,000/s", false);
  } else {
    char value[64];
    std::snprintf(value, sizeof value, "%.0f/s (bare pipe %.0f/s)", instant, bare);
    figure("sidecar client round trips/s to an instant peer", value, ">= 40,000/s", instant >= 40000);
  }
  return status | bench_cache();
}
