// The strict URL reader: what it accepts, written back, reads again to the same URL.
#include "shell/strict_url.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = tw::shell::parse_strict_url(text);
  if (!url) return 0;
  const std::string written = url->serialize();
  const auto again = tw::shell::parse_strict_url(written);
  if (!again || again->serialize() != written) std::abort();
  return 0;
}
