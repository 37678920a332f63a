// Adding and listing store accounts, the app-folder pickers and export: every check before a
// dialog opens, and a refusal or a cancel that writes nothing.
#include "accounts/add.h"
#include "accounts/files.h"
#include "ordinary_user.h"
#include "store_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <thread>

namespace tw {
namespace {

using nlohmann::json;
using test::read_text;
using test::StoreState;
using test::write_text;

struct Picks {
  std::vector<std::optional<std::filesystem::path>> answers;
  std::vector<std::string> titles;
  PickFileFn fn() {
    return [this](const KeyFileDialog& d) -> std::expected<std::optional<std::filesystem::path>, std::string> {
      titles.push_back(d.title + "|" + d.filter_name + "|" + d.extensions.at(0));
      if (answers.empty()) return std::nullopt;
      auto next = answers.front();
      answers.erase(answers.begin());
      return next;
    };
  }
};

std::string message_of(const auto& outcome) { return outcome ? "(success) " + outcome->dump() : outcome.error(); }

TEST(AccountChecks, TypedFieldsAreRefusedBeforeAnyDialog) {
  StoreState s;
  Picks picks;
  const std::string issuer = "0A1B2C3D-0000-1111-2222-333344445555";
  const std::tuple<std::string, std::string, std::string, std::optional<std::string>, std::string> cases[] = {
      {"   ", "ABCDE12345", issuer, std::nullopt, "name: 1 to 60 characters"},
      {std::string(61, 'x'), "ABCDE12345", issuer, std::nullopt, "name: 1 to 60 characters"},
      {"a\tb", "ABCDE12345", issuer, std::nullopt, "name: 1 to 60 characters"},
      {"Studio", "ABCDE12345", issuer, "0000000000000000", "unknown studio"},
      {"Studio", "abcde12345", issuer, std::nullopt,
       "key id: 10 letters or digits, as shown in App Store Connect > Users and Access > Integrations"},
      {"Studio", "ABCDE1234", issuer, std::nullopt,
       "key id: 10 letters or digits, as shown in App Store Connect > Users and Access > Integrations"},
      {"Studio", "ABCDE12345", "{" + issuer + "}", std::nullopt, "issuer id: the UUID shown above the keys in App Store Connect"},
      {"Studio", "ABCDE12345", "0a1b2c3d000011112222333344445555", std::nullopt,
       "issuer id: the UUID shown above the keys in App Store Connect"},
  };
  for (const auto& [label, key_id, issuer_id, studio, message] : cases) {
    EXPECT_EQ(message_of(account_add_apple(*s.state, {label, key_id, issuer_id, studio}, picks.fn())), message) << label;
  }
  EXPECT_TRUE(picks.titles.empty());
  EXPECT_EQ(*check_issuer_id(" " + issuer + " "), "0a1b2c3d-0000-1111-2222-333344445555");
  EXPECT_EQ(*check_key_id("  ABCDE12345 "), "ABCDE12345");
  EXPECT_EQ(*check_account_label(std::string(60, 'x')), std::string(60, 'x'));
  EXPECT_FALSE(std::filesystem::exists(s.root / "creds"));
}

TEST(AccountAdd, AppleAndPlayShareAProfileAndAddingAgainRenames) {
  StoreState s;
  {
    auto held = s.state->workspace.lock();
    (*held)->studios.push_back(Studio{"00000000000000c1", "Studio", "teal", {}, "2024-01-01T00:00:00Z"});
  }
  const auto p8 = s.root / "key.p8";
  ASSERT_TRUE(write_text(p8, "\n\n" + test::kTestPem + "  \n"));
  Picks picks;
  picks.answers = {p8};
  auto apple = account_add_apple(*s.state, {" Studio A ", " ABCDE12345 ", "0A1B2C3D-0000-1111-2222-333344445555", "00000000000000c1"}, picks.fn());
  ASSERT_TRUE(apple) << apple.error();
  EXPECT_EQ(picks.titles, std::vector<std::string>{"App Store Connect API key (.p8)|API key|p8"});
  EXPECT_EQ((*apple)["id"], account_id_for(AccountKind::apple, "studio-a"));
  EXPECT_EQ((*apple)["label"], "Studio A");
  EXPECT_EQ((*apple)["profile"], "studio-a");
  EXPECT_EQ((*apple)["studio"], "00000000000000c1");
  EXPECT_EQ(read_text(s.root / "creds/studio-a/app-store-connect.p8"), test::kTestPem);

  // A Play key whose file has spaces and member order of its own is stored compact and sorted.
  const auto play_file = s.root / "key.json";
  ASSERT_TRUE(write_text(play_file, "{ \"type\": \"service_account\", \"private_key\": \"-----BEGIN PRIVATE KEY-----\\nAB\\n-----END PRIVATE KEY-----\\n\",\n \"client_email\": \"svc@x.iam\" }"));
  picks.answers = {play_file};
  auto play = account_add_play(*s.state, "Studio A", std::nullopt, picks.fn());
  ASSERT_TRUE(play) << play.error();
  EXPECT_EQ((*play)["profile"], "studio-a");
  EXPECT_NE((*play)["id"], (*apple)["id"]);
  EXPECT_EQ(read_text(s.root / "creds/studio-a/play-service-account.json"),
            R"({"client_email":"svc@x.iam","private_key":"-----BEGIN PRIVATE KEY-----\nAB\n-----END PRIVATE KEY-----\n","type":"service_account"})");

  // The same Apple key again, under another name and without a studio: one account, renamed.
  picks.answers = {p8};
  auto again = account_add_apple(*s.state, {"Renamed", "ABCDE12345", "0a1b2c3d-0000-1111-2222-333344445555", std::nullopt}, picks.fn());
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ((*again)["id"], (*apple)["id"]);
  EXPECT_EQ((*again)["label"], "Renamed");
  EXPECT_EQ((*again)["studio"], "00000000000000c1");

  auto list = accounts_list(*s.state);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].dump(), again->dump());
  EXPECT_EQ(json::parse(read_text(s.root / "data/state.json"))["accounts"].size(), 2u);

