// Links of the program's URL scheme: which of a batch of links is acted on, and how.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/url.h"

namespace tw {

inline constexpr std::string_view kDeepLinkScheme = "tidewarden";
// The screens a link may name, as its host.
inline constexpr std::array<std::string_view, 6> kDeepLinkRoutes = {
    "portfolio", "apps", "accounts", "ignored", "dependencies", "settings"};
inline constexpr std::size_t kDeepLinkMaxFolderBytes = 4096;
// The deep-link service's event carrying newly opened links.
inline constexpr std::string_view kNewUrlEvent = "deep-link://new-url";
// The menu item id that brings the main window up.
inline constexpr std::string_view kShowMainMenuId = "show-main";

// Show the main window, then offer to add `path` as an app folder (add_deep_link_folder,
// as a detached task).
struct DeepLinkFolder {
  std::string path;
};
// Show the main window, then emit "deep-link" with the route word to the window "main".
struct DeepLinkScreen {
  std::string route;
};
// Nothing at all (no window shown) for std::monostate.
using DeepLinkAction = std::variant<std::monostate, DeepLinkFolder, DeepLinkScreen>;

// The folder of "tidewarden://open?path=<absolute folder>", when the link is exactly that.
std::optional<std::string> deep_link_folder(const shell::Url& url);

// The screen of "tidewarden://<route>...".
std::optional<std::string> deep_link_screen(const shell::Url& url);

// The one action for a batch: the first folder link, else the first screen link, else none.
DeepLinkAction route_deep_links(std::span<const shell::Url> urls);

// The payload of kNewUrlEvent: a JSON array of absolute URLs; nothing when it is anything
// else, even for one bad element.
std::optional<std::vector<shell::Url>> parse_new_url_payload(std::string_view payload);

// Whether a menu event with this item id brings the main window up.
bool shows_main_window(std::string_view menu_item_id);

}  // namespace tw
