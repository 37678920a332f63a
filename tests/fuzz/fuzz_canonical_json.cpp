// Canonical JSON: the canonical text of any value reads back to a value with the same
// canonical text; UTF-16 key order is a strict weak order.
#include "core/canonical_json.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_discarded()) {
    if (auto canonical = tw::canonical_json(value)) {
      const auto again = nlohmann::json::parse(*canonical, nullptr, false);
      if (again.is_discarded()) std::abort();
      const auto second = tw::canonical_json(again);
      if (!second || *second != *canonical) std::abort();
    }
    const auto ordered = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!ordered.is_discarded() && tw::canonical_json(ordered).has_value() != tw::canonical_json(value).has_value())
      std::abort();
  }
  const std::size_t half = size / 2;
  const std::string_view a = text.substr(0, half), b = text.substr(half);
  const auto ab = tw::compare_utf16_keys(a, b), ba = tw::compare_utf16_keys(b, a);
  if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0)) std::abort();
  if ((ab == 0) != (a == b)) std::abort();
  if (tw::compare_utf16_keys(a, a) != 0) std::abort();
  return 0;
}
