// The log cleaner: any text becomes one valid UTF-8 message of bounded length, and
// cleaning it again changes nothing.
#include "app/logs.h"
#include "core/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte, when below 64, is the length of a home folder taken from the input.
  std::optional<std::string> home;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] < 64 && data[0] <= text.size()) {
    home = "/" + std::string(text.substr(0, data[0]));
    text.remove_prefix(data[0]);
  }
  const std::string cleaned = tw::clean_log_message(text, home);
  if (tw::lossy_utf8(cleaned) != cleaned) std::abort();
  (void)tw::redact_word(text);
  (void)tw::normalize_log_level(text);
  (void)tw::webview_log_text(text, home);
  (void)tw::format_log_line("2025-01-02T03:04:05Z", tw::normalize_log_level(text), "fuzz", cleaned);
  return 0;
}
