/*
 * Interprets links of the program's scheme. A batch of parsed URLs comes from the new-URL event
 * payload, which parse_new_url_payload accepts all or nothing. route_deep_links then prefers a
 * strictly checked open-folder link over a screen link and returns a single action. The folder
 * check refuses anything but an absolute path of bounded size with no control characters and no
 * dot pieces.
 */
#include "app/deep_link.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace tw {

namespace {

// Works on raw bytes: C0 controls and DEL directly, and C1 controls through their two-byte UTF-8
// form, C2 80 to C2 9F.
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // U+0080 to U+009F.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
  }
  return false;
}

// Splits on '/' and keeps empty pieces, running once past the last slash, so "/a/.." sees "", "a"
// and ".." and answers true, while "/a/..b" answers false.
bool has_dot_piece(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view piece = path.substr(start, end - start);
    if (piece == "." || piece == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> deep_link_folder(const shell::Url& url) {
  if (url.scheme != kDeepLinkScheme || url.host != "open") return std::nullopt;
  // Any user, password or port disqualifies the link, and so does a fragment that is present, even
  // an empty one.
  if (!url.username.empty() || !url.password.empty() || url.port || url.fragment) return std::nullopt;
  if (!url.path.empty() && url.path != "/") return std::nullopt;
  if (!url.query) return std::nullopt;
  auto pairs = shell::parse_form_query(*url.query);
  // There must be exactly one pair, named path; "?path=/x&path=/y" or any extra key is refused
  // rather than one being picked.
  if (pairs.size() != 1 || pairs[0].first != "path") return std::nullopt;
  std::string& folder = pairs[0].second;
  if (folder.empty() || folder.size() > kDeepLinkMaxFolderBytes) return std::nullopt;
  // For example, "/home/u/game" passes, "home/u" lacks the leading slash, and "/home/./u" contains
  // a dot piece.
  if (has_control_character(folder) || folder.front() != '/' || has_dot_piece(folder)) return std::nullopt;
  return std::move(folder);
}

std::optional<std::string> deep_link_screen(const shell::Url& url) {
  if (url.scheme != kDeepLinkScheme || !url.host) return std::nullopt;
  if (std::ranges::find(kDeepLinkRoutes, *url.host) == kDeepLinkRoutes.end()) return std::nullopt;
  return *url.host;
}

// Two passes, so a folder link anywhere in the batch beats a screen link that comes before it.
DeepLinkAction route_deep_links(std::span<const shell::Url> urls) {
  for (const auto& url : urls) {
    if (auto folder = deep_link_folder(url)) return DeepLinkFolder{std::move(*folder)};
  }
  for (const auto& url : urls) {
    if (auto route = deep_link_screen(url)) return DeepLinkScreen{std::move(*route)};
  }
  return std::monostate{};
}

std::optional<std::vector<shell::Url>> parse_new_url_payload(std::string_view payload) {
  // Parsed without exceptions: malformed JSON yields a discarded value, which is not an array, so
  // the answer is none.
  const auto json = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (!json.is_array()) return std::nullopt;
  std::vector<shell::Url> urls;
  urls.reserve(json.size());
  for (const auto& element : json) {
    if (!element.is_string()) return std::nullopt;
    auto url = shell::parse_url(element.get_ref<const std::string&>());
    if (!url) return std::nullopt;
    urls.push_back(std::move(*url));
  }
  return urls;
}

bool shows_main_window(std::string_view menu_item_id) { return menu_item_id == kShowMainMenuId; }

}  // namespace tw
