#include "app/context.h"
#include "app/embedded_files.h"
#include "shell/scheme.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <regex>
#include <set>

namespace {

std::string base64(const unsigned char* data, std::size_t n) {
  std::string out(4 * ((n + 2) / 3), '\0');
  int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
  out.resize(static_cast<std::size_t>(len));
  return out;
}

std::string csp_source(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return "'sha256-" + base64(digest, sizeof digest) + "'";
}

const tw::AppContext& context() {
  static const tw::AppContext c = tw::build_app_context();
  return c;
}

}  // namespace

TEST(EmbeddedFiles, HoldsThePagesScriptsStylesheetAndImagesAndOnlyLazyModulesBeside) {
  const std::vector<std::string> patterns = {
      R"(/index\.html)", R"(/card\.html)", R"(/tray-menu\.html)", R"(/boot\.js)",
      R"(/assets/main-[A-Za-z0-9_-]{8}\.js)", R"(/assets/design-[A-Za-z0-9_-]{8}\.js)",
      R"(/assets/card-api-[A-Za-z0-9_-]{8}\.js)", R"(/assets/X\.es-[A-Za-z0-9_-]{8}\.js)",
      R"(/assets/AppWindow\.es-[A-Za-z0-9_-]{8}\.js)", R"(/assets/card-[A-Za-z0-9_-]{8}\.js)",
      R"(/assets/menu-[A-Za-z0-9_-]{8}\.js)", R"(/assets/fixture-[A-Za-z0-9_-]{8}\.js)",
      R"(/assets/preload-helper-[A-Za-z0-9_-]{8}\.js)",
      R"(/assets/style-[A-Za-z0-9_-]{8}\.css)", R"(/assets/logo-mark-[A-Za-z0-9_-]{8}\.png)",
      R"(/assets/appstore-[A-Za-z0-9_-]{8}\.svg)", R"(/assets/googleplay-[A-Za-z0-9_-]{8}\.svg)"};
  std::vector<std::string> keys;
  for (const auto& f : tw::embedded::list()) keys.emplace_back(f.key);
  for (const auto& p : patterns) {
    std::regex re(p);
    auto n = std::count_if(keys.begin(), keys.end(), [&](const std::string& k) { return std::regex_match(k, re); });
    EXPECT_EQ(n, 1) << p;
  }
  // Everything else is a module loaded later (screens, the palette, the guide): hashed, and
  // named by no page, so no page requests it at start.
  std::string pages;
  for (const char* page : {"/index.html", "/card.html", "/tray-menu.html"}) {
    auto bytes = tw::embedded::get(page);
    ASSERT_TRUE(bytes) << page;
    pages.append(bytes->begin(), bytes->end());
  }
  const std::regex lazy(R"(/assets/[A-Za-z0-9_.-]+-[A-Za-z0-9_-]{8}\.js)");
  std::size_t others = 0;
  for (const auto& k : keys) {
    bool fixed = std::any_of(patterns.begin(), patterns.end(),
                             [&](const std::string& p) { return std::regex_match(k, std::regex(p)); });
    if (fixed) continue;
    ++others;
    EXPECT_TRUE(std::regex_match(k, lazy)) << k;
    EXPECT_EQ(pages.find(k.substr(1)), std::string::npos) << k << " is requested by a page";
  }
  EXPECT_EQ(keys.size(), patterns.size() + others);
}

TEST(EmbeddedFiles, EveryFileDecodesAndEveryScriptHashMatchesItsBytes) {
  std::vector<std::string> expected;
  for (const auto& f : tw::embedded::list()) {
    auto bytes = tw::embedded::get(f.key);
    ASSERT_TRUE(bytes.has_value()) << f.key;
    EXPECT_EQ(bytes->size(), f.size) << f.key;
    if (f.key.ends_with(".js")) expected.push_back(csp_source(*bytes));
  }
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> actual(tw::embedded::script_hashes().begin(), tw::embedded::script_hashes().end());
  EXPECT_EQ(actual, expected);
  for (const auto& h : actual) EXPECT_EQ(h.size(), 53u);
}

