// Store targets, the generic read with its method policy, confirmed writes and the status of
// every app, against the built stand-in tool.
#include "sidecar/confirmed_write.h"
#include "sidecar/policy.h"
#include "sidecar/portfolio.h"
#include "sidecar/reads_cache.h"
#include "sidecar/targets.h"
#include "store_state.h"
#include "core/timefmt.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

using nlohmann::json;
using test::StoreState;

const std::string kApple = "00000000000000a1";
const std::string kPlay = "00000000000000b1";
const std::string kHarbor = "com.tidewarden.demo.harborlights";

std::string message_of(const auto& outcome) { return outcome ? "(success) " + json(*outcome).dump() : outcome.error().message; }

struct Roads : StoreState {
  std::string harbor_path;
  Roads() {
    add_account(kApple, AccountKind::apple, "studio-a", Secret::apple("ABCDE12345", "0a1b2c3d-0000-1111-2222-333344445555", test::kTestPem));
    add_account(kPlay, AccountKind::play, "studio-a", Secret::play(test::test_play_key("svc@demo.iam")));
    harbor_path = add_folder("00000000000000f1", "Harbor Lights", kHarbor, "6450112233", kApple, kPlay);
  }
  std::expected<json, CommandError> call(std::string method, std::optional<std::string> project, json params = nullptr,
                                         std::optional<std::string> job = std::nullopt) {
    return sidecar_call(*state, SidecarCallRequest{std::move(method), std::move(project),
                                                   params.is_null() ? std::nullopt : std::optional<json>(params), job});
  }
  std::string apple_name(const std::string& lang = "en-US") {
    auto live = call("listing.live", "00000000000000f1");
    EXPECT_TRUE(live) << message_of(live);
    if (!live) return "";
    for (const json& locale : live->at("data").at("apple").at("locales")) {
      if (locale["locale"] == lang) return locale["values"].value("name", "");
    }
    return "";
  }
};

