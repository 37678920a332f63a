#include "workspace/studios.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/str_cat.h"
#include "core/text.h"
#include "core/unique_fd.h"
#include "core/utf8.h"

namespace tw {
namespace {

std::string colour_list() {
  std::string out;
  for (std::string_view color : kStudioColors) {
    if (!out.empty()) out += ", ";
    out += color;
  }
  return out;
}

std::string size_refusal() { return "logo: at most 256 KB"; }

}  // namespace

std::expected<std::string, std::string> check_studio_name(std::string_view name) {
  auto checked = checked_display_name(name, kMaxStudioNameChars);
  if (!checked) return std::unexpected(std::string("studio name: 1 to 48 characters"));
  return std::move(*checked);
}

std::expected<void, std::string> check_studio_color(std::string_view color) {
  for (std::string_view known : kStudioColors) {
    if (color == known) return {};
  }
  return std::unexpected(str_cat("colour: one of ", colour_list()));
}

std::expected<std::string, std::string> logo_data_url(std::string_view bytes) {
  const auto begins = [&](std::string_view prefix) { return bytes.starts_with(prefix); };
  std::string_view media_type;
  if (bytes.size() >= 4 && begins("\x89PNG")) {
    media_type = "image/png";
  } else if (begins("\xFF\xD8\xFF")) {
    media_type = "image/jpeg";
  } else if (bytes.size() >= 13 && begins("RIFF") && bytes.substr(8, 4) == "WEBP") {
    media_type = "image/webp";
  } else {
    return std::unexpected(std::string("logo: a PNG, JPEG or WebP image"));
  }
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string url = str_cat("data:", media_type, ";base64,", std::string_view(encoded));
  g_free(encoded);
  return url;
}

std::expected<std::string, std::string> read_logo_file(const std::filesystem::path& file) {
  const auto system_error = [] { return std::unexpected(std::string(std::strerror(errno))); };
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return system_error();
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxLogoBytes) return std::unexpected(size_refusal());

  // Non-blocking, so that a named pipe reads as empty instead of waiting for a writer.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return system_error();
  std::string bytes;
  char buffer[65536];
  // One byte more than allowed tells a file that grew since its size was read.
  while (bytes.size() <= kMaxLogoBytes) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) break;
      return system_error();
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  if (bytes.size() > kMaxLogoBytes) return std::unexpected(size_refusal());
  return logo_data_url(bytes);
}

}  // namespace tw
