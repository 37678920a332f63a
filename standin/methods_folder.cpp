// Reads and edits of an app folder that the desktop program's editors and panels use: the
// folder scan, the editable project data with its git state, the icon, console form plans,
// checks and fills, and saving edits.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "app_target.h"
#include "envelope.h"
#include "handlers.h"
#include "session.h"
#include "timefmt.h"
#include "writes.h"

// Declared so the spawned git inherits this process's environment, including PATH, which
// posix_spawnp searches.
extern char** environ;

namespace standin::handlers {

namespace {

namespace fs = std::filesystem;

// Gives nothing only when the file cannot be opened; an empty file gives an empty string. Binary
// mode keeps the bytes unchanged.
std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whole file or nothing: a temporary file beside it, then a rename.
std::optional<std::string> write_whole(const fs::path& path, const std::string& text) {
  // Parent folders are created first and their error is ignored. A real failure still surfaces
  // below, when the write or the rename fails.
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  // The temporary file sits in the same folder, so the rename stays on one file system and
  // replaces the target in one step: readers see either the old text or the new. The process id
  // keeps two processes from sharing a temporary name.
  const fs::path temp = path.parent_path() / (".tmp-" + std::to_string(::getpid()) + "-" + path.filename().string());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    // The stream is flushed and closed at the end of this block, before the rename, so the renamed
    // file already holds every byte.
    if (!out.flush()) return "cannot write " + temp.string();
  }
  fs::rename(temp, path, ec);
  if (ec) {
    // After a failed rename the temporary file is removed, so no .tmp- file is left beside the
    // target.
    fs::remove(temp, ec);
    return "cannot write " + path.string() + ": " + ec.message();
  }
  return std::nullopt;
}

// An opened app folder. The config is filled only for a JSON config; it stays an empty object
// otherwise.
struct Folder {
  AppTarget target;
  fs::path root;
  json config = json::object();  // the JSON config; empty for a .ts or .js config
};

// Failures come back as text for envelope_failed. A missing folder is reported before a missing
// config. A JSON config that cannot be read, does not parse or is not an object leaves the config
// empty instead of failing.
std::expected<Folder, std::string> open_folder(const Call& call) {
  const auto project = call.params.find("project");
  if (project == call.params.end() || !project->is_string()) return std::unexpected(call.method + " needs an app folder");
  Folder f;
  f.target = folder_target(project->get<std::string>(), call.session.world);
  f.root = fs::path(project->get<std::string>());
  if (f.target.folder_missing) return std::unexpected("no folder at " + f.target.project);
  if (f.target.config_file.empty()) return std::unexpected("no tidewarden.config.ts, .js or .json in this folder");
  if (f.target.config_file == "tidewarden.config.json") {
    const json parsed = json::parse(read_text(f.root / f.target.config_file).value_or("{}"), nullptr, false);
    if (parsed.is_object()) f.config = parsed;
  }
  return f;
}

// Runs git with fixed arguments and the folder as its working folder; never through a shell.
std::optional<std::string> git_output(const fs::path& folder, const std::vector<std::string>& args) {
  // In the child, stdout becomes the pipe's write end, stderr goes to /dev/null, and the read end
  // is closed.
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::vector<std::string> full = {"git", "-C", folder.string()};
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : full) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), environ);
  // The parent closes its own write end right after the spawn, whether or not the spawn worked.
  // While that end stays open, the read loop below would never reach end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    return std::nullopt;
  }
  std::string out;
  char buffer[4096];
  // Reads until end of file or a read error and keeps everything that arrived.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A non-zero exit, or an end by signal, discards the output. Callers therefore see git failing
  // and git being absent the same way: as no output.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// A folder outside a work tree, or one where git cannot run, reports repo false. If only the
// status call fails, the answer is a repo with no dirty files.
json git_state(const fs::path& folder) {
  const auto inside = git_output(folder, {"rev-parse", "--is-inside-work-tree"});
  if (!inside || inside->rfind("true", 0) != 0) return {{"repo", false}, {"dirty", json::array()}};
  json dirty = json::array();
  if (const auto status = git_output(folder, {"status", "--porcelain", "--untracked-files=all"})) {
    std::istringstream lines(*status);
    for (std::string line; std::getline(lines, line);) {
      // Porcelain lines are two status characters and a space, then the path. So " M
      // store/play/en-US.json" keeps "store/play/en-US.json".
      if (line.size() > 3) dirty.push_back(line.substr(3));
    }
  }
  return {{"repo", true}, {"dirty", dirty}};
}