  // Play developer ids come from the profile when listing.
  std::string profile = read_text(s.root / "creds/studio-a.json");
  profile.insert(2, "  \"PLAY_DEVELOPER_ID\": \" 123 \",\n");
  ASSERT_TRUE(write_text(s.root / "creds/studio-a.json", profile));
  list = accounts_list(*s.state);
  EXPECT_EQ((*list)[1]["developerId"], "123");
  EXPECT_FALSE((*list)[0].contains("developerId"));
}

TEST(AccountAdd, PickedFilesAreCheckedAndCancelWritesNothing) {
  StoreState s;
  Picks picks;
  const auto file = [&](const std::string& name, const std::string& text) {
    EXPECT_TRUE(write_text(s.root / name, text));
    return s.root / name;
  };
  std::string exact(kMaxKeyFileBytes, 'x');
  exact.replace(0, test::kTestPem.size(), test::kTestPem);
  const auto ok_size = file("exact.p8", exact);
  const auto too_big = file("big.p8", exact + "x");
  const auto begin_only = file("half.p8", "-----BEGIN PRIVATE KEY-----\nAB\n");
  const auto not_utf8 = file("bin.p8", "\xff\xfe");
  // A picked FIFO is refused without waiting for a writer that never comes.
  const auto fifo = s.root / "pipe.p8";
  EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string issuer = "0a1b2c3d-0000-1111-2222-333344445555";
  const std::pair<std::optional<std::filesystem::path>, std::string> apple_cases[] = {
      {std::nullopt, "(success) null"},
      {too_big, "file too large for a key"},
      {begin_only, "not an App Store Connect .p8 key (BEGIN PRIVATE KEY missing)"},
      {not_utf8, "stream did not contain valid UTF-8"},
      {s.root / "missing.p8", "No such file or directory"},
      {fifo, "not a regular file"},
  };
  for (const auto& [answer, message] : apple_cases) {
    picks.answers = {answer};
    EXPECT_EQ(message_of(account_add_apple(*s.state, {"A", "ABCDE12345", issuer, std::nullopt}, picks.fn())), message);
  }
  const std::pair<std::string, std::string> play_cases[] = {
      {"not json", "not a JSON file"},
      {"[1]", "not a Google service account key (client_email / private_key missing)"},
      {R"({"client_email":"","private_key":"PRIVATE KEY"})", "not a Google service account key (client_email / private_key missing)"},
      {R"({"client_email":"a","private_key":5})", "not a Google service account key (client_email / private_key missing)"},
  };
  for (const auto& [text, message] : play_cases) {
    picks.answers = {file("p.json", text)};
    auto out = account_add_play(*s.state, "P", std::nullopt, picks.fn());
    EXPECT_EQ(message_of(out), message);
  }
  EXPECT_FALSE(std::filesystem::exists(s.root / "creds"));
  EXPECT_TRUE(s.state->workspace.lock().value()->accounts.empty());
  // A key of exactly the limit is taken as it is stored (trimmed, one line feed at the end); one
  // whose stored form would be a byte larger is refused before anything is written, since it
  // could not be read back.
  exact.replace(exact.size() - 30, 25, "-----END PRIVATE KEY-----");
  ASSERT_TRUE(write_text(ok_size, exact));
  picks.answers = {ok_size};
  EXPECT_EQ(message_of(account_add_apple(*s.state, {"A", "ABCDE12345", issuer, std::nullopt}, picks.fn())),
            "file too large for a key");
  EXPECT_FALSE(std::filesystem::exists(s.root / "creds"));
  exact.back() = '\n';
  ASSERT_TRUE(write_text(ok_size, exact));
  picks.answers = {ok_size};
  EXPECT_TRUE(account_add_apple(*s.state, {"A", "ABCDE12345", issuer, std::nullopt}, picks.fn()));
}