TEST(StoreTargets, ParsingAndIdentifierRules) {
  const std::string acc(16, 'a');
  auto both = parse_store_target("store:ios:" + acc + ":123:com.example.game;android:" + acc + ":com.example.game");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->ios->app_id, "123");
  EXPECT_EQ(both->android->package, "com.example.game");
  EXPECT_EQ(virtual_project_json(*both), (json{{"name", "com.example.game"},
                                               {"apple", {{"bundleId", "com.example.game"}, {"appId", "123"}}},
                                               {"play", {{"packageName", "com.example.game"}}}}));
  auto play_only = parse_store_target("store:android:" + acc + ":com.x.y");
  EXPECT_EQ(virtual_project_json(*play_only), (json{{"name", "com.x.y"}, {"play", {{"packageName", "com.x.y"}}}}));

  const std::pair<std::string, std::string> refusals[] = {
      {"stor", "store target: store:..."},
      {"Store:ios", "store target: store:..."},
      {"store:", "store target: bad part ''"},
      {"store:android:" + acc + ":com.x.y;", "store target: bad part ''"},
      {"store:ios:" + acc + ":1:a.b;ios:" + acc + ":2:a.c", "store target: bad part 'ios:" + acc + ":2:a.c'"},
      {"store:ios:" + std::string(15, 'a') + ":1:a.b", "store target: bad part 'ios:" + std::string(15, 'a') + ":1:a.b'"},
      {"store:ios:" + std::string(15, 'a') + "A:1:a.b", "store target: bad part 'ios:" + std::string(15, 'a') + "A:1:a.b'"},
      {"store:ios:" + acc + ":" + std::string(21, '1') + ":a.b", "store target: bad part 'ios:" + acc + ":" + std::string(21, '1') + ":a.b'"},
      {"store:ios:" + acc + ":1:-a.b", "store target: bad part 'ios:" + acc + ":1:-a.b'"},
      {"store:ios:" + acc + ":1:a_b.c", "store target: bad part 'ios:" + acc + ":1:a_b.c'"},
      {"store:android:" + acc + ":1a.b", "store target: bad part 'android:" + acc + ":1a.b'"},
      {"store:android:" + acc + ":a..b", "store target: bad part 'android:" + acc + ":a..b'"},
      {"store:android:" + acc + ":ab", "store target: bad part 'android:" + acc + ":ab'"},
      {"store:" + std::string(401, 'x'), "store target: too long"},
  };
  for (const auto& [text, message] : refusals) EXPECT_EQ(parse_store_target(text).error(), message) << text;
  EXPECT_TRUE(parse_store_target("store:ios:" + acc + ":" + std::string(20, '1') + ":a.b"));
  EXPECT_TRUE(parse_store_target("store:android:" + acc + ":a_b.c"));
  // Exactly 400 bytes after the prefix are read (and fail only as a part).
  EXPECT_EQ(parse_store_target("store:" + std::string(400, 'x')).error(), "store target: bad part '" + std::string(400, 'x') + "'");
  EXPECT_EQ(format_utc_timestamp(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(format_utc_timestamp(951782400), "2000-02-29T00:00:00Z");
}

TEST(StoreTargets, ResolutionCopiesUnderTheLockAndSkipsUnreadableKeys) {
  Roads r;
  auto folder = resolve_project(*r.state, "00000000000000f1");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->credentials["ASC_P8"], test::kTestPem);
  EXPECT_EQ(folder->credentials["PLAY_SERVICE_ACCOUNT"], test::test_play_key("svc@demo.iam"));
  EXPECT_EQ(resolve_project(*r.state, "nope").error().message, "unknown project");

  std::filesystem::remove(r.root / "creds/studio-a/play-service-account.json");
  folder = resolve_project(*r.state, "00000000000000f1");
  ASSERT_TRUE(folder);
  EXPECT_FALSE(folder->credentials.contains("PLAY_SERVICE_ACCOUNT"));
  EXPECT_TRUE(folder->credentials.contains("ASC_KEY_ID"));

  auto wrong = parse_store_target("store:ios:" + kPlay + ":1:a.b");
  EXPECT_EQ(resolve_store_app(*r.state, *wrong).error().message, "store app: not an App Store Connect account");
  auto wrong_play = parse_store_target("store:android:" + kApple + ":a.b");
  EXPECT_EQ(resolve_store_app(*r.state, *wrong_play).error().message, "store app: not a Google Play account");

  Workspace ws;
  ws.projects = {Project{"1", r.harbor_path, "a", {}, {}, ""}, Project{"2", (r.root / "gone").string(), "b", {}, {}, ""},
                 Project{"3", r.harbor_path, "c", {}, {}, ""}};
  const auto ids = ignored_folder_ids({"project:3", "project:", "app:x", "proj"});
  EXPECT_EQ(ids, (std::vector<std::string>{"3", ""}));
  EXPECT_EQ(folder_paths(live_app_folders(ws, ids)), std::vector<std::string>{r.harbor_path});
}

TEST(SidecarCall, PolicyRefusesBeforeSending) {
  Roads r;
  const std::string store = "store:ios:" + kApple + ":6450112233:" + kHarbor;
  const std::tuple<std::string, std::optional<std::string>, json, std::optional<std::string>, std::string> cases[] = {
      {"no.such", "00000000000000f1", nullptr, "bad job", "bad job id"},
      {"no.such", "00000000000000f1", nullptr, std::nullopt, "unknown method: no.such"},
      {"portfolio.status", std::nullopt, nullptr, std::nullopt, "portfolio.status: use portfolio_status"},
      {"session.hello", std::nullopt, nullptr, std::nullopt, "session.hello is the host's"},
      {"account.check", std::nullopt, nullptr, std::nullopt, "account.check: use the account commands"},
      {"apple.status", "00000000000000f1", json::array(), std::nullopt, "params must be an object"},
      {"apple.status", "00000000000000f1", json{{"live", true}, {"dryRun", false}, {"project", "/"}}, std::nullopt,
       "param 'dryRun' is not allowed from the window"},
      {"apple.status", std::nullopt, nullptr, std::nullopt, "apple.status needs a project"},
      {"owner.play_rollout", store, nullptr, std::nullopt, "store-only apps are read-only: link a folder to change anything"},
      {"scan.write", store, nullptr, std::nullopt, "store-only apps are read-only: link a folder to change anything"},
      {"apple.status", "store:x", nullptr, std::nullopt, "store target: bad part 'x'"},
      {"apple.status", "0000000000000000", nullptr, std::nullopt, "unknown project"},
  };
  for (const auto& [method, project, params, job, message] : cases) {
    EXPECT_EQ(message_of(r.call(method, project, params, job)), message) << method;
  }
  auto counts = count_cached_reads(*r.state->cache);
  EXPECT_EQ(counts->rows, 0u);
}