// An editor language with its App Store and Google Play locale codes and whether it is written
// right to left.
struct Lang {
  const char* id;
  const char* apple;
  const char* play;
  bool rtl;
};

// Apple and Play codes differ for some languages, so each store's file is looked up under its own
// code. Turkish reads store/apple/tr.json and store/play/tr-TR.json.
constexpr Lang languages[] = {{"en", "en-US", "en-US", false}, {"de", "de-DE", "de-DE", false},
                              {"tr", "tr", "tr-TR", false},   {"ja", "ja", "ja-JP", false},
                              {"ar", "ar-SA", "ar", true}};

// Maximum characters per listing field. They are sent to the editors and enforced by listing edits
// in project_edit.
const json play_limits = {{"title", 30}, {"short", 80}, {"full", 4000}, {"whatsNew", 500}};
const json apple_limits = {{"name", 30},        {"subtitle", 30},     {"promotionalText", 170},
                           {"keywords", 100},   {"description", 4000}, {"whatsNew", 4000}};

fs::path listing_file(const std::string& store, const std::string& lang) {
  return fs::path("store") / store / (lang + ".json");
}

// A listing of the folder: its file, else the config's shared listing, else the demo world's.
json listing_of(const Folder& f, const DemoWorld& world, const std::string& store, const std::string& lang, bool& exists) {
  // The flag is reset first and set only when some source gives the listing, so a flag reused from
  // a previous call cannot leak through.
  exists = false;
  // A file that reads but is not a JSON object falls through to the next source instead of failing
  // the read.
  if (const auto text = read_text(f.root / listing_file(store, lang))) {
    const json parsed = json::parse(*text, nullptr, false);
    if (parsed.is_object()) {
      exists = true;
      return parsed;
    }
  }
  json values = json::object();
  const json shared = f.config.value("listings", json::object()).value(lang, json());
  if (shared.is_object()) {
    exists = true;
    // The shared listing's title, subtitle and description are mapped onto each store's field
    // names. Fields without a shared counterpart come back empty.
    if (store == "play") {
      values = {{"title", shared.value("title", "")}, {"short", shared.value("subtitle", "")}, {"full", shared.value("description", "")}, {"whatsNew", ""}};
    } else {
      values = {{"name", shared.value("title", "")}, {"subtitle", shared.value("subtitle", "")}, {"promotionalText", ""},
                {"keywords", ""}, {"description", shared.value("description", "")}, {"whatsNew", ""}};
    }
    return values;
  }
  // The demo world is consulted only for folders matched to a demo game, and it is read from a
  // snapshot of that game.
  if (f.target.game) {
    const Game g = world.snapshot(*f.target.game);
    const Listing& listing = store == "play" ? g.play_listing : g.apple_listing;
    const auto it = listing.find(lang);
    if (it != listing.end()) {
      exists = true;
      // The demo world keeps Google Play's own field names; the editors use short and full.
      for (const auto& [field, text] : it->second) {
        values[field == "shortDescription" ? "short" : field == "fullDescription" ? "full" : field] = text;
      }
    }
  }
  // With no source found, the result is an empty object and exists stays false.
  return values;
}