TEST(AccountAdd, PickedKeyFileTheUserCannotReadFailsWithTheSystemText) {
  TW_SKIP_AS_ROOT();
  StoreState s;
  Picks picks;
  const auto p8 = s.root / "locked.p8";
  const auto play = s.root / "locked.json";
  ASSERT_TRUE(write_text(p8, test::kTestPem));
  ASSERT_TRUE(write_text(play, R"({"client_email":"a@b","private_key":"PRIVATE KEY"})"));
  ASSERT_EQ(::chmod(p8.c_str(), 0), 0);
  ASSERT_EQ(::chmod(play.c_str(), 0), 0);
  picks.answers = {p8};
  EXPECT_EQ(message_of(account_add_apple(*s.state, {"A", "ABCDE12345", "0a1b2c3d-0000-1111-2222-333344445555", std::nullopt},
                                         picks.fn())),
            "Permission denied");
  picks.answers = {play};
  EXPECT_EQ(message_of(account_add_play(*s.state, "P", std::nullopt, picks.fn())), "Permission denied");
  EXPECT_FALSE(std::filesystem::exists(s.root / "creds"));
  EXPECT_TRUE(s.state->workspace.lock().value()->accounts.empty());
}

// An add whose account cannot be saved leaves no profile behind: the command-line tool reads
// the same folder, and the next list would bring the account back from it.
TEST(AccountAdd, AFailedSaveLeavesTheCredentialsFolderAsItWas) {
  const std::string issuer = "0a1b2c3d-0000-1111-2222-333344445555";
  const Secret apple = Secret::apple("ABCDE12345", issuer, test::kTestPem);
  struct Case {
    const char* name;
    bool apple_first;  // an Apple account "Studio" is saved before the failing add
    Secret secret;
  };
  const Case cases[] = {
      {"first key: no credentials folder yet", false, Secret::play(test::test_play_key("a@x.iam"))},
      {"Play key into the profile of an Apple key", true, Secret::play(test::test_play_key("a@x.iam"))},
      {"the same Apple key again: profile and key file rewritten", true,
       Secret::apple("ABCDE12345", issuer, test::kTestPem + "\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreState s;
    if (c.apple_first) {
      ASSERT_TRUE(add_account(*s.state, "Studio", std::nullopt, apple));
    }
    const auto creds = s.root / "creds";
    const bool had_creds = std::filesystem::exists(creds);
    const auto files_before = test::files_below(creds);
    const auto accounts_before = s.state->workspace.lock().value()->accounts;
    std::filesystem::create_directories(s.root / "data/state.json.tmp");  // makes every save fail

    EXPECT_EQ(message_of(add_account(*s.state, "Studio", std::nullopt, c.secret)), std::strerror(EISDIR));
    EXPECT_EQ(std::filesystem::exists(creds), had_creds);
    EXPECT_EQ(test::files_below(creds), files_before);
    EXPECT_EQ(s.state->workspace.lock().value()->accounts, accounts_before);
    ASSERT_TRUE(accounts_list(*s.state));
    EXPECT_EQ(s.state->workspace.lock().value()->accounts, accounts_before);

    // Once saves work again the same add goes through and leaves no second names behind.
    std::filesystem::remove(s.root / "data/state.json.tmp");
    ASSERT_TRUE(add_account(*s.state, "Studio", std::nullopt, c.secret));
    for (const auto& [path, entry] : test::files_below(creds)) EXPECT_FALSE(path.ends_with(".before-add")) << path;
  }
}

TEST(AccountAdd, ConcurrentAddsNeverShareAProfile) {
  StoreState s;
  std::vector<std::thread> threads;
  std::vector<std::string> profiles(6);
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&, i] {
      const Secret secret = Secret::apple("KEY000000" + std::to_string(i), "i", test::kTestPem);
      auto view = add_account(*s.state, "Same Name", std::nullopt, secret);
      if (view) profiles[i] = (*view)["profile"];
    });
  }
  for (auto& t : threads) t.join();
  std::sort(profiles.begin(), profiles.end());
  EXPECT_EQ(std::unique(profiles.begin(), profiles.end()), profiles.end());
  EXPECT_EQ(s.state->workspace.lock().value()->accounts.size(), 6u);
}

