// Store keys: checking one, and listing the apps it reaches. The key texts arrive in
// params.credentials; they are read, never written anywhere or echoed back.
#include <regex>

#include "app_target.h"
#include "envelope.h"
#include "handlers.h"
#include "session.h"
#include "store_views.h"
#include "timefmt.h"

namespace standin::handlers {

namespace {

// Returns the member's text only when it exists and is a string. A missing key, a number or null
// all come back as an empty string, so the checks below treat them as blank input.
std::string text_of(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

// Builds the answer shape that both stores share. The source is always "key-file", and an empty
// principal or fix means there is none to report.
json check_result(const char* status, const std::string& message, const std::string& principal,
                  const std::string& fix, const char* docs) {
  return {{"status", status},     {"message", message}, {"principal", principal},
          {"source", "key-file"}, {"fix", fix},         {"docs", docs}};
}

constexpr const char* apple_docs = "https://developer.apple.com/documentation/appstoreconnectapi";
constexpr const char* play_docs = "https://developers.google.com/android-publisher/getting_started";

// The checks run in order and stop at the first failure: the key id must be exactly ten capital
// letters or digits, the issuer must be lower-case hex in 8-4-4-4-12 groups, and then the private
// key text is checked. An issuer written in capital hex fails the match.
json check_apple(Call& call, const json& credentials) {
  const std::string key_id = text_of(credentials, "ASC_KEY_ID");
  const std::string issuer = text_of(credentials, "ASC_ISSUER_ID");
  const std::string p8 = text_of(credentials, "ASC_P8");
  call.step(1, 3, "App Store Connect: checking the key");
  if (!std::regex_match(key_id, std::regex("[A-Z0-9]{10}"))) {
    return check_result("error", "The key id is not 10 capital letters and digits.", "",
                        "Copy the key id from Users and Access > Integrations.", apple_docs);
  }
  if (!std::regex_match(issuer, std::regex("[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}"))) {
    return check_result("error", "The issuer id is not a UUID.", "",
                        "Copy the issuer id shown above the list of keys.", apple_docs);
  }
  // An empty key text passes this check. Only a non-empty text without the PEM marker is rejected,
  // and it is reported as "revoked" rather than "error".
  if (!p8.empty() && p8.find("BEGIN PRIVATE KEY") == std::string::npos) {
    return check_result("revoked", "The private key is not an App Store Connect .p8 key.", "",
                        "Download the key again (it can be downloaded once) or make a new one.", apple_docs);
  }
  call.step(2, 3, "App Store Connect: listing apps");
  // Quota is spent only by a key that passed every check: two units, for the app listing announced
  // in step 2.
  call.session.spend_apple_quota(2);
  json result = check_result("ok", "The key reaches 3 apps on App Store Connect.",
                             "App Store Connect team key", "", apple_docs);
  result["role"] = "APP_MANAGER";
  call.step(3, 3, "App Store Connect: done");
  return result;
}

json check_play(Call& call, const json& credentials) {
  call.step(1, 3, "Google Play: checking the service account");
  // Parsing without exceptions yields a discarded value for malformed text, so bad JSON falls into
  // the is_object test instead of throwing.
  const json key = json::parse(text_of(credentials, "PLAY_SERVICE_ACCOUNT"), nullptr, false);
  if (!key.is_object() || text_of(key, "type") != "service_account" || text_of(key, "client_email").empty() ||
      text_of(key, "private_key").empty()) {
    return check_result("error", "This is not a Google service account key (JSON).", "",
                        "Create a JSON key for the service account in Google Cloud.", play_docs);
  }
  const std::string email = text_of(key, "client_email");
  call.step(2, 3, "Google Play: reading app permissions");
  json grants = json::array();
  // Every demo game gets the same full grant set, both APIs enabled and no missing permissions.
  // The message text below is fixed and does not depend on how many games the world holds.
  for (const auto& game : call.session.world.all()) {
    grants.push_back(
        {{"packageName", game.package},
         {"registered", true},
         {"missing", json::array()},
         {"grants",
          {"VIEW_APP_INFORMATION", "MANAGE_STORE_PRESENCE", "MANAGE_PRODUCTION_RELEASES",
           "MANAGE_TESTING_TRACKS", "REPLY_TO_REVIEWS", "VIEW_FINANCIAL_DATA"}},
         {"enabledApis", {"androidpublisher.googleapis.com", "playdeveloperreporting.googleapis.com"}}});
  }
  call.step(3, 3, "Google Play: done");
  json result =
      check_result("ok", "The service account reaches 3 apps on Google Play.", email, "", play_docs);
  result["grants"] = std::move(grants);
  return result;
}

}  // namespace

Outcome account_check(Call& call) {
  // Absent credentials default to an empty object, so read_key_kinds finds no key and the "error"
  // result is returned. This is a normal result, not a protocol error.
  const json credentials = call.params.value("credentials", json::object());
  bool apple = false, play = false;
  read_key_kinds(credentials, apple, play);
  if (!apple && !play) {
    return json(check_result("error", "No store key came with this request.", "",
                             "Add the key again under Studios & accounts.", apple_docs));
  }
  // When both kinds of key arrive, only the Apple key is checked.
  return apple ? check_apple(call, credentials) : check_play(call, credentials);
}

Outcome apps_list(Call& call) {
  const json credentials = call.params.value("credentials", json::object());
  bool apple = false, play = false;
  read_key_kinds(credentials, apple, play);
  // Unlike account_check, a missing key here is an invalid-params protocol error. When both keys
  // are present, Apple wins as before.
  if (!apple && !play)
    return rpc_error(rpc_code::invalid_params, "apps.list needs the store key in credentials");
  // Icons are asked for only by a boolean true. A string "true" or the number 1 leaves them off.
  const bool icons = call.args().value("icons", json(false)) == true;

  const auto games = call.session.world.all();
  json apps = json::array();
  json warnings = json::array();
  int n = 0;
  for (const auto& game : games) {
    // Cancellation is checked before each game, so a cancelled call returns the cancellation error
    // and no partial list.
    if (call.cancelled()) return cancelled_error();
    // Apple lists skip games without an App Store id, while Play lists every game.
    if (apple && game.apple_id.empty()) continue;  // on Google Play only
    call.step(++n, static_cast<int>(games.size()),
              (apple ? "App Store Connect: " : "Google Play: ") + game.name);
    // The latest release is the one on this store with the smallest days_ago, and a tie keeps the
    // first one seen. For releases 12 and 3 days ago, the one from 3 days ago is chosen.
    const Release* latest = nullptr;
    for (const auto& r : game.releases) {
      if (r.store == (apple ? "ios" : "android") && (!latest || r.days_ago < latest->days_ago)) latest = &r;
    }
    json entry = {
        {"store", apple ? "ios" : "android"},
        {"id", apple ? game.apple_id : game.package},
        {"bundleId", apple ? game.bundle_id : game.package},
        {"name", game.name},
        {"platforms", {apple ? "IOS" : "ANDROID"}},
        {"sku", apple ? json(game.sku) : json(nullptr)},
        {"primaryLocale", "en-US"},
        {"latest",
         latest ? json{{"version", latest->version}, {"build", latest->build}, {"state", latest->state}}
                : json(nullptr)},
        {"icon", nullptr}};
    apps.push_back(std::move(entry));
  }
  // Quota is spent after the loop: one unit per game in the world, skipped games included, plus
  // one. Three games cost 4. A cancelled call returns before this line and spends nothing.
  if (apple) call.session.spend_apple_quota(static_cast<int>(games.size()) + 1);
  // Icons are never filled in; asking for them only adds this warning.
  if (icons) warnings.push_back("icons: the demo apps have no store icons");
  return json{
      {"store", apple ? "ios" : "android"}, {"apps", apps}, {"warnings", warnings}, {"at", utc_timestamp()}};
}

}  // namespace standin::handlers