json editable(const Folder& f, const DemoWorld& world) {
  json langs = json::array(), play = json::array(), apple = json::array();
  for (const auto& l : languages) {
    langs.push_back({{"id", l.id}, {"apple", l.apple}, {"play", {l.play}}, {"rtl", l.rtl}});
    bool exists = false;
    json values = listing_of(f, world, "play", l.play, exists);
    // Each language gives one entry per store, each read under that store's own code, and an
    // untranslated entry still carries the empty values.
    play.push_back({{"language", l.id}, {"lang", l.play}, {"exists", exists}, {"codes", {l.play}}, {"values", values}});
    // A language the folder has no text for is one nobody translated yet.
    if (!exists) play.back()["status"] = "untranslated";
    values = listing_of(f, world, "apple", l.apple, exists);
    apple.push_back({{"language", l.id}, {"lang", l.apple}, {"exists", exists}, {"codes", {l.apple}}, {"values", values}});
    if (!exists) apple.back()["status"] = "untranslated";
  }
  return {{"languages", langs},
          {"play", play},
          {"apple", apple},
          {"limits", {{"play", play_limits}, {"apple", apple_limits}}},
          {"appName", f.target.name},
          {"appleName", f.target.name},
          {"allowPlatformMentions", false},
          {"files", {{"play", "store/play"}, {"apple", "store/apple"}, {"config", f.target.config_file},
                     {"contact", ".tidewarden/contact.json"}, {"shotsCopy", "store/shots"}}},
          {"config", f.config},
          {"git", git_state(f.root)}};
}

// The command text reported in every envelope of the plain folder reads.
std::string command_for(const Call& call) { return "tidewarden " + call.method; }

// A folder that cannot be opened becomes a failed envelope, not a protocol error. Cancellation is
// checked once, after opening and before the read; the read itself runs uninterrupted.
Outcome folder_read(Call& call, const std::function<json(const Folder&, Log&)>& read) {
  Log log;
  auto folder = open_folder(call);
  if (!folder) return envelope_failed(folder.error(), command_for(call), log);
  call.line("reading " + folder->target.name);
  if (call.cancelled()) return cancelled_error();
  return envelope_ok(read(*folder, log), command_for(call), log);
}

// Console forms: what a plan for each says, and which answers the config gives.
struct FormSpec {
  const char* form;
  const char* store;
  const char* title;
  const char* url;
  // Instructions shown to the owner in order; console_plan numbers them from 1.
  std::vector<std::string> steps;
  // The button that completes the form. Plans list it as the one button never to press.
  const char* final_button;
};

const FormSpec forms[] = {
    {"apple-app-record", "apple", "App Store app record", "https://appstoreconnect.apple.com/apps",
     {"Open Apps and press the plus button", "Choose New App", "Fill platform, name, language, bundle id and SKU"}, "Create"},
    {"apple-age-rating", "apple", "App Store age rating", "https://appstoreconnect.apple.com/apps",
     {"Open the app's App Information", "Open Age Rating and answer each question"}, "Done"},
    {"apple-app-privacy", "apple", "App Privacy", "https://appstoreconnect.apple.com/apps",
     {"Open App Privacy", "Answer every data type with its purposes", "Review the summary"}, "Publish"},
    {"play-app-record", "play", "Play app (Create app)", "https://play.google.com/console/developers",
     {"Press Create app", "Fill name, language, app or game, free or paid", "Tick the declarations"}, "Create app"},
    {"play-store-settings", "play", "Play store settings (App category)", "https://play.google.com/console/developers",
     {"Open Store settings", "Edit App or game and Category"}, "Save"},
    {"play-app-content", "play", "Play App content", "https://play.google.com/console/developers",
     {"Open Policy > App content", "Work through every card in order"}, "Save"},
    {"play-content-rating", "play", "Play content rating", "https://play.google.com/console/developers",
     {"Open App content > Content rating", "Start the IARC questionnaire", "Answer each category"}, "Submit"},
    {"play-target-audience", "play", "Play target audience and content", "https://play.google.com/console/developers",
     {"Open App content > Target audience", "Pick the age groups"}, "Save"},
};

// Exact ids are tried first. Any other id starting with "play-" gets one shared generic card, so
// unlisted Play cards still plan; any other unknown id gives null. The function-local static keeps
// the returned pointer valid after the call.
const FormSpec* find_form(const std::string& form) {
  for (const auto& f : forms) {
    if (form == f.form) return &f;
  }
  if (form.rfind("play-", 0) == 0) {
    static const FormSpec card = {"play-card", "play", "Play App content card", "https://play.google.com/console/developers",
                                  {"Open Policy > App content", "Open the card", "Answer from the config"}, "Save"};
    return &card;
  }
  return nullptr;
}

