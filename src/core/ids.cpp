/*
 * Makes record ids by writing 8 bytes from getrandom as 16 lower-case hex digits, high nibble
 * first, and checks that a text has exactly that form.
 */
#include "core/ids.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace tw {

std::expected<std::string, std::string> new_record_id() {
  std::array<unsigned char, 8> bytes{};
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked or be interrupted, so the loop fills the remainder
  // and retries on EINTR.
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string id;
  id.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    id.push_back(kDigits[byte >> 4]);
    id.push_back(kDigits[byte & 0x0f]);
  }
  return id;
}

bool is_record_id(std::string_view text) {
  if (text.size() != 16) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace tw
