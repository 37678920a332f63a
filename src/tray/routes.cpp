/*
 * Turns tray menu item ids into commands, checks route texts that pages hand in, trims text to its
 * printable characters, and holds the process-wide pending route. parse_tray_menu_id builds its
 * navigation routes as compact JSON with members in name order. validate_route parses without
 * exceptions and refuses anything outside fixed size, type and screen limits. show_main_window
 * takes the pending slot and asks pending_route_fresh before delivering the route.
 */
#include "tray/routes.h"

#include "tray/model.h"

#include <nlohmann/json.hpp>

#include <array>

namespace tw {

namespace {

constexpr std::string_view kAppPrefix = "tray-app:";
constexpr std::array<std::string_view, 7> kScreens = {"portfolio", "app",          "apps",    "accounts",
                                                      "ignored",   "dependencies", "settings"};

}  // namespace

std::optional<TrayCommand> parse_tray_menu_id(std::string_view id) {
  if (id == "tray-open") return TrayOpen{};
  if (id == "tray-read") return TrayAction{"read"};
  if (id == "tray-mute") return TrayAction{"mute-toggle"};
  if (id == "tray-quit") return TrayQuit{};
  if (id == "tray-update") return TrayNavigate{R"({"screen":"settings","section":"updates"})"};
  if (id == "tray-settings") return TrayNavigate{R"({"screen":"settings"})"};
  // The length test refuses a bare "tray-app:" with no app id; "tray-app:x" gives
  // {"appId":"x","screen":"app","tab":"releases"}.
  if (id.size() > kAppPrefix.size() && id.starts_with(kAppPrefix)) {
    // Sorted member names: appId, screen, tab.
    nlohmann::json app_id = std::string(id.substr(kAppPrefix.size()));
    // Dumping the id as a JSON string escapes quotes and backslashes in it, and the replace
    // handler turns invalid UTF-8 bytes into U+FFFD instead of throwing.
    return TrayNavigate{R"({"appId":)" + app_id.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                        R"(,"screen":"app","tab":"releases"})"};
  }
  return std::nullopt;
}

bool validate_route(std::string_view text) {
  if (text.size() > 400) return false;
  // With exceptions off, malformed text yields a discarded value rather than a throw.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return false;
  if (value.size() > 4) return false;
  for (const auto& [name, member] : value.items()) {
    if (!member.is_string()) return false;
    const auto& s = member.get_ref<const std::string&>();
    if (s.size() > 300) return false;
    for (char32_t c : to_code_points(s)) {
      // Refuses C0 controls (below 0x20), DEL and the C1 range up to 0x9F.
      if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    }
  }
  auto screen = value.find("screen");
  if (screen == value.end()) return false;
  // get_ref cannot throw here: every member was already checked to be a string.
  const auto& name = screen->get_ref<const std::string&>();
  return std::find(kScreens.begin(), kScreens.end(), name) != kScreens.end();
}

std::string take_printable(std::string_view text, std::size_t count) {
  std::u32string out;
  for (char32_t c : to_code_points(text)) {
    // count is in code points, not bytes; control characters are dropped without counting toward
    // it.
    if (out.size() >= count) break;
    if (!is_control_code_point(c)) out.push_back(c);
  }
  return from_code_points(out);
}

Guarded<std::optional<PendingRoute>>& pending_route() {
  static Guarded<std::optional<PendingRoute>> slot;
  return slot;
}

bool pending_route_fresh(std::chrono::steady_clock::time_point stored, std::chrono::steady_clock::time_point now) {
  // duration_cast truncates, so an age of 7199.9 s counts as 7199 and is still fresh, while 7200
  // whole seconds is stale.
  auto whole = std::chrono::duration_cast<std::chrono::seconds>(now - stored);
  return whole < kPendingRouteLife;
}

}  // namespace tw
