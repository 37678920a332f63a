/*
 * Builds the compiled-in AppContext, with two helpers it relies on: a strict semantic-version
 * parser and the assembly of one page's content security policy header. build_app_context fills in
 * the identity, the hidden, centred main window, a release and a development policy made from one
 * base map, the access tables, service settings and package data. It throws when its own version
 * literal fails parse_semver. csp_header later walks the stored policy map in key order and adds
 * page script hashes to script-src only.
 */
#include "app/context.h"

#include "commands/access_tables.h"

#include <charconv>
#include <cstring>
#include <stdexcept>

namespace tw {

// Must hold exactly the 4096 bytes the memcpy below copies: 32 by 32 pixels of four bytes each.
extern const unsigned char default_window_icon_rgba[4096];

namespace {

// The updater's public key: Base64 of the two-line minisign public-key file of the
// project's release key. Its secret half is kept outside the repository.
constexpr const char* kUpdaterPubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgM0NGNDBCRTJFRjU3QTM0RgpSV1JQbzFmdjRndjBQ"
    "SkU4RWJDZzU5Wm5UZGxDR0JaM3I0Mm1TSkxBZTZTMzFtVndVVzhHRXROdgo=";
constexpr const char* kUpdateHost = "updates.tidewarden.dev";

// One base map serves both policies; connect-src admits only the IPC origin, and the development
// copy adds its dev server on top of it.
std::map<std::string, std::string> base_policy() {
  const std::string bridge = std::string("ipc: http://ipc.localhost");
  return {
      {"base-uri", "'none'"},
      {"connect-src", bridge},
      {"default-src", "'self'"},
      {"font-src", "'self'"},
      {"form-action", "'none'"},
      {"frame-src", "'none'"},
      {"img-src", "'self' data:"},
      {"object-src", "'none'"},
      {"script-src", "'self'"},
      {"style-src", "'self'"},
  };
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  // Reads one number from the front of text and consumes it; a leading zero followed by another
  // digit is refused, so "01" fails while "0" passes, and from_chars also fails on a value too
  // large for 64 bits.
  auto number = [&](std::uint64_t& out) -> bool {
    if (text.empty() || (text.size() > 1 && text[0] == '0' && text[1] >= '0' && text[1] <= '9'))
      return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec != std::errc() || ptr == text.data()) return false;
    text.remove_prefix(static_cast<std::size_t>(ptr - text.data()));
    return true;
  };
  auto dot = [&]() {
    if (text.empty() || text[0] != '.') return false;
    text.remove_prefix(1);
    return true;
  };
  // The order matters because each step consumes text: "1.2.3" leaves nothing behind, while "1.2"
  // fails at the second dot.
  if (!number(v.major) || !dot() || !number(v.minor) || !dot() || !number(v.patch)) return std::nullopt;
  if (!text.empty() && text[0] == '-') {
    // The pre-release runs from after '-' up to '+' or the end: in "-rc.1+b5" the '+' is at 5, so
    // pre is "rc.1" and removing 5 characters leaves "+b5".
    auto end = text.find('+');
    v.pre = std::string(text.substr(1, end == std::string_view::npos ? end : end - 1));
    if (v.pre.empty()) return std::nullopt;
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  }
  // Build metadata takes the whole rest verbatim; an empty build after '+' is refused, like an
  // empty pre-release.
  if (!text.empty() && text[0] == '+') {
    v.build = std::string(text.substr(1));
    if (v.build.empty()) return std::nullopt;
    text = {};
  }
  // Anything left over, such as a fourth ".4" or a trailing space, makes the whole text invalid.
  if (!text.empty()) return std::nullopt;
  return v;
}

AppContext build_app_context() {
  AppContext c;
  c.product_name = "tidewarden";
  c.main_binary_name = "tidewarden-desktop";
  c.version = "0.8.77";
  c.identifier = "dev.tidewarden.desktop";

  WindowConfig main;
  main.label = "main";
  main.page = "index.html";
  main.title = "tidewarden";
  main.width = 1200;
  main.height = 780;
  main.min_width = 880;
  main.min_height = 560;
  main.center = true;
  // Created hidden; setup_app shows it once the loop runs unless --hidden was given.
  main.visible = false;
  c.windows.push_back(main);

  c.csp = base_policy();
  c.dev_csp = base_policy();
  // Development adds its local dev server on port 1420, both HTTP and WebSocket, and allows inline
  // styles; the release policy has neither.
  c.dev_csp["connect-src"] += " ws://127.0.0.1:1420 http://127.0.0.1:1420";
  c.dev_csp["style-src"] = "'self' 'unsafe-inline'";

  c.capabilities = {"main-window", "card-window", "menu-window"};
  c.access = build_access_table();

  c.frontend_dist = "../dist";
  c.dev_url = {"http", "127.0.0.1", 1420, "/"};
  c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                    "icons/icon.ico"};
  c.external_bins = {"binaries/tidewarden"};

  c.update_host = kUpdateHost;
  c.plugins["deep-link"] = {{"desktop", {{"schemes", {"tidewarden"}}}}};
  c.plugins["updater"] = {
      {"endpoints", {std::string("https://") + kUpdateHost + "/desktop/latest.json"}},
      {"pubkey", kUpdaterPubkey},
      {"windows", {{"installMode", "quiet"}}},
  };

  auto version = parse_semver(c.version);
  // This only fires when the literal above and the parser disagree; the thread builder in run
  // catches it and exits with status 101.
  if (!version) throw std::logic_error("the compiled-in version does not parse");
  c.package = {"tidewarden", *version, "",
               "tidewarden desktop: every game's releases on both stores in one window",
               "tidewarden-desktop"};

  // Copies the whole icon array, 32*32*4 = 4096 bytes, which matches the size of the extern table.
  std::memcpy(c.default_window_icon.data(), default_window_icon_rgba, c.default_window_icon.size());
  return c;
}

std::string csp_header(const AppContext& context, const std::vector<std::string>& page_hashes) {
  std::string out;
  // std::map walks the directives alphabetically, so the header is stable: base-uri comes first
  // and style-src last, each as "name sources", joined by "; ".
  for (const auto& [directive, sources] : context.csp) {
    if (!out.empty()) out += "; ";
    out += directive;
    out += ' ';
    out += sources;
    // Hashes go only into script-src, and only while add_script_hashes is set; otherwise
    // script-src stays as stored.
    if (directive == "script-src" && context.add_script_hashes) {
      for (const auto& h : page_hashes) {
        out += ' ';
        out += h;
      }
    }
  }
  return out;
}

}  // namespace tw