// Always four answers, in this order: name, bundle id or package name, language, contact. Name and
// language are always certain. The id is certain only when it is non-empty. The contact is always
// empty and left to the owner.
json form_answers(const Folder& f, const FormSpec& spec) {
  json answers = json::array();
  auto add = [&](const std::string& id, const std::string& label, const std::string& text, bool certain) {
    answers.push_back({{"id", id},       {"label", label},   {"question", label},
                       {"note", certain ? "" : "Not in the config"},
                       {"text", text},   {"value", text},    {"certain", certain},
                       {"source", certain ? f.target.config_file : ""},
                       {"status", certain ? "certain" : "ask-owner"}});
  };
  add("name", "App name", f.target.name, true);
  if (std::string(spec.store) == "apple") {
    add("bundleId", "Bundle id", f.target.bundle_id, !f.target.bundle_id.empty());
  } else {
    add("packageName", "Package name", f.target.package, !f.target.package.empty());
  }
  add("language", "Default language", "en-US", true);
  add("contact", "Contact e-mail", "", false);
  return answers;
}

// One step of a config path: a member, or an item of a list, by the value of one of its
// members or by its place ("products[id=coins.100].usd": the list products, its item with id
// coins.100, then usd; "frames[0].src": the first item of frames, then src).
struct PathStep {
  // The member name before any bracket.
  std::string key;
  // For a bracket like [id=coins.100], the member compared in each item and the text it must
  // match.
  std::string field;
  std::string value;
  // For a bracket like [0], the item's place in the list.
  std::optional<std::size_t> index;
  // True for either kind of bracket.
  bool select = false;
};

// "frames[0].src" gives two steps: frames with place 0, then src. The parse fails on an empty name
// (a leading, trailing or doubled dot), an unclosed bracket, an empty member before "=", a place
// that is empty, not all digits or longer than six digits, or a character other than "." after a
// bracket, as in "a[0]b".
std::optional<std::vector<PathStep>> path_steps(const std::string& path) {
  std::vector<PathStep> steps;
  std::size_t at = 0;
  while (at <= path.size()) {
    PathStep step;
    const std::size_t end = path.find_first_of(".[", at);
    step.key = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (step.key.empty()) return std::nullopt;
    at = end == std::string::npos ? path.size() : end;
    if (at < path.size() && path[at] == '[') {
      // The bracket ends at the first "]", so a matched value may contain dots ("coins.100") but
      // not "]".
      const std::size_t close = path.find(']', at);
      if (close == std::string::npos) return std::nullopt;
      const std::string inside = path.substr(at + 1, close - at - 1);
      const std::size_t eq = inside.find('=');
      step.select = true;
      if (eq != std::string::npos) {
        step.field = inside.substr(0, eq);
        step.value = inside.substr(eq + 1);
        if (step.field.empty()) return std::nullopt;
      } else {
        // Six digits at most keeps stoul in range; the largest place is 999999.
        if (inside.empty() || inside.size() > 6 ||
            !std::all_of(inside.begin(), inside.end(), [](char c) { return c >= '0' && c <= '9'; }))
          return std::nullopt;
        step.index = std::stoul(inside);
      }
      at = close + 1;
    }
    steps.push_back(std::move(step));
    if (at == path.size()) return steps;
    if (path[at] != '.') return std::nullopt;
    ++at;
  }
  return std::nullopt;
}

// Strings are compared as text, any other value by its JSON text. So [n=5] matches the number 5,
// and [on=true] matches the boolean true.
bool item_matches(const json& item, const PathStep& step) {
  if (!item.is_object() || !item.contains(step.field)) return false;
  const json& v = item[step.field];
  return v.is_string() ? v.get<std::string>() == step.value : v.dump() == step.value;
}

// The item a list step names in `list` (an array), or its end.
template <typename List>
auto find_item(List& list, const PathStep& step) {
  // A place past the end gives the end iterator, the same as an item that was not found.
  if (step.index) return *step.index < list.size() ? list.begin() + static_cast<std::ptrdiff_t>(*step.index) : list.end();
  return std::find_if(list.begin(), list.end(), [&](const json& x) { return item_matches(x, step); });
}

// A missing item may be added at the end of its list: for a place, only the next one.
bool can_append(const json& list, const PathStep& step) { return !step.index || *step.index == list.size(); }

