/*
 * Resolves a relative path inside a folder and shows or opens it through caller-supplied actions.
 * resolve_reveal_target refuses text that could leave the folder or is not plain text.
 * reveal_in_folder then checks that the resolved target still lies inside the resolved folder, and
 * it opens only folders, index.html files and readiness reports under .tidewarden/reports.
 */
#include "accounts/reveal.h"

#include "core/text.h"
#include "core/utf8.h"

#include <vector>

namespace tw {

namespace {

constexpr std::size_t kMaxRelativeBytes = 400;
constexpr std::size_t kMaxReportNameBytes = 80;

bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_sequence_length(text, i);
    // Undecodable bytes count as a control character, so text that is not UTF-8 is refused the
    // same way.
    if (length == 0) return true;  // not text at all
    if (is_control_char(utf8_code_point(text, i, length))) return true;
    i += length;
  }
  return false;
}

// The plain names of a relative path; none when a piece is "..", or the path begins with ".".
std::optional<std::vector<std::string>> plain_names(std::string_view rel) {
  std::vector<std::string> names;
  std::size_t start = 0;
  bool first = true;
  // The <= check lets a trailing slash yield a final empty piece instead of ending early. For
  // example "a//b/" gives a and b, "a/./b" gives a and b, and "./a" is refused.
  while (start <= rel.size()) {
    std::size_t end = rel.find('/', start);
    if (end == std::string_view::npos) end = rel.size();
    std::string_view piece = rel.substr(start, end - start);
    if (piece == "..") return std::nullopt;
    if (piece == "." && first) return std::nullopt;
    if (!piece.empty() && piece != ".") names.emplace_back(piece);
    if (!piece.empty()) first = false;
    start = end + 1;
  }
  return names;
}

}  // namespace

// Whole components are compared, not characters, so /a/bc does not lie within /a/b. The paths are
// compared as given, and every caller here passes canonical ones.
bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

std::expected<std::filesystem::path, std::string> resolve_reveal_target(const std::filesystem::path& folder,
                                                                         const std::optional<std::string>& rel) {
  if (!rel || rel->empty()) return folder;
  const std::string& text = *rel;
  // Text longer than 400 bytes, any backslash and a leading slash are all refused before the
  // pieces are examined.
  if (text.size() > kMaxRelativeBytes || has_control_character(text) || text.find('\\') != std::string::npos ||
      text.front() == '/')
    return std::unexpected(std::string(kNotInsideFolder));
  auto names = plain_names(text);
  if (!names) return std::unexpected(std::string(kNotInsideFolder));
  std::filesystem::path target = folder;
  for (const auto& name : *names) target /= name;
  return target;
}

bool is_openable_name(const std::filesystem::path& relative) {
  std::vector<std::string> names;
  for (const auto& piece : relative) {
    const std::string text = piece.string();
    if (!text.empty() && text != "." && text != "/") names.push_back(text);
  }
  if (names.empty()) return false;
  // A name ending in index.html opens at any depth. Any other file opens only as
  // .tidewarden/reports/readiness-*.html, with a name of at most 80 bytes.
  if (names.back() == "index.html") return true;
  if (names.size() != 3 || names[0] != ".tidewarden" || names[1] != "reports") return false;
  const std::string& file = names[2];
  return file.starts_with("readiness-") && file.ends_with(".html") && file.size() <= kMaxReportNameBytes;
}

std::expected<void, std::string> reveal_in_folder(const std::filesystem::path& folder,
                                                  const std::optional<std::string>& rel, bool open,
                                                  const RevealActions& actions) {
  auto target = resolve_reveal_target(folder, rel);
  if (!target) return std::unexpected(target.error());
  std::error_code ec;
  const std::filesystem::path canonical_target = std::filesystem::canonical(*target, ec);
  // A target that does not exist yet fails here, before any action runs.
  if (ec) return std::unexpected(lossy_utf8(rel.value_or("")) + ": not there yet");
  const std::filesystem::path canonical_folder = std::filesystem::canonical(folder, ec);
  if (ec) return std::unexpected(ec.message());
  // This check runs after links are resolved, so a link inside the folder that leads out of it is
  // refused.
  if (!lies_within(canonical_target, canonical_folder)) return std::unexpected(std::string(kNotInsideFolder));

  if (!open) {
    if (auto failure = actions.show(canonical_target)) return std::unexpected(*failure);
    return {};
  }
  bool openable = std::filesystem::is_directory(canonical_target, ec);
  if (!openable) {
    // The name rule holds for the path asked for and for what it really is: a link named
    // index.html must not open whatever it points to.
    openable = is_openable_name(std::filesystem::path(rel.value_or(""))) &&
               is_openable_name(canonical_target.lexically_relative(canonical_folder));
  }
  if (!openable) return std::unexpected(std::string(kOnlyFoldersOpen));
  if (auto failure = actions.open(canonical_target)) return std::unexpected(*failure);
  return {};
}

}  // namespace tw
