// Round trips per second through the sidecar client. The bench is its own sidecar: run
// under the name `tidewarden` it answers every request at once, so the figure is the
// client's own cost (pipes, threads, JSON) and not the tool's.
//
// Build (not part of the CMake build):
//   g++ -std=c++23 -O2 -DTIDEWARDEN_VERSION='"0.8.77"' -Isrc tests/bench/sidecar_bench.cpp \
//     -o build/dev/sidecar-bench build/dev/libtidewarden_host.a build/dev/libtidewarden_embedded.a \
//     $(pkg-config --libs gtk+-3.0 webkit2gtk-4.1 gio-2.0 libbrotlidec sqlite3 libcurl libcrypto \
//       libzip libsecret-1 dbusmenu-glib-0.4) -pthread
// Run: build/dev/sidecar-bench [seconds]
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "sidecar.h"

namespace {

// The sidecar side: greet, then answer each request with result 1.
int serve() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    // Requests begin {"id":N, — the host writes members in byte order.
    auto comma = line.find(',');
    if (line.rfind("{\"id\":", 0) != 0 || comma == std::string::npos) continue;
    std::string id = line.substr(6, comma - 6);
    if (id == "1") {
      std::cout << R"({"id":1,"result":{"protocol":"tidewarden-desktop/1","server":{"version":"bench"},)"
                   R"("methods":[{"method":"echo"}]}})"
                << '\n';
    } else {
      std::cout << "{\"id\":" << id << ",\"result\":1}\n";
    }
    std::cout.flush();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (fs::path(argv[0]).filename() == "tidewarden") return serve();

  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  auto self = tw::current_executable().value();
  fs::path dir = fs::temp_directory_path() / ("tw-sidecar-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::copy_file(self, dir / "tidewarden", fs::copy_options::overwrite_existing);

  tw::SidecarOptions options;
  options.current_exe = [&] { return std::expected<fs::path, std::string>(dir / "tidewarden-desktop"); };
  tw::SidecarSlot slot(options);
  auto sidecar = tw::ensure_sidecar(slot);
  if (!sidecar) {
    std::cerr << sidecar.error().message << '\n';
    return 1;
  }

  const nlohmann::json params = {{"args", {{"app", "demo"}}}, {"project", "/p"}};
  for (int threads : {1, 4, 8}) {
    std::atomic<bool> stop{false};
    std::atomic<long> done{0};
    std::vector<std::thread> workers;
    auto begin = std::chrono::steady_clock::now();
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        while (!stop.load(std::memory_order_relaxed)) {
          if (tw::sidecar_request(**sidecar, "echo", params, "bench")) done.fetch_add(1);
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& w : workers) w.join();
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("%d thread(s): %.0f round trips/s\n", threads, static_cast<double>(done.load()) / elapsed);
  }
  tw::take_and_stop_sidecar(slot);
  fs::remove_all(dir);
  return 0;
}