// Sets or (value null) removes the member a config path names.
void set_path(json& config, const std::string& path, const json* value) {
  // An invalid path changes nothing and reports nothing, so project_edit validates paths before
  // calling this.
  const auto steps = path_steps(path);
  if (!steps) return;
  json* node = &config;
  for (std::size_t i = 0; i < steps->size(); ++i) {
    const PathStep& step = (*steps)[i];
    const bool last = i + 1 == steps->size();
    // A non-object anywhere along the way stops the walk without any change.
    if (!node->is_object()) return;
    if (last && !step.select) {
      if (value)
        (*node)[step.key] = *value;
      else
        node->erase(step.key);
      return;
    }
    // operator[] adds a null member when it is missing; the checks below then decide whether it
    // stays.
    json& member = (*node)[step.key];
    if (!step.select) {
      // When setting, a missing or non-object member, scalars included, is replaced by an empty
      // object. A removal stops here, since there is nothing to remove.
      if (!member.is_object()) {
        if (!value) return;
        member = json::object();
      }
      node = &member;
      continue;
    }
    if (!member.is_array()) {
      if (!value) return;
      member = json::array();
    }
    auto item = find_item(member, step);
    if (last) {
      // Replace the matched item, else append if allowed, else remove it when removing.
      // "frames[2]" appends to a list of two items but changes nothing in a list of one.
      if (value && item != member.end()) *item = *value;
      else if (value && can_append(member, step)) member.push_back(*value);
      else if (!value && item != member.end()) member.erase(item);
      return;
    }
    if (item == member.end()) {
      if (!value || !can_append(member, step)) return;
      // A new item chosen by member starts with that member set. So "products[id=coins.100].usd"
      // on an empty list creates {"id":"coins.100","usd":value}; an item chosen by place starts as
      // an empty object.
      member.push_back(step.index ? json::object() : json{{step.field, step.value}});
      item = std::prev(member.end());
    }
    node = &*item;
  }
}

// Returns a copy, or null when the path is invalid or any step is missing. A stored null and a
// missing member therefore look the same.
json get_path(const json& config, const std::string& path) {
  const auto steps = path_steps(path);
  if (!steps) return nullptr;
  const json* node = &config;
  for (const PathStep& step : *steps) {
    if (!node->is_object() || !node->contains(step.key)) return nullptr;
    node = &(*node)[step.key];
    if (step.select) {
      if (!node->is_array()) return nullptr;
      const auto item = find_item(*node, step);
      if (item == node->end()) return nullptr;
      node = &*item;
    }
  }
  return *node;
}

// Allows 1 to 64 ASCII letters, digits, "-" and "_". No slashes or dots can appear, so a file name
// built from these parts stays inside its store folder.
bool safe_part(const std::string& part) {
  if (part.empty() || part.size() > 64) return false;
  return std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

// Not a positional diff. A line counts as removed only if it appears nowhere in the new text, and
// as added only if it appears nowhere in the old, so moved or repeated lines do not show. "a\nb"
// becoming "b\nc" gives "-a", "+c".
std::vector<std::string> diff_lines(const std::string& before, const std::string& after) {
  std::vector<std::string> out;
  std::istringstream a(before), b(after);
  std::vector<std::string> la, lb;
  for (std::string l; std::getline(a, l);) la.push_back(l);
  for (std::string l; std::getline(b, l);) lb.push_back(l);
  for (const auto& l : la) {
    if (std::find(lb.begin(), lb.end(), l) == lb.end()) out.push_back("-" + l);
  }
  for (const auto& l : lb) {
    if (std::find(la.begin(), la.end(), l) == la.end()) out.push_back("+" + l);
  }
  return out;
}

}  // namespace

Outcome project_editable(Call& call) {
  return folder_read(call, [&](const Folder& f, Log&) { return editable(f, call.session.world); });
}

