#include "app/context.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

TEST(AppContext, IdentityAndMainWindow) {
  auto c = tw::build_app_context();
  EXPECT_EQ(c.product_name, "tidewarden");
  EXPECT_EQ(c.version, "0.8.77");
  EXPECT_EQ(c.identifier, "dev.tidewarden.desktop");
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.page, "index.html");
  EXPECT_EQ(w.title, "tidewarden");
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 780);
  EXPECT_EQ(w.min_width, 880);
  EXPECT_EQ(w.min_height, 560);
  EXPECT_TRUE(w.center);
  EXPECT_FALSE(w.visible);
  EXPECT_EQ(c.package.version.major, 0u);
  EXPECT_EQ(c.package.version.minor, 8u);
  EXPECT_EQ(c.package.version.patch, 77u);
  EXPECT_EQ(c.package.description.size(), 70u);
  EXPECT_EQ(c.capabilities, (std::vector<std::string>{"main-window", "card-window", "menu-window"}));
}

TEST(AppContext, PolicyHasTheTenDirectives) {
  auto c = tw::build_app_context();
  EXPECT_EQ(c.csp.size(), 10u);
  EXPECT_EQ(c.dev_csp.size(), 10u);
  EXPECT_EQ(c.csp.at("script-src"), "'self'");
  EXPECT_EQ(c.csp.at("frame-src"), "'none'");
  EXPECT_EQ(c.dev_csp.at("style-src"), "'self' 'unsafe-inline'");
  EXPECT_NE(c.dev_csp.at("connect-src").find("ws://127.0.0.1:1420"), std::string::npos);
}

TEST(AppContext, UpdaterKeyIsABase64MinisignPublicKeyFile) {
  auto c = tw::build_app_context();
  const std::string key = c.plugins.at("updater").at("pubkey");
  ASSERT_EQ(key.size(), 152u);
  std::string decoded(key.size(), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                          reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size()));
  ASSERT_GT(n, 0);
  decoded.resize(static_cast<std::size_t>(n));
  decoded.erase(decoded.find_last_not_of('\0') + 1);  // padding bytes
  EXPECT_TRUE(decoded.starts_with("untrusted comment: "));
  EXPECT_TRUE(decoded.ends_with("\n"));
  auto second = decoded.substr(decoded.find('\n') + 1);
  EXPECT_TRUE(second.starts_with("RW")) << second;  // Ed25519 key line
  EXPECT_EQ(c.plugins.at("deep-link"), nlohmann::json::parse(R"({"desktop":{"schemes":["tidewarden"]}})"));
}

TEST(SemVer, Parse) {
  struct Case {
    const char* text;
    bool ok;
  };
  for (auto [text, ok] : std::vector<Case>{{"0.8.77", true}, {"1.2.3-beta.1+build.5", true}, {"1.2", false},
                                           {"01.2.3", false}, {"1.2.3-", false}, {"1.2.3 ", false}, {"", false}}) {
    EXPECT_EQ(tw::parse_semver(text).has_value(), ok) << text;
  }
}
