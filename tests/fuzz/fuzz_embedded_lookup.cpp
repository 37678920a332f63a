// The embedded-file lookup by request path, the page's script hashes, and the Brotli
// reader on damaged streams (bounded output, no read past the input).
#include "app/embedded_files.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view key(reinterpret_cast<const char*>(data), size);
  if (auto file = tw::embedded::get(key)) {
    bool listed = false;
    for (const auto& entry : tw::embedded::list()) listed |= entry.key == key && entry.size == file->size();
    if (!listed) std::abort();
  }
  (void)tw::embedded::hashes_for_page(key);
  (void)tw::embedded::brotli_decode(std::span<const unsigned char>(data, size));
  return 0;
}