Outcome project_icon(Call& call) {
  return folder_read(call, [&](const Folder& f, Log&) {
    // The colour comes from the name's length modulo 6; a seven-letter name takes the second
    // colour.
    const char* colours[] = {"#2563eb", "#7c3aed", "#e11d48", "#d97706", "#059669", "#0d9488"};
    // Only the first byte is used. A byte that is not an ASCII letter or digit, such as the first
    // byte of a multibyte character, shows as "?".
    const std::string initial = f.target.name.empty() ? "?" : f.target.name.substr(0, 1);
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'><rect width='64' height='64' rx='14' fill='" +
                            std::string(colours[f.target.name.size() % 6]) +
                            "'/><text x='32' y='42' font-size='30' text-anchor='middle' fill='white' font-family='sans-serif'>" +
                            (std::isalnum(static_cast<unsigned char>(initial[0])) ? initial : std::string("?")) + "</text></svg>";
    std::string encoded;
    // Every byte except the URL-unreserved ones is percent-encoded, so the SVG fits in a data URL;
    // a space becomes %20.
    for (unsigned char c : svg) {
      if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') encoded += static_cast<char>(c);
      else {
        char hex[4];
        // Four bytes hold "%XX" and the terminating null.
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        encoded += hex;
      }
    }
    return json{{"dataUrl", "data:image/svg+xml," + encoded}};
  });
}

Outcome console_plan(Call& call) {
  Log log;
  auto folder = open_folder(call);
  // The form is read before the folder is checked, so even a failed envelope names the full
  // command with its form.
  const std::string form = call.args().value("form", json()).is_string() ? call.args()["form"].get<std::string>() : "";
  const std::string command = "tidewarden console plan " + form;
  if (!folder) return envelope_failed(folder.error(), command, log);
  const FormSpec* spec = find_form(form);
  if (!spec) return envelope_failed("unknown console form: " + form, command, log);
  json steps = json::array();
  int n = 0;
  // Each step gets an empty click list; the plan carries only text.
  for (const auto& s : spec->steps) steps.push_back({{"n", ++n}, {"text", s}, {"click", json::array()}});
  log.add("plan", std::to_string(n) + " steps for " + form);
  return envelope_ok({{"form", form},
                      {"title", spec->title},
                      {"store", spec->store},
                      {"start", {{"url", spec->url}, {"reach", json::array()}}},
                      {"steps", steps},
                      {"answers", form_answers(*folder, *spec)},
                      {"buttons", {{"final", spec->final_button}, {"neverPress", {spec->final_button}}}}},
                     command, log);
}

Outcome console_verify(Call& call) {
  Log log;
  auto folder = open_folder(call);
  const std::string form = call.args().value("form", json()).is_string() ? call.args()["form"].get<std::string>() : "";
  const std::string command = "tidewarden console verify " + form;
  if (!folder) return envelope_failed(folder.error(), command, log);
  const FormSpec* spec = find_form(form);
  if (!spec) return envelope_failed("unknown console form: " + form, command, log);
  // The two Apple forms are treated as checked through the API and need no pasted text. Every
  // other form needs the page text.
  const bool by_api = form == "apple-app-record" || form == "apple-age-rating";
  const std::string text = call.args().value("text", json()).is_string() ? call.args()["text"].get<std::string>() : "";
  if (!by_api && text.empty()) return envelope_failed("paste the page text of the finished form", command, log);
  json rows = json::array();
  int matched = 0, mismatches = 0;
  for (const auto& a : form_answers(*folder, *spec)) {
    const std::string expected = a.value("text", std::string());
    std::string status;
    // Answers that are not certain are never matched. Otherwise a match means the expected text
    // appears anywhere in the pasted page, and an empty expected text always matches.
    if (a.value("certain", false) == false) status = "ask-owner";
    else if (by_api) status = "match";
    else status = text.find(expected) != std::string::npos ? "match" : "not-found";
    if (status == "match") ++matched;
    if (status == "mismatch") ++mismatches;
    rows.push_back({{"item", a.value("label", std::string())}, {"expected", expected},
                    {"seen", status == "match" ? expected : ""}, {"status", status}});
  }
  return envelope_ok({{"ok", mismatches == 0}, {"matched", matched}, {"mismatches", mismatches}, {"rows", rows}}, command, log);
}