TEST(SidecarCall, ReadsAreSentWithKeyTextsAndSavedOnlyWhenGood) {
  Roads r;
  auto read = r.call("apple.status", "00000000000000f1", json{{"args", {{"x", 1}}}, {"live", true}});
  ASSERT_TRUE(read) << message_of(read);
  EXPECT_EQ((*read)["ok"], true);
  auto saved = get_cached_read(*r.state->cache, "00000000000000f1", "apple.status", json{{"x", 1}});
  ASSERT_TRUE(saved && *saved);
  EXPECT_EQ((**saved).value, *read);

  // project.inspect goes without keys; a store read without its key is a failed run, not saved.
  {
    auto held = r.state->workspace.lock();
    (*held)->projects[0].play_account.reset();
  }
  auto failed = r.call("play.status", "00000000000000f1");
  ASSERT_TRUE(failed);
  EXPECT_EQ((*failed)["ok"], false);
  EXPECT_FALSE(*get_cached_read(*r.state->cache, "00000000000000f1", "play.status", json::object()));

  // A store-only read is saved under the whole target text.
  const std::string store = "store:ios:" + kApple + ":6450112233:" + kHarbor;
  auto store_read = r.call("apple.status", store);
  ASSERT_TRUE(store_read && (*store_read)["ok"] == true) << message_of(store_read);
  EXPECT_TRUE(*get_cached_read(*r.state->cache, store, "apple.status", json::object()));

  // A system method ignores the project.
  auto tools = r.call("system.tools", "unknown-id");
  EXPECT_TRUE(tools) << message_of(tools);
}

TEST(SidecarCall, WritesAreDryRunsThatChangeNothing) {
  Roads r;
  const std::string before = r.apple_name();
  const json args = {{"store", "apple"}, {"lang", "en-US"}, {"fields", {{"name", "Changed Name"}}}};
  auto dry = r.call("listing.set", "00000000000000f1", json{{"args", args}});
  ASSERT_TRUE(dry) << message_of(dry);
  EXPECT_EQ((*dry)["ok"], true);
  EXPECT_EQ(r.apple_name(), before);
  EXPECT_FALSE(*get_cached_read(*r.state->cache, "00000000000000f1", "listing.set", args));
  auto store_dry = r.call("listing.set", "store:ios:" + kApple + ":6450112233:" + kHarbor, json{{"args", args}});
  ASSERT_TRUE(store_dry && (*store_dry)["ok"] == true) << message_of(store_dry);
  EXPECT_EQ(r.apple_name(), before);
}

struct Asked {
  std::string message, title, ok;
  int times = 0;
};

AskConfirmFn answering(bool ok, Asked& asked) {
  return [ok, &asked](const std::string& m, const std::string& t, const std::string& o) -> std::expected<bool, std::string> {
    asked = {m, t, o, asked.times + 1};
    return ok;
  };
}

TEST(ConfirmedWrite, CancelChangesNothingAndOkChangesTheWorldWithAToken) {
  Roads r;
  const std::string before = r.apple_name();
  const json args = {{"store", "apple"}, {"lang", "en-US"}, {"fields", {{"name", "Harbor Lights HD"}}}};
  Asked asked;
  auto cancelled = write_with_confirm(*r.state, WriteRequest{"listing.set", "00000000000000f1", args, "w1"}, answering(false, asked));
  ASSERT_TRUE(cancelled) << cancelled.error().message;
  EXPECT_EQ((*cancelled)["confirmed"], false);
  EXPECT_EQ((*cancelled)["stage"], "dialog");
  EXPECT_FALSE(cancelled->contains("result"));
  EXPECT_EQ(r.apple_name(), before);
  EXPECT_EQ(asked.times, 1);
  EXPECT_EQ(asked.title, "Apply: Set listing text");
  EXPECT_EQ(asked.ok, "Apply");
  EXPECT_TRUE(asked.message.starts_with("Set listing text \u00b7 Harbor Lights\n\n")) << asked.message;
  EXPECT_NE(asked.message.find("\n\nDry run (tidewarden listing set --store apple --lang en-US):\n"), std::string::npos);
  // The home folder never shows in the dialog.
  EXPECT_EQ(asked.message.find(r.state->home->string()), std::string::npos);

  auto done = write_with_confirm(*r.state, WriteRequest{"listing.set", "00000000000000f1", args, std::nullopt}, answering(true, asked));
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ((*done)["stage"], "done");
  EXPECT_EQ((*done)["confirmed"], true);
  std::vector<std::string> keys;
  for (const auto& [k, v] : done->items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"confirmed", "stage", "dryRun", "result"}));
  EXPECT_EQ(r.apple_name(), "Harbor Lights HD");
}

