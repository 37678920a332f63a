// Portfolio status benchmark (prints figures; not a test).
//   bench-portfolio [delay-ms] [parallel]   (the stand-in `tidewarden` beside it)
// - the quick read over 200 app folders: one request, the stand-in reading 200 configs;
// - the live read over 50 app folders with the stand-in delaying every request by d ms and
//   the setting `parallel` p: the time, and its ratio to d × ceil(50 / p), the least any
//   reader bounded to p requests at a time can take. Target: at most 1.2.
#include "accounts/profiles.h"
#include "app/state.h"
#include "sidecar/portfolio.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::unique_ptr<tw::AppState> make_state(const fs::path& root, std::size_t folders, unsigned parallel) {
  fs::create_directories(root / "data");
  tw::Workspace ws = tw::default_workspace();
  ws.settings.refresh.parallel = static_cast<std::uint8_t>(parallel);
  for (std::size_t i = 0; i < folders; ++i) {
    const fs::path folder = root / ("apps/" + std::to_string(i));
    fs::create_directories(folder);
    std::ofstream(folder / "tidewarden.config.json")
        << R"({"name":"Game )" << i << R"(","apple":{"bundleId":"com.tidewarden.demo.harborlights","appId":"6450112233"},)"
        << R"("play":{"packageName":"com.tidewarden.demo.harborlights"}})";
    char id[17];
    std::snprintf(id, sizeof id, "%016zx", i + 1);
    ws.projects.push_back(tw::Project{id, folder.string(), "Game", {}, {}, "2024-01-01T00:00:00Z"});
  }
  tw::SidecarOptions options;
  options.current_exe = [] {
    return std::expected<fs::path, std::string>(fs::read_symlink("/proc/self/exe").parent_path() / "tidewarden-desktop");
  };
  auto cache = tw::open_reads_cache_in(root / "data", [](std::string_view) {});
  return std::make_unique<tw::AppState>(root / "data", root / "creds", root / "home", root / "projects.json",
                                        std::move(options), std::move(ws), std::move(*cache));
}

// The line every benchmark prints (tests/bench/figures.py reads it back).
void figure(const char* label, const std::string& value, const char* target, bool met) {
  std::printf("  %-52s  %30s  target %-18s  %s\n", label, value.c_str(), target, met ? "met" : "not met");
  std::fflush(stdout);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int delay_ms = argc > 1 ? std::atoi(argv[1]) : 100;
  const unsigned parallel = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 4;
  char pattern[] = "/tmp/tw-bench-portfolio-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const fs::path root = pattern;

  {
    auto state = make_state(root / "quick", 200, parallel);
    (void)tw::ensure_sidecar(state->sidecar);  // the start is not part of the read
    const auto start = Clock::now();
    auto quick = tw::portfolio_status(*state, tw::PortfolioRequest{false, {}, std::nullopt});
    const double took = seconds_since(start);
    if (!quick) {
      std::fprintf(stderr, "quick read failed: %s\n", quick.error().message.c_str());
      return 1;
    }
    std::printf("portfolio_status quick, 200 app folders: %.1f ms (%zu apps)\n", took * 1000,
                quick->value("apps", nlohmann::json::array()).size());
    tw::stop_sidecar_at_exit(state->sidecar);
  }
  {
    ::setenv("TIDEWARDEN_STANDIN_DELAY_MS", std::to_string(delay_ms).c_str(), 1);
    auto state = make_state(root / "live", 50, parallel);
    (void)tw::ensure_sidecar(state->sidecar);
    const auto start = Clock::now();
    auto live = tw::portfolio_status(*state, tw::PortfolioRequest{true, {}, "bench"});
    const double took = seconds_since(start);
    if (!live) {
      std::fprintf(stderr, "live read failed: %s\n", live.error().message.c_str());
      return 1;
    }
    const unsigned p = tw::portfolio_parallelism(parallel);
    const double floor = delay_ms / 1000.0 * ((50 + p - 1) / p);
    char value[96];
    std::snprintf(value, sizeof value, "%.2fx (%.0f / %.0f ms)", took / floor, took * 1000, floor * 1000);
    std::printf("portfolio_status live, 50 app folders, stand-in delay %d ms, parallel %u\n", delay_ms, p);
    figure("live read / (delay x ceil(50 / parallel))", value, "<= 1.20x", took / floor <= 1.2);
    tw::stop_sidecar_at_exit(state->sidecar);
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