Outcome console_fill(Call& call) {
  const std::string form = call.args().value("form", json()).is_string() ? call.args()["form"].get<std::string>() : "";
  // confirmed_write decides whether the lambda applies the change. The dry run lists the answers;
  // applying only reports progress lines and counts and touches no file.
  return confirmed_write(call, [&](bool apply, Log& log) -> json {
    const std::string command = "tidewarden console fill " + form;
    auto folder = open_folder(call);
    if (!folder) return envelope_failed(folder.error(), command, log);
    const FormSpec* spec = find_form(form);
    if (!spec) return envelope_failed("unknown console form: " + form, command, log);
    const json answers = form_answers(*folder, *spec);
    int uncertain = 0;
    for (const auto& a : answers) uncertain += a.value("certain", false) ? 0 : 1;
    if (!apply) {
      log.add("fill", "dry run: would open " + std::string(spec->url) + " and fill " + std::to_string(answers.size()) + " fields");
      return envelope_ok({{"title", spec->title}, {"store", spec->store}, {"answers", answers}, {"uncertain", uncertain},
                          {"guidance", {"Sign in with the account that owns the app.", "Press the final button yourself."}}},
                         command, log);
    }
    call.line("opening the browser on " + std::string(spec->url));
    // Filled counts the certain answers and highlighted counts the rest. Four answers with an
    // uncertain contact give 3 filled and 1 highlighted.
    call.line("filled " + std::to_string(answers.size() - uncertain) + " fields, marked " + std::to_string(uncertain));
    log.add("fill", "browser closed");
    return envelope_ok({{"filled", static_cast<int>(answers.size()) - uncertain}, {"highlighted", uncertain}, {"fallback", false}},
                       command, log);
  });
}