TEST(ConfirmedWrite, ListingFieldsArriveAsJsonTextWithTheEditorsNames) {
  Roads r;
  Asked asked;
  auto live = r.call("listing.live", "00000000000000f1");
  ASSERT_TRUE(live) << message_of(live);
  // Harbor Lights has 2.5.0 in review: no App Store version is being prepared.
  EXPECT_EQ(live->at("data").at("apple").at("editable"), false);

  const json play = {{"store", "play"}, {"lang", "en-US"}, {"fields", R"({"short": "Calm harbor puzzles", "title": "Harbor Lights"})"}};
  auto done = write_with_confirm(*r.state, WriteRequest{"listing.set", "00000000000000f1", play, std::nullopt}, answering(true, asked));
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ((*done)["stage"], "done");
  live = r.call("listing.live", "00000000000000f1");
  ASSERT_TRUE(live);
  for (const json& language : live->at("data").at("play")) {
    if (language["language"] == "en-US") {
      EXPECT_EQ(language["short"], "Calm harbor puzzles");
      EXPECT_EQ(language["title"], "Harbor Lights");
    }
  }

  const std::pair<json, std::string> refused[] = {
      {{{"store", "apple"}, {"lang", "en-US"}, {"fields", R"({"description": "New text"})"}}, "no App Store version is being prepared"},
      {{{"store", "apple"}, {"lang", "en-US"}, {"fields", "{not json"}}, "fields: an object of texts (JSON)"},
      {{{"store", "play"}, {"lang", "en-US"}, {"fields", R"({"shortText": "x"})"}}, "fields: unknown field 'shortText'"},
  };
  for (const auto& [args, text] : refused) {
    auto out = r.call("listing.set", "00000000000000f1", json{{"args", args}});
    ASSERT_TRUE(out) << message_of(out);
    EXPECT_EQ((*out)["ok"], false) << args.dump();
    EXPECT_NE(out->dump().find(text), std::string::npos) << out->dump();
  }
  EXPECT_EQ(r.apple_name(), "Harbor Lights");
}

TEST(ConfirmedWrite, ASidecarThatStopsDuringTheDialogFailsTheWriteAndTheNextCallStartsAnew) {
  Roads r;
  const json args = {{"store", "apple"}, {"lang", "en-US"}, {"fields", {{"name", "Never"}}}};
  AskConfirmFn stop_then_ok = [&](const std::string&, const std::string&, const std::string&) -> std::expected<bool, std::string> {
    take_and_stop_sidecar(r.state->sidecar);
    return true;
  };
  auto out = write_with_confirm(*r.state, WriteRequest{"listing.set", "00000000000000f1", args, std::nullopt}, stop_then_ok);
  EXPECT_EQ(message_of(out), "the tidewarden sidecar stopped");
  EXPECT_NE(r.apple_name(), "Never");
}