TEST(EmbeddedFiles, LookupIsByExactKey) {
  EXPECT_TRUE(tw::embedded::get("/index.html"));
  for (const char* miss : {"index.html", "/INDEX.html", "/index.html/", "/index.htm", "", "/"}) {
    EXPECT_FALSE(tw::embedded::get(miss)) << miss;
  }
}

TEST(EmbeddedFiles, DamagedStreamGivesNothing) {
  const auto& first = tw::embedded::list().front();
  std::vector<unsigned char> copy(first.compressed.begin(), first.compressed.end());
  EXPECT_FALSE(tw::embedded::brotli_decode({copy.data(), copy.size() / 2}));  // truncated
  std::vector<unsigned char> garbage(64, 0xFF);
  EXPECT_FALSE(tw::embedded::brotli_decode(garbage));
  EXPECT_FALSE(tw::embedded::brotli_decode({}));
}

TEST(Scheme, HtmlAnswersCarryThePolicyWithExactlyTheScriptHashes) {
  for (const char* page : {"index.html", "card.html", "tray-menu.html"}) {
    auto answer = tw::shell::answer_request(context(), tw::shell::page_url(page));
    ASSERT_EQ(answer.status, 200) << page;
    EXPECT_EQ(answer.content_type, "text/html; charset=utf-8");
    ASSERT_TRUE(answer.csp) << page;

    std::smatch m;
    ASSERT_TRUE(std::regex_search(*answer.csp, m, std::regex("script-src ([^;]*)")));
    std::string sources = m[1];
    std::set<std::string> listed;
    std::regex hash_re("'sha256-[^']*'");
    for (auto it = std::sregex_iterator(sources.begin(), sources.end(), hash_re); it != std::sregex_iterator(); ++it)
      listed.insert(it->str());
    std::set<std::string> expected(tw::embedded::script_hashes().begin(), tw::embedded::script_hashes().end());
    EXPECT_EQ(listed, expected) << page;
    EXPECT_TRUE(sources.starts_with("'self' ")) << sources;
    EXPECT_NE(answer.csp->find("default-src 'self'"), std::string::npos);
    EXPECT_NE(answer.csp->find("object-src 'none'"), std::string::npos);
    EXPECT_NE(answer.csp->find("img-src 'self' data:"), std::string::npos);
  }
}

TEST(Scheme, ContentTypesAndMisses) {
  struct Case {
    std::string uri;
    int status;
    std::string type;
  };
  std::string style_key, png_key;
  for (const auto& f : tw::embedded::list()) {
    if (f.key.ends_with(".css")) style_key = std::string(f.key);
    if (f.key.ends_with(".png")) png_key = std::string(f.key);
  }
  const std::vector<Case> cases = {
      {"twapp://localhost/boot.js", 200, "text/javascript; charset=utf-8"},
      {"twapp://localhost" + style_key, 200, "text/css; charset=utf-8"},
      {"twapp://localhost" + png_key, 200, "image/png"},
      {"twapp://localhost/", 200, "text/html; charset=utf-8"},
      {"twapp://localhost/index.html?x=1#y", 200, "text/html; charset=utf-8"},
      {"twapp://localhost/missing.js", 404, "text/plain; charset=utf-8"},
      {"twapp://elsewhere/index.html", 404, "text/plain; charset=utf-8"},
      {"https://localhost/index.html", 404, "text/plain; charset=utf-8"},
  };
  for (const auto& c : cases) {
    auto answer = tw::shell::answer_request(context(), c.uri);
    EXPECT_EQ(answer.status, c.status) << c.uri;
    EXPECT_EQ(answer.content_type, c.type) << c.uri;
    if (c.status == 404) {
      EXPECT_EQ(answer.body, "not found");
      EXPECT_FALSE(answer.csp);
    }
  }
}