Outcome project_edit(Call& call) {
  return confirmed_write(call, [&](bool apply, Log& log) -> json {
    const std::string command = "tidewarden edit";
    auto folder = open_folder(call);
    if (!folder) return envelope_failed(folder.error(), command, log);
    // The operations arrive as JSON text, defaulting to "[]". Text that does not parse, or that is
    // not a list, fails the whole edit.
    const json ops = json::parse(call.args().value("ops", std::string("[]")), nullptr, false);
    if (!ops.is_array()) return envelope_failed("ops: a JSON list of edit operations", command, log);

    json changes = json::array(), issues = json::array();
    // Ordered by relative path, so files are reported and written in that order.
    std::map<std::string, std::pair<std::string, std::string>> files;  // rel -> before, after
    json config = folder->config;
    bool config_changed = false;
    int errors = 0;
    auto error = [&](const std::string& where, const std::string& msg) {
      issues.push_back({{"level", "error"}, {"where", where}, {"msg", msg}});
      ++errors;
    };
    // Each file is loaded once, so several operations on the same file build on one object.
    std::map<std::string, json> listings;  // rel -> listing object
    for (const auto& op : ops) {
      const std::string kind = op.is_object() ? op.value("kind", std::string()) : "";
      if (kind == "config") {
        const std::string path = op.value("path", std::string());
        if (path.empty()) {
          error("config", "an operation without a path");
          continue;
        }
        if (folder->target.config_file != "tidewarden.config.json") {
          error(path, "only tidewarden.config.json can be edited here");
          continue;
        }
        if (!path_steps(path)) {
          error(path, "not a config path: names joined by \".\", a list item as name[member=value] or name[place]");
          continue;
        }
        // Read from the working copy, so a second operation on the same path shows the first
        // operation's value as "from".
        const json before = get_path(config, path);
        const bool remove = op.value("remove", false);
        const json value = op.value("value", json());
        // A removal passes a null pointer. The file is marked changed even if set_path changed
        // nothing.
        set_path(config, path, remove ? nullptr : &value);
        config_changed = true;
        json change = {{"what", path}};
        if (!before.is_null()) change["from"] = before;
        if (!remove) change["to"] = value;
        changes.push_back(change);
      } else if (kind == "listing") {
        const std::string store = op.value("store", std::string());
        const std::string lang = op.value("lang", std::string());
        const std::string field = op.value("field", std::string());
        if ((store != "apple" && store != "play") || !safe_part(lang) || !safe_part(field)) {
          error(store + ":" + lang, "a listing needs store apple or play, a language and a field");
          continue;
        }
        const json limits = store == "play" ? play_limits : apple_limits;
        const std::string text = op.value("value", json("")).is_string() ? op["value"].get<std::string>() : "";
        std::size_t points = 0;
        // Counts UTF-8 code points by skipping continuation bytes, so "é" (two bytes) counts as
        // one. A 31-character Play title breaks the 30 limit, but the change is still recorded;
        // only the error count stops an apply.
        for (unsigned char c : text) points += (c & 0xC0) != 0x80;
        if (limits.contains(field) && points > limits[field].get<std::size_t>()) {
          error(store + " " + lang + " " + field, "longer than " + limits[field].dump() + " characters");
        }
        const std::string rel = listing_file(store, lang).string();
        if (!listings.count(rel)) {
          bool exists = false;
          // The first edit of a file starts from listing_of, so a language known only from the
          // shared or demo listing gets that whole listing written into a new file.
          listings[rel] = listing_of(*folder, call.session.world, store, lang, exists);
        }
        json change = {{"what", (store == "play" ? "Play " : "App Store ") + field + " (" + lang + ")"}, {"to", text}};
        if (listings[rel].contains(field)) change["from"] = listings[rel][field];
        changes.push_back(change);
        listings[rel][field] = text;
      } else if (kind == "contact" || kind == "shotsCopy") {
        const std::string field = op.value("field", std::string());
        if (!safe_part(field)) {
          error(kind, "a field name of letters, digits, - and _");
          continue;
        }
        const std::string rel = kind == "contact" ? ".tidewarden/contact.json"
                                                  : (fs::path("store/shots") / (op.value("lang", std::string("en-US")) + ".json")).string();
        if (kind == "shotsCopy" && !safe_part(op.value("lang", std::string()))) {
          error(kind, "a language code");
          continue;
        }
        if (!listings.count(rel)) {
          const json parsed = json::parse(read_text(folder->root / rel).value_or("{}"), nullptr, false);
          listings[rel] = parsed.is_object() ? parsed : json::object();
        }
        std::string key = field;
        // Screenshot copy is keyed "scene.field", so scene intro with field title gives
        // "intro.title".
        if (kind == "shotsCopy") key = op.value("scene", std::string()) + "." + field;
        changes.push_back({{"what", kind + " " + key}, {"to", op.value("value", json())}});
        listings[rel][key] = op.value("value", json());
      } else {
        error("ops", "unknown operation kind: " + kind);
      }
    }
    json file_list = json::array();
    if (config_changed) {
      const std::string before = read_text(folder->root / folder->target.config_file).value_or("");
      // The config is written back as JSON indented by two spaces with a final newline, so its
      // formatting may differ from the old file even where values did not change.
      files[folder->target.config_file] = {before, config.dump(2) + "\n"};
    }
    for (const auto& [rel, value] : listings) {
      files[rel] = {read_text(folder->root / rel).value_or(""), value.dump(2) + "\n"};
    }
    for (const auto& [rel, texts] : files) {
      std::error_code ec;
      json entry = {{"rel", rel}, {"diff", diff_lines(texts.first, texts.second)}};
      // Marks files that this edit would create.
      if (!fs::exists(folder->root / rel, ec)) entry["created"] = true;
      // The contact file's diff is emptied, so its lines do not appear in the plan.
      if (rel == ".tidewarden/contact.json") {
        entry["masked"] = true;
        entry["diff"] = json::array();
      }
      file_list.push_back(entry);
    }
    const json plan = {{"changes", changes}, {"issues", issues}, {"files", file_list}, {"errors", errors}};
    // A dry run returns the plan even when it has errors, so the owner sees every issue at once.
    if (!apply) {
      log.add("edit", "dry run: " + std::to_string(file_list.size()) + " files would change");
      return envelope_ok(plan, command, log);
    }
    if (errors > 0) return envelope_failed("the edits have errors: nothing was written", command, log);
    int n = 0;
    // Files are written one by one. If a write fails, the edit stops there, and files written
    // before it stay written.
    for (const auto& [rel, texts] : files) {
      call.step(++n, static_cast<int>(files.size()), "writing " + rel);
      if (const auto problem = write_whole(folder->root / rel, texts.second)) return envelope_failed(*problem, command, log);
      log.add("edit", "wrote " + rel);
    }
    return envelope_ok(plan, command, log);
  });
}

}  // namespace standin::handlers
