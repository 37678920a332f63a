/*
 * Table-driven checks of the command layer. They cover how Args decodes JSON arguments and the
 * exact refusal text for each type mismatch, and that find_command matches names exactly against a
 * table sorted by length and then name. They also cover how command errors are built from plain
 * messages or sidecar RPC errors and serialized, which window labels and page URLs the caller
 * guard accepts, and which URLs open_external lets through.
 */
#include "commands/args.h"
#include "commands/dispatcher.h"
#include "commands/error.h"
#include "commands/general.h"
#include "commands/guard.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// Runs a decoding step; the thrown text, or "" when it decoded.
template <class F>
std::string refusal(F step) {
  // Only ArgumentError is caught; any other exception escapes and fails the test, so a wrong
  // exception type is not counted as a refusal.
  try {
    step();
    return "";
  } catch (const tw::ArgumentError& e) {
    return e.what();
  }
}

}  // namespace

TEST(ArgumentDecoding, Table) {
  struct Case {
    const char* command;
    json args;
    std::function<void(const tw::Args&)> decode;
    std::string refusal;
  };
  // A refusal names the key and the command first, then the type found and the type expected; a
  // key no getter asks for is ignored, as the app_info case shows.
  const std::vector<Case> cases = {
      {"project_remove", json::object(), [](const tw::Args& a) { a.text("id"); },
       "invalid args `id` for command `project_remove`: command project_remove missing required key id"},
      {"project_remove", {{"id", nullptr}}, [](const tw::Args& a) { a.text("id"); },
       "invalid args `id` for command `project_remove`: invalid type: null, expected a string"},
      {"project_remove", {{"id", 5}}, [](const tw::Args& a) { a.text("id"); },
       "invalid args `id` for command `project_remove`: invalid type: integer `5`, expected a string"},
      {"sidecar_call", {{"method", "x"}, {"projectId", nullptr}, {"params", nullptr}, {"job", nullptr}},
       [](const tw::Args& a) {
         // opt_text and opt_value treat null as absent and do not throw, whereas text refuses null
         // outright.
         EXPECT_EQ(a.text("method"), "x");
         EXPECT_FALSE(a.opt_text("projectId"));
         EXPECT_FALSE(a.opt_value("params"));
         EXPECT_FALSE(a.opt_text("job"));
       },
       ""},
      {"app_info", {{"x", 1}}, [](const tw::Args&) {}, ""},
      {"menu_ready", {{"width", "10"}, {"height", 20}},
       [](const tw::Args& a) {
         // Only the first bad key is reported, because the throw on width happens before height is
         // read.
         a.number("width");
         a.number("height");
       },
       "invalid args `width` for command `menu_ready`: invalid type: string \"10\", expected f64"},
      {"menu_ready", {{"width", 10}, {"height", true}},
       [](const tw::Args& a) {
         a.number("width");
         a.number("height");
       },
       "invalid args `height` for command `menu_ready`: invalid type: boolean `true`, expected f64"},
      {"portfolio_status", {{"stores", {"ios", 1}}}, [](const tw::Args& a) { a.opt_texts("stores"); },
       "invalid args `stores` for command `portfolio_status`: invalid type: integer `1`, expected a string"},
      {"studio_logo", {{"id", "a"}, {"clear", 1.5}}, [](const tw::Args& a) { a.text("id"), a.flag("clear"); },
       "invalid args `clear` for command `studio_logo`: invalid type: floating point `1.5`, expected a boolean"},
      {"card_snapshot", {{"snapshot", nullptr}}, [](const tw::Args& a) { a.value("snapshot"); },
       "invalid args `snapshot` for command `card_snapshot`: invalid type: null, expected any valid JSON value"},
  };
  for (const auto& c : cases) {
    // Args is built with the command name, which is where each refusal gets its command text.
    tw::Args args(c.args, c.command);
    EXPECT_EQ(refusal([&] { c.decode(args); }), c.refusal) << c.args.dump();
  }
}

TEST(Dispatcher, MatchesExactNamesOnly) {
  EXPECT_NE(tw::find_command("app_info"), nullptr);
  EXPECT_NE(tw::find_command("open_external"), nullptr);
  for (const char* miss : {"", "app_inf", "app_info ", "APP_INFO", "app_infos", "open_externaL"})
    EXPECT_EQ(tw::find_command(miss), nullptr) << miss;
  auto table = tw::command_table();
  // Checks the ordering: shorter names come first and equal lengths compare bytewise, so app_info
  // (8 bytes) sorts before open_external (13 bytes).
  for (std::size_t i = 1; i < table.size(); ++i) {
    auto a = table[i - 1].name, b = table[i].name;
    EXPECT_TRUE(a.size() < b.size() || (a.size() == b.size() && a < b));
  }
}

