// Bytes as hexadecimal text.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tw {

// Two lower-case hexadecimal digits per byte, in byte order.
std::string to_lower_hex(std::span<const std::uint8_t> bytes);

}  // namespace tw