TEST(Pickers, StartInTheAppFolderAndCheckTheExtension) {
  StoreState s;
  const std::string folder = s.add_folder("00000000000000f1", "G", "a.b", "1", std::nullopt, std::nullopt);
  std::optional<std::filesystem::path> answer;
  std::filesystem::path started;
  PickInFolderFn pick = [&](const FolderPicker&, const std::filesystem::path& start) -> std::expected<std::optional<std::filesystem::path>, std::string> {
    started = start;
    return answer;
  };
  const std::tuple<const FolderPicker*, std::optional<std::string>, std::string> cases[] = {
      {&image_picker(), "/x/a.jpeg", "(success) \"/x/a.jpeg\""},
      {&image_picker(), "/x/a.PNG", "(success) \"/x/a.PNG\""},
      {&image_picker(), "/x/a.webp", "pick a .png or .jpg file"},
      {&image_picker(), "/x/a", "pick a .png or .jpg file"},
      {&price_sheet_picker(), "/x/p.CSV", "(success) \"/x/p.CSV\""},
      {&price_sheet_picker(), "/x/p.csv.txt", "a price sheet is a .csv file"},
      {&price_sheet_picker(), std::nullopt, "(success) null"},
  };
  for (const auto& [picker, chosen, message] : cases) {
    answer = chosen ? std::optional<std::filesystem::path>(*chosen) : std::nullopt;
    EXPECT_EQ(message_of(pick_app_folder_file(s.state->workspace, "00000000000000f1", *picker, pick)), message);
    EXPECT_EQ(started, folder);
  }
  started.clear();
  EXPECT_EQ(message_of(pick_app_folder_file(s.state->workspace, "store:ios:x", image_picker(), pick)), "unknown project");
  EXPECT_TRUE(started.empty());
}

TEST(Export, NamesSizesPersonalDataAndTheSavedPath) {
  const std::tuple<std::string, std::string, std::string> names[] = {
      {"reviews.csv", "csv", "reviews"},    {"reviews.CSV", "csv", "reviews.CSV"}, {"a/b:c*d", "md", "a-b-c-d"},
      {" ..hidden. ", "txt", "hidden"},     {"Yorumlar ğüş 日本", "json", "Yorumlar ğüş 日本"},
  };
  for (const auto& [name, kind, base] : names) EXPECT_EQ(*export_base_name(name, kind), base) << name;
  for (const auto& [name, kind] : std::vector<std::pair<std::string, std::string>>{{" . . ", "csv"}, {"x", "CSV"}, {"x", "xlsx"}, {"", "txt"}})
    EXPECT_EQ(export_base_name(name, kind).error(), "export: unknown kind or empty name");
  EXPECT_EQ(export_base_name(std::string(130, 'y'), "csv")->size(), 120u);

  test::ScratchFolder home("tw-export");
  int confirms = 0, saves = 0;
  bool confirm_answer = false;
  std::optional<std::filesystem::path> save_answer;
  std::string suggested;
  ExportDialogs dialogs;
  dialogs.confirm = [&](const std::string& m, const std::string& t, const std::string& o) -> std::expected<bool, std::string> {
    ++confirms;
    EXPECT_EQ(t, "Personal data");
    EXPECT_EQ(o, "Save on this computer");
    return confirm_answer;
  };
  dialogs.save = [&](const std::string& name, const std::string& kind) -> std::expected<std::optional<std::filesystem::path>, std::string> {
    ++saves;
    suggested = name;
    return save_answer;
  };
  EXPECT_EQ(message_of(export_save({"big", "csv", std::string(kMaxExportBytes + 1, 'x'), false}, dialogs, home.path())), "export: too big");
  EXPECT_EQ(message_of(export_save({"r", "csv", "a", true}, dialogs, home.path())), "(success) null");
  EXPECT_EQ(saves, 0);
  confirm_answer = true;
  save_answer = home / "Downloads/r.csv";
  std::filesystem::create_directories(home / "Downloads");
  EXPECT_EQ(message_of(export_save({"r.csv", "csv", std::string(kMaxExportBytes, 'x'), true}, dialogs, home.path())), "(success) \"~/Downloads/r.csv\"");
  EXPECT_EQ(suggested, "r.csv");
  EXPECT_EQ(std::filesystem::file_size(home / "Downloads/r.csv"), kMaxExportBytes);
  save_answer = home / "no/such/r.csv";
  EXPECT_EQ(message_of(export_save({"r", "csv", "a", false}, dialogs, home.path())), "export: No such file or directory");
}

}  // namespace
}  // namespace tw