TEST(ConfirmedWrite, RefusalsAndFailedDryRunsNeverAsk) {
  Roads r;
  Asked asked;
  const std::string store = "store:ios:" + kApple + ":6450112233:" + kHarbor;
  const std::tuple<std::string, std::string, json, std::string> cases[] = {
      {"apple.status", "00000000000000f1", nullptr, "apple.status is not a write method of an app folder"},
      {"system.tools", "00000000000000f1", nullptr, "system.tools is not a write method of an app folder"},
      {"project.init", "00000000000000f1", nullptr, "project.init is not a write method of an app folder"},
      {"nope", "00000000000000f1", nullptr, "nope is not a write method of an app folder"},
      {"listing.set", "00000000000000f1", json::array(), "args must be an object"},
      {"owner.play_rollout", store, nullptr, "store-only apps are read-only for this: link a folder to change it"},
      {"listing.set", "0000000000000000", nullptr, "unknown project"},
  };
  for (const auto& [method, project, args, message] : cases) {
    auto out = write_with_confirm(*r.state, WriteRequest{method, project, args.is_null() ? std::nullopt : std::optional<json>(args), std::nullopt},
                                  answering(true, asked));
    EXPECT_EQ(message_of(out), message);
  }
  auto failed = write_with_confirm(*r.state, WriteRequest{"listing.set", "00000000000000f1", json{{"store", "x"}}, std::nullopt},
                                   answering(true, asked));
  ASSERT_TRUE(failed);
  EXPECT_EQ((*failed)["stage"], "dry-run");
  EXPECT_EQ((*failed)["dryRun"]["ok"], false);
  EXPECT_EQ(asked.times, 0);
}

TEST(ConfirmedWrite, DialogTexts) {
  EXPECT_EQ(confirm_message("owner.apple_submit", MethodKind::owner, "T", "P", "D", true, true),
            "T \u00b7 P\n\nD\n\nThis is your decision: it sends the app to the store's review. Once approved it can go "
            "live without another click (App Store: the version's release setting; Google Play: with managed publishing "
            "off). tidewarden does it only because you press the button below.");
  EXPECT_EQ(confirm_message("owner.play_rollout", MethodKind::owner, "T", "P", "D", true, true),
            "T \u00b7 P\n\nD\n\nThis is your decision: it changes what users get on the store right away. tidewarden "
            "does it only because you press the button below.");
  EXPECT_EQ(confirm_message("scan.write", MethodKind::write, "T", "P", "D", false, true),
            "T \u00b7 P\n\nD\n\nThis changes local files only.\nIt replaces what is there now.");
  EXPECT_EQ(confirm_message("x", MethodKind::write, "T", "P", "D", true, false),
            "T \u00b7 P\n\nD\n\nThis changes your store records (not public until you submit or release it).");
  EXPECT_EQ(confirm_labels(MethodKind::owner, "T"), std::make_pair(std::string("Owner action: T"), std::string("Yes: T")));
  EXPECT_EQ(confirm_labels(MethodKind::write, "T"), std::make_pair(std::string("Apply: T"), std::string("Apply")));

  std::string forty;
  for (int i = 1; i <= 40; ++i) forty += "line " + std::to_string(i) + "\n  \n\n";
  const std::string trimmed = trim_dry_run_output(forty);
  EXPECT_TRUE(trimmed.starts_with("(12 earlier lines in the app log)\nline 13\n")) << trimmed;
  EXPECT_TRUE(trimmed.ends_with("\nline 40"));
  std::string long_line;
  for (int i = 0; i < 3000; ++i) long_line += i < 600 ? "\u00e9" : "x";
  EXPECT_EQ(trim_dry_run_output(long_line), "..." + std::string(2400, 'x'));
  EXPECT_EQ(trim_dry_run_output("a\r\n\nb"), "a\r\nb");

  EXPECT_EQ(tilde_home("/home/ana/x and /home/anabel", std::filesystem::path("/home/ana/")), "~/x and ~bel");
  EXPECT_EQ(tilde_home("/x", std::filesystem::path("/")), "/x");
  EXPECT_EQ(tilde_home("/x", std::nullopt), "/x");

  const auto none = console_form_message("Game", json{{"title", 3}});
  EXPECT_EQ(none.title, "Fill in console: Console form");
  EXPECT_EQ(none.ok_label, "Open the browser");
  EXPECT_TRUE(none.message.starts_with("Console form \u00b7 Game\n\nA browser window opens"));
  EXPECT_TRUE(none.message.ends_with("\nAnswers (0 for you):\n- (no answers from the config: every field is yours)\n"));
  json answers = json::array();
  for (int i = 0; i < 300; ++i) answers.push_back({{"label", "Label " + std::string(6, 'a' + i % 26)}, {"value", "v"}, {"certain", i % 2 == 0}});
  const auto many = console_form_message("Game", json{{"title", "Privacy"}, {"answers", answers}, {"uncertain", 150}});
  EXPECT_EQ(many.title, "Fill in console: Privacy");
  EXPECT_NE(many.message.find("\nAnswers (150 for you):\n- Label aaaaaa: v\n- Label bbbbbb: you answer this\n"), std::string::npos);
  const auto block = many.message.substr(many.message.find("for you):\n") + 10);
  // Lines of 16 or 29 characters alternate; the block stops before it would pass 2400.
  EXPECT_TRUE(block.ends_with(" more in the app)\n")) << block.substr(block.size() - 80);
  EXPECT_LE(block.rfind("\n(") + 1, 2400u);
}

