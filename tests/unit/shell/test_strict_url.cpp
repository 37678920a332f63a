/*
 * Tests three input checks of the shell. parse_strict_url accepts only a narrow URL form and
 * normalises it. is_app_origin tells whether a URL belongs to the app's own scheme or host.
 * read_message checks bridge messages for their shape and nesting depth. Each test runs a table of
 * inputs against the expected outcome and prints the input on failure.
 */
#include "shell/bridge.h"
#include "shell/scheme.h"
#include "shell/strict_url.h"

#include <gtest/gtest.h>

TEST(StrictUrl, NormalisedForm) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: refused
  };
  // Accepted URLs come back with the http(s) scheme and host in lower case, default ports 80 and
  // 443 dropped, and an empty path written as "/". Refused are dot segments (percent-encoded ones
  // too), IP address hosts, spaces, non-ASCII text, a missing "//" or host, and ports above 65535
  // or below zero.
  const std::vector<Case> cases = {
      {"HTTPS://Example.COM", "https://example.com/"},
      {"https://example.com:443/a?b#c", "https://example.com/a?b#c"},
      {"http://example.com:80/", "http://example.com/"},
      {"https://example.com:8080/", "https://example.com:8080/"},
      {"twapp://localhost/index.html", "twapp://localhost/index.html"},
      {"twapp://LocalHost/", "twapp://LocalHost/"},  // opaque host keeps its case
      {"https://example.com/%2e%2e/x", nullptr},
      {"https://example.com/./x", nullptr},
      {"https://1.2.3.4/", nullptr},
      {"https://[::1]/", nullptr},
      {"https://exa mple.com/", nullptr},
      {"https://example.com/é", nullptr},
      {"https:example.com", nullptr},
      {"//example.com", nullptr},
      {"https://", nullptr},
      {"https://example.com:99999/", nullptr},
      {"https://example.com:-1/", nullptr},
  };
  for (const auto& c : cases) {
    auto url = tw::shell::parse_strict_url(c.in);
    // A null expected form means the parse must fail.
    if (!c.out) {
      EXPECT_FALSE(url) << c.in;
    } else {
      ASSERT_TRUE(url) << c.in;
      EXPECT_EQ(url->serialize(), c.out);
    }
  }
}

TEST(Url, AppOrigin) {
  struct Case {
    const char* url;
    bool ours;
  };
  // Ours are the twapp scheme on host localhost, and http or https on twapp.localhost. User info
  // or a non-default port makes a URL foreign, even on the right host.
  for (auto c : std::vector<Case>{{"twapp://localhost/index.html", true},
                                  {"twapp://localhost/any/path?q=1#f", true},
                                  {"http://twapp.localhost/", true},
                                  {"https://twapp.localhost/x", true},
                                  {"twapp://user@localhost/", false},
                                  {"twapp://u:p@localhost/", false},
                                  {"twapp://localhost:1/", false},
                                  {"https://twapp.localhost:443/", true},  // default port counts as none
                                  {"http://twapp.localhost:1420/", false},
                                  {"http://127.0.0.1:1420/", false},
                                  {"twapp://other/", false},
                                  {"file:///etc/passwd", false},
                                  {"https://example.com/", false},
                                  {"about:blank", false}})
    EXPECT_EQ(tw::shell::is_app_origin(c.url), c.ours) << c.url;
}

TEST(BridgeMessages, ShapeSizeAndNesting) {
  using tw::shell::Message;
  using tw::shell::read_message;
  auto ok = read_message(R"({"cmd":"app_info","args":{"x":1}})");
  ASSERT_TRUE(std::holds_alternative<Message>(ok));
  EXPECT_EQ(std::get<Message>(ok).cmd, "app_info");

  struct Case {
    std::string text;
    std::string error;
  };
  // Three hundred nested arrays inside args: valid JSON that must still be refused for its depth.
  std::string deep = R"({"cmd":"x","args":{"a":)" + std::string(300, '[') + std::string(300, ']') + "}}";
  // An empty error means the text must parse into a Message. The last row shows that brackets
  // inside a string do not count as nesting.
  const std::vector<Case> cases = {
      {"1", "invalid message: expected an object"},
      {"[]", "invalid message: expected an object"},
      {"{", "invalid message: expected an object"},
      {R"({"args":{}})", "invalid message: `cmd` must be a string"},
      {R"({"cmd":1,"args":{}})", "invalid message: `cmd` must be a string"},
      {R"({"cmd":"x"})", "invalid message: `args` must be an object"},
      {R"({"cmd":"x","args":[]})", "invalid message: `args` must be an object"},
      {deep, "message nested too deeply"},
      {R"({"cmd":"x","args":{"s":"[[[[["}})", ""},
  };
  for (const auto& c : cases) {
    auto r = read_message(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(std::holds_alternative<Message>(r)) << c.text;
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.text;
      EXPECT_EQ(std::get<std::string>(r), c.error);
    }
  }
}