TEST(CommandError, JsonForm) {
  // A plain message becomes code -1 with no data key.
  EXPECT_EQ(tw::serialize_command_error(tw::error_from_message("unknown project")).dump(),
            R"({"code":-1,"message":"unknown project"})");
  auto from_sidecar = tw::error_from_rpc(json::parse(R"({"code":-32001,"message":"no access","data":{"a":1}})"));
  EXPECT_EQ(tw::serialize_command_error(from_sidecar).dump(), R"({"code":-32001,"message":"no access","data":{"a":1}})");
  struct Case {
    const char* rpc;
    const char* expected;
  };
  // A code that is fractional, missing or too large for the code type falls back to -32603, a
  // non-string message becomes "error", and null data is left out of the output.
  for (auto c : std::vector<Case>{
           {R"({"code":1.5,"message":"x"})", R"({"code":-32603,"message":"x"})"},
           {R"({"message":7})", R"({"code":-32603,"message":"error"})"},
           {R"({"code":18446744073709551615,"message":"big"})", R"({"code":-32603,"message":"big"})"},
           {R"({"code":-5,"message":"m","data":null})", R"({"code":-5,"message":"m"})"},
           {R"("oops")", R"({"code":-32603,"message":"error"})"}})
    EXPECT_EQ(tw::serialize_command_error(tw::error_from_rpc(json::parse(c.rpc))).dump(), c.expected) << c.rpc;
}

TEST(CallerGuard, MenuLabels) {
  struct Case {
    const char* label;
    bool ok;
  };
  // A menu label is 'menu-' followed by 1 to 9 decimal digits: 9 digits pass, 10 fail, and an
  // empty, signed or mixed suffix fails.
  for (auto c : std::vector<Case>{{"menu-1", true},
                                  {"menu-123456789", true},
                                  {"menu-", false},
                                  {"menu-1234567890", false},
                                  {"menu-1a", false},
                                  {"Menu-1", false},
                                  {"menu-+1", false},
                                  {"main", false}})
    EXPECT_EQ(tw::is_menu_label(c.label), c.ok) << c.label;
}

TEST(CallerGuard, Records) {
  using tw::Guard;
  // The app's own page origin; any path, query or fragment under it passes, while another scheme,
  // host or port is refused.
  const std::optional<std::string> app = "twapp://localhost/index.html";
  struct Case {
    Guard guard;
    const char* label;
    std::optional<std::string> url;
    const char* refusal;  // nullptr: passes
  };
  // The label is checked before the URL, so a wrong window on a foreign page reports the window,
  // and a missing URL is reported as the window not being found.
  const std::vector<Case> cases = {
      {Guard::main, "main", app, nullptr},
      {Guard::main, "card", app, "not allowed from window 'card'"},
      {Guard::card, "card", app, nullptr},
      {Guard::card, "main", app, "not allowed from window 'main'"},
      {Guard::menu, "menu-7", app, nullptr},
      {Guard::menu, "menu-x", app, "not allowed from window 'menu-x'"},
      {Guard::menu, "menu-", app, "not allowed from window 'menu-'"},
      {Guard::main, "main", std::string("https://example.com/"), "not allowed from this page"},
      {Guard::main, "main", std::string("file:///tmp/index.html"), "not allowed from this page"},
      {Guard::main, "main", std::string("http://twapp.localhost:1420/"), "not allowed from this page"},
      {Guard::main, "main", std::string("twapp://localhost/any/path?q#f"), nullptr},
      {Guard::main, "card", std::string("https://example.com/"), "not allowed from window 'card'"},  // label first
      {Guard::main, "main", std::nullopt, "window 'main' not found"},
  };
  for (const auto& c : cases) {
    auto e = tw::check_window(c.guard, c.label, c.url);
    // Every refusal uses code -1 and carries no data.
    if (!c.refusal) {
      EXPECT_FALSE(e) << c.label;
    } else {
      ASSERT_TRUE(e) << c.label;
      EXPECT_EQ(e->message, c.refusal);
      EXPECT_EQ(e->code, -1);
      EXPECT_TRUE(e->data.is_null());
    }
  }
}

TEST(OpenExternal, SiteTest) {
  struct Case {
    const char* url;
    bool allowed;
  };
  // Only https on the default port passes, with no user info and a host equal to a listed one
  // compared case-insensitively. Subdomains, a trailing dot, backslash or percent tricks before
  // the host, spaces, control bytes or '..' in the path, unlisted hosts and a leading space are
  // all refused.
  const std::vector<Case> cases = {
      {"https://appstoreconnect.apple.com/apps/123/appstore?x=1#f", true},
      {"https://appstoreconnect.apple.com:443/apps", true},
      {"HTTPS://APPSTORECONNECT.APPLE.COM/apps", true},
      {"https://play.google.com/console", true},
      {"https://tidewarden.dev/", true},
      {"https://tidewarden.dev", true},
      {"http://appstoreconnect.apple.com/apps", false},
      {"https://appstoreconnect.apple.com:8443/apps", false},
      {"https://user@appstoreconnect.apple.com/apps", false},
      {"https://user:pw@appstoreconnect.apple.com/apps", false},
      {"https://evil.appstoreconnect.apple.com/", false},
      {"https://appstoreconnect.apple.org/", false},
      {"https://appstoreconnect.apple.com./", false},
      {"https://appstoreconnect.apple.com\\@evil.com/", false},
      {"https://appstoreconnect.apple.com%2f@evil.com/", false},
      {"https://evil.com\\.appstoreconnect.apple.com/", false},
      {"https://appstoreconnect.apple.com/a b", false},
      {"https://appstoreconnect.apple.com/\x01", false},
      {"https://appstoreconnect.apple.com/../x", false},
      {"https://xn--ppstoreconnect-xyz.apple.com/", false},
      {" https://appstoreconnect.apple.com/", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tw::is_allowed_external_url(c.url), c.allowed) << c.url;
  // The refusal text is fixed and takes no URL, so it never echoes what was refused.
  EXPECT_EQ(tw::external_refusal(), "only the store consoles and tidewarden.dev open from here");
}