TEST(Portfolio, ParallelismAndEmptyWorkspace) {
  EXPECT_EQ(portfolio_parallelism(0), 1u);
  EXPECT_EQ(portfolio_parallelism(5), 5u);
  EXPECT_EQ(portfolio_parallelism(20), 8u);
  StoreState empty;
  auto answer = portfolio_status(*empty.state, PortfolioRequest{true, {}, "p1"});
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["apps"], json::array());
  auto lease = empty.state->sidecar.lock();
  EXPECT_FALSE(lease.handle());
}

TEST(Portfolio, LiveReadReportsProgressAndKeepsStartOrderAndCache) {
  Roads r;
  r.add_folder("00000000000000f2", "Kelp", "com.tidewarden.demo.kelprush", "6450112234", kApple, kPlay);
  r.add_folder("00000000000000f3", "Ignored", "com.tidewarden.demo.moontide", "6450112235", kApple, kPlay);
  {
    auto held = r.state->workspace.lock();
    (*held)->overrides.ignored = {"project:00000000000000f3"};
    (*held)->settings.refresh.parallel = 0;
  }
  const std::string store = "store:android:" + kPlay + ":com.tidewarden.demo.moontide";
  std::vector<std::string> stores(301, store);
  stores[300] = "store:bad";  // past the first 300: never looked at
  auto live = portfolio_status(*r.state, PortfolioRequest{true, stores, "pf"});
  ASSERT_TRUE(live) << live.error().message;
  ASSERT_EQ((*live)["apps"].size(), 302u);
  // The host's own events (requestId 0); the sidecar's progress comes under "pf:p".
  std::vector<json> events;
  for (const json& e : r.taken_events()) {
    if (e["payload"]["params"]["requestId"] == 0) events.push_back(e);
    else EXPECT_EQ(e["payload"]["job"], "pf:p");
  }
  ASSERT_EQ(events.size(), 302u);
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i]["event"], "sidecar-progress");
    EXPECT_EQ(events[i]["payload"]["job"], "pf");
    EXPECT_EQ(events[i]["payload"]["params"]["requestId"], 0);
    EXPECT_EQ(events[i]["payload"]["params"]["n"], i + 1);
    EXPECT_EQ(events[i]["payload"]["params"]["total"], 302);
  }
  // One at a time: the events follow the start order.
  EXPECT_EQ(events[0]["payload"]["params"]["project"], r.harbor_path);
  EXPECT_EQ(events[2]["payload"]["params"]["project"], store);
  auto whole = get_cached_read(*r.state->cache, "*", "portfolio.status", json{{"live", true}});
  ASSERT_TRUE(whole && *whole);
  EXPECT_EQ((**whole).value, *live);
  EXPECT_TRUE(*get_cached_read(*r.state->cache, "00000000000000f2", "portfolio.app", json::object()));
  EXPECT_TRUE(*get_cached_read(*r.state->cache, store, "portfolio.app", json::object()));

  stores[5] = "store:x";
  EXPECT_EQ(message_of(portfolio_status(*r.state, PortfolioRequest{true, stores, std::nullopt})), "store target: bad part 'x'");
  auto quick = portfolio_status(*r.state, PortfolioRequest{false, stores, std::nullopt});
  ASSERT_TRUE(quick) << quick.error().message;
  EXPECT_EQ((*quick)["apps"].size(), 2u);
}

}  // namespace
}  // namespace tw
