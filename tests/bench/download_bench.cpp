// One archive download through the tool installer's client, for tests/bench/download.py:
// prints the bytes, the seconds and the growth of the process's peak memory.
#include "tools/download.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// A /proc/self/status figure in KiB.
long status_kib(const char* name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench-download URL FILE\n");
    return 2;
  }
  auto url = tw::shell::parse_url(argv[1]);
  if (!url) return 2;
  auto client = tw::build_download_client();
  if (!client) return 1;
  const long rss_before = status_kib("VmRSS");
  std::atomic<bool> cancel{false};
  std::uint64_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  auto digest = tw::download_to_file(**client, *url, argv[2], cancel, [&](std::uint64_t n) { bytes = n; });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!digest) {
    std::fprintf(stderr, "%s\n", digest.error().c_str());
    return 1;
  }
  const long peak = status_kib("VmHWM");
  std::printf("%llu %.6f %ld\n", static_cast<unsigned long long>(bytes), seconds, peak - rss_before);
  return 0;
}
