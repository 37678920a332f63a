#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/deep_link.h"

namespace tw {
namespace {

using shell::parse_url;
using shell::Url;

std::string case_name(std::string text) {
  for (char& c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return text;
}

// ---------------------------------------------------------------------------------------
// Folder links.

struct FolderCase {
  const char* name;
  std::string link;
  std::optional<std::string> folder;  // nothing: not a folder link
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class FolderLinkTest : public testing::TestWithParam<FolderCase> {};

TEST_P(FolderLinkTest, ReadsFolder) {
  const FolderCase& c = GetParam();
  auto url = parse_url(c.link);
  ASSERT_TRUE(url) << c.link;
  EXPECT_EQ(deep_link_folder(*url), c.folder) << c.link;
  // A refused folder link never falls through to a screen either.
  const Url urls[] = {*url};
  auto action = route_deep_links(urls);
  if (c.folder) {
    ASSERT_TRUE(std::holds_alternative<DeepLinkFolder>(action));
    EXPECT_EQ(std::get<DeepLinkFolder>(action).path, *c.folder);
  } else {
    EXPECT_TRUE(std::holds_alternative<std::monostate>(action));
  }
}

const std::string kLongest = "/" + std::string(4095, 'a');

INSTANTIATE_TEST_SUITE_P(
    Links, FolderLinkTest,
    testing::Values(FolderCase{"encoded", "tidewarden://open?path=%2Fhome%2Fana%2Fgame", "/home/ana/game"},
                    FolderCase{"plain", "tidewarden://open?path=/srv/game", "/srv/game"},
                    FolderCase{"slash_after_host", "tidewarden://open/?path=/srv/game", "/srv/game"},
                    FolderCase{"plus_is_space", "tidewarden://open?path=/my+game", "/my game"},
                    FolderCase{"encoded_plus", "tidewarden://open?path=/a%2Bb", "/a+b"},
                    FolderCase{"doubled_slashes", "tidewarden://open?path=//srv//game/", "//srv//game/"},
                    FolderCase{"utf8", "tidewarden://open?path=/caf%C3%A9", "/caf\xC3\xA9"},
                    FolderCase{"scheme_case", "TideWarden://open?path=/x", "/x"},
                    FolderCase{"outer_spaces", "  tidewarden://open?path=/x \n", "/x"},
                    FolderCase{"dotted_names", "tidewarden://open?path=/a/.git/b..c", "/a/.git/b..c"},
                    FolderCase{"longest", "tidewarden://open?path=" + kLongest, kLongest},
                    FolderCase{"too_long", "tidewarden://open?path=" + kLongest + "a", std::nullopt},
                    FolderCase{"relative", "tidewarden://open?path=games/x", std::nullopt},
                    FolderCase{"empty", "tidewarden://open?path=", std::nullopt},
                    FolderCase{"no_value", "tidewarden://open?path", std::nullopt},
                    FolderCase{"parent", "tidewarden://open?path=/srv/../etc", std::nullopt},
                    FolderCase{"encoded_parent", "tidewarden://open?path=%2Fsrv%2F%2E%2E%2Fetc",
                               std::nullopt},
                    FolderCase{"trailing_parent", "tidewarden://open?path=/srv/..", std::nullopt},
                    FolderCase{"dot", "tidewarden://open?path=/srv/./x", std::nullopt},
                    FolderCase{"tab", "tidewarden://open?path=/a%09b", std::nullopt},
                    FolderCase{"newline", "tidewarden://open?path=/a%0Ab", std::nullopt},
                    FolderCase{"delete", "tidewarden://open?path=/a%7Fb", std::nullopt},
                    FolderCase{"c1_control", "tidewarden://open?path=/a%C2%85b", std::nullopt},
                    FolderCase{"second_path", "tidewarden://open?path=/x&path=/y", std::nullopt},
                    FolderCase{"extra_pair", "tidewarden://open?path=/x&dry=1", std::nullopt},
                    FolderCase{"other_name", "tidewarden://open?folder=/x", std::nullopt},
                    FolderCase{"name_case", "tidewarden://open?Path=/x", std::nullopt},
                    FolderCase{"no_query", "tidewarden://open", std::nullopt},
                    FolderCase{"path_segment", "tidewarden://open/more?path=/x", std::nullopt},
                    FolderCase{"fragment", "tidewarden://open?path=/x#top", std::nullopt},
                    FolderCase{"empty_fragment", "tidewarden://open?path=/x#", std::nullopt},
                    FolderCase{"user", "tidewarden://ana@open?path=/x", std::nullopt},
                    FolderCase{"password", "tidewarden://:pw@open?path=/x", std::nullopt},
                    FolderCase{"port", "tidewarden://open:8080?path=/x", std::nullopt},
                    FolderCase{"host_case", "tidewarden://OPEN?path=/x", std::nullopt},
                    FolderCase{"other_scheme", "tidewarden2://open?path=/x", std::nullopt},
                    FolderCase{"web_scheme", "https://open?path=/x", std::nullopt},
                    FolderCase{"no_authority", "tidewarden:open?path=/x", std::nullopt}),
    [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Screen links.

struct ScreenCase {
  std::string link;
  std::optional<std::string> route;
};

void PrintTo(const ScreenCase& c, std::ostream* out) { *out << testing::PrintToString(c.link); }

class ScreenLinkTest : public testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenLinkTest, ReadsScreen) {
  const ScreenCase& c = GetParam();
  auto url = parse_url(c.link);
  ASSERT_TRUE(url) << c.link;
  EXPECT_EQ(deep_link_screen(*url), c.route) << c.link;
}

INSTANTIATE_TEST_SUITE_P(
    Links, ScreenLinkTest,
    testing::Values(
        ScreenCase{"tidewarden://portfolio", "portfolio"}, ScreenCase{"tidewarden://apps", "apps"},
        ScreenCase{"tidewarden://accounts/", "accounts"}, ScreenCase{"tidewarden://ignored", "ignored"},
        ScreenCase{"tidewarden://dependencies", "dependencies"},
        ScreenCase{"tidewarden://settings/updates?x=1#y", "settings"},
        ScreenCase{"tidewarden://ana:pw@settings:99", "settings"},
        ScreenCase{"tidewarden://Settings", std::nullopt}, ScreenCase{"tidewarden://open", std::nullopt},
        ScreenCase{"tidewarden://app", std::nullopt}, ScreenCase{"tidewarden:settings", std::nullopt},
        ScreenCase{"tidewarden:///settings", std::nullopt}, ScreenCase{"http://settings", std::nullopt}),
    [](const testing::TestParamInfo<ScreenCase>& info) { return case_name(info.param.link); });

// ---------------------------------------------------------------------------------------
// Batches and payloads.

std::vector<Url> urls_of(const std::vector<std::string>& links) {
  std::vector<Url> urls;
  for (const auto& link : links) urls.push_back(*parse_url(link));
  return urls;
}

TEST(RouteDeepLinks, FolderFirstThenFirstScreen) {
  auto action = route_deep_links(urls_of({"tidewarden://settings", "tidewarden://open?path=/srv/g"}));
  ASSERT_TRUE(std::holds_alternative<DeepLinkFolder>(action));
  EXPECT_EQ(std::get<DeepLinkFolder>(action).path, "/srv/g");

  action = route_deep_links(urls_of({"tidewarden://apps", "tidewarden://settings"}));
  ASSERT_TRUE(std::holds_alternative<DeepLinkScreen>(action));
  EXPECT_EQ(std::get<DeepLinkScreen>(action).route, "apps");

  action = route_deep_links(urls_of({"tidewarden://open?path=../x", "https://x", "tidewarden://ignored"}));
  ASSERT_TRUE(std::holds_alternative<DeepLinkScreen>(action));
  EXPECT_EQ(std::get<DeepLinkScreen>(action).route, "ignored");

  EXPECT_TRUE(std::holds_alternative<std::monostate>(route_deep_links({})));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(route_deep_links(urls_of({"tidewarden://x"}))));
}

struct PayloadCase {
  std::string payload;
  std::optional<std::size_t> urls;  // nothing: the payload is ignored
};

void PrintTo(const PayloadCase& c, std::ostream* out) { *out << testing::PrintToString(c.payload); }

class PayloadTest : public testing::TestWithParam<PayloadCase> {};

TEST_P(PayloadTest, ParsesPayload) {
  const PayloadCase& c = GetParam();
  auto urls = parse_new_url_payload(c.payload);
  ASSERT_EQ(urls.has_value(), c.urls.has_value()) << c.payload;
  if (urls) {
    EXPECT_EQ(urls->size(), *c.urls);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, PayloadTest,
    testing::Values(PayloadCase{R"(["tidewarden://settings"])", 1},
                    PayloadCase{" [ \"tidewarden://apps\" ,\n \"https://example.com/\" ] \n", 2},
                    PayloadCase{"[]", 0}, PayloadCase{R"("tidewarden://settings")", std::nullopt},
                    PayloadCase{R"({"url":"tidewarden://settings"})", std::nullopt},
                    PayloadCase{R"(["tidewarden://settings","not a url"])", std::nullopt},
                    PayloadCase{R"(["tidewarden://settings",3])", std::nullopt},
                    PayloadCase{R"(["tidewarden://settings"] [])", std::nullopt},
                    PayloadCase{"", std::nullopt}, PayloadCase{"not json", std::nullopt}),
    [](const testing::TestParamInfo<PayloadCase>& info) { return "case" + std::to_string(info.index); });

TEST(ShowsMainWindow, OnlyForShowMain) {
  EXPECT_TRUE(shows_main_window("show-main"));
  EXPECT_FALSE(shows_main_window("show-main "));
  EXPECT_FALSE(shows_main_window("Show-Main"));
  EXPECT_FALSE(shows_main_window("quit"));
}

// ---------------------------------------------------------------------------------------
// The URL parser under the links.

struct UrlCase {
  std::string text;
  bool valid;
  std::string scheme = "";
  std::optional<std::string> host = std::nullopt;
  std::string path = "";
};

void PrintTo(const UrlCase& c, std::ostream* out) { *out << testing::PrintToString(c.text); }

class ParseUrlTest : public testing::TestWithParam<UrlCase> {};

TEST_P(ParseUrlTest, Parses) {
  const UrlCase& c = GetParam();
  auto url = parse_url(c.text);
  ASSERT_EQ(url.has_value(), c.valid) << c.text;
  if (!url) return;
  EXPECT_EQ(url->scheme, c.scheme);
  EXPECT_EQ(url->host, c.host);
  EXPECT_EQ(url->path, c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, ParseUrlTest,
    testing::Values(UrlCase{"tidewarden://settings", true, "tidewarden", "settings", ""},
                    UrlCase{"tidewarden://open/", true, "tidewarden", "open", "/"},
                    UrlCase{"tidewarden://open/a/..", true, "tidewarden", "open", "/"},
                    UrlCase{"tidewarden://open/a/%2e/b", true, "tidewarden", "open", "/a/b"},
                    UrlCase{"tidewarden://sett\tin\ngs", true, "tidewarden", "settings", ""},
                    UrlCase{"tidewarden:///x", true, "tidewarden", "", "/x"},
                    UrlCase{"tidewarden:/x/y", true, "tidewarden", std::nullopt, "/x/y"},
                    UrlCase{"tidewarden:", true, "tidewarden", std::nullopt, ""},
                    UrlCase{"mailto:ana@example.com", true, "mailto", std::nullopt, "ana@example.com"},
                    UrlCase{"tidewarden://[::1]/", true, "tidewarden", "[::1]", "/"},
                    UrlCase{"tidewarden://@open", true, "tidewarden", "open", ""},
                    UrlCase{"HTTPS://Example.COM", true, "https", "example.com", "/"},
                    UrlCase{"http:example.com/a", true, "http", "example.com", "/a"},
                    UrlCase{"file:///home/ana", true, "file", "", "/home/ana"}, UrlCase{"not a url", false},
                    UrlCase{"", false}, UrlCase{"1tw://x", false}, UrlCase{"/home/ana", false},
                    UrlCase{"tidewarden://ope n", false}, UrlCase{"tidewarden://op<en", false},
                    UrlCase{"tidewarden://open:99999", false}, UrlCase{"tidewarden://open:12a", false},
                    UrlCase{"tidewarden://:80", false}, UrlCase{"tidewarden://open@", false},
                    UrlCase{"tidewarden://[zz]/", false}, UrlCase{"http://", false},
                    UrlCase{"http://exa mple.com", false}),
    [](const testing::TestParamInfo<UrlCase>& info) { return "case" + std::to_string(info.index); });

TEST(ParseUrl, PortAndCredentials) {
  auto url = parse_url("tidewarden://ana:p%40ss@open:8080/?path=/x#f");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->username, "ana");
  EXPECT_EQ(url->password, "p%40ss");
  EXPECT_EQ(url->port, 8080);
  EXPECT_EQ(url->query, "path=/x");
  EXPECT_EQ(url->fragment, "f");
  EXPECT_EQ(parse_url("https://example.com:443/")->port, std::nullopt);
  EXPECT_EQ(parse_url("tidewarden://open:/")->port, std::nullopt);
}

TEST(SingleUrlArgument, OnlyALoneLinkOfARegisteredScheme) {
  const std::vector<std::string> schemes = {"tidewarden"};
  using Args = std::vector<std::string>;
  EXPECT_EQ(shell::single_url_argument(Args{"/usr/bin/tw", "tidewarden://settings"}, schemes),
            "tidewarden://settings");
  EXPECT_EQ(shell::single_url_argument(Args{"/usr/bin/tw", "tidewarden://settings", "--hidden"}, schemes),
            std::nullopt);
  EXPECT_EQ(shell::single_url_argument(Args{"/usr/bin/tw", "https://example.com"}, schemes), std::nullopt);
  EXPECT_EQ(shell::single_url_argument(Args{"/usr/bin/tw", "settings"}, schemes), std::nullopt);
  EXPECT_EQ(shell::single_url_argument(Args{"/usr/bin/tw"}, schemes), std::nullopt);
}

}  // namespace
}  // namespace tw
