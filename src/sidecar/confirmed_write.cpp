/*
 * Runs one confirmed write end to end and builds the dialog texts for it. write_with_confirm
 * checks the job id, takes one sidecar handle and checks that the method is a write or owner kind.
 * It then builds the signed object from either a linked project path or a virtual store target,
 * plus the args. Credentials are resolved separately, added only to the request parameters, and
 * wiped on every exit. After a dry run, the dialog text comes from console_form_message or from
 * confirm_message and trim_dry_run_output, with the home folder shortened by tilde_home. Only
 * after OK is a token signed and the real request sent.
 */
#include "sidecar/confirmed_write.h"

#include "accounts/profiles.h"
#include "app/state.h"
#include "core/str_cat.h"
#include "core/text.h"
#include "sidecar/confirm.h"
#include "sidecar/job_id.h"
#include "sidecar/policy.h"
#include "sidecar/targets.h"

#include <vector>

namespace tw {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// This character cap is measured with scalar_count and applies to both the answers block and the
// dry-run output.
constexpr std::size_t kMaxDialogChars = 2400;
constexpr std::size_t kMaxOutputLines = 28;

std::unexpected<CommandError> fail(std::string message) { return std::unexpected(error_from_message(message)); }

// A non-object, a missing member and a non-string member all give an empty string.
std::string text_member(const json& object, const char* name) {
  if (!object.is_object()) return {};
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool is_blank(std::string_view line) { return trim_white_space(line).empty(); }

// Stripping trailing separators lets a home of "/home/user/" match paths written as
// "/home/user/x".
std::string trim_separators(std::string text) {
  while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
  return text;
}

// ordered_json keeps insertion order, which fixes the member order confirmed, stage, dryRun.
ordered_json outcome(bool confirmed, const char* stage, const json& dry_run) {
  ordered_json out = ordered_json::object();
  out["confirmed"] = confirmed;
  out["stage"] = stage;
  out["dryRun"] = ordered_json(dry_run);
  return out;
}

}  // namespace

std::string confirm_message(std::string_view method, MethodKind kind, std::string_view title,
                            std::string_view project_name, std::string_view description, bool network,
                            bool destructive) {
  std::string message = str_cat(title, " \u00b7 ", project_name, "\n\n", description, "\n\n");
  // Owner methods return early, so the network and destructive lines below are never added for
  // them.
  if (kind == MethodKind::owner) {
    const bool review = method == "owner.apple_submit" || method == "owner.apple_resubmit" ||
                        method == "owner.apple_iap_submit" || method == "owner.play_production";
    if (review) {
      message +=
          "This is your decision: it sends the app to the store's review. Once approved it can go live without "
          "another click (App Store: the version's release setting; Google Play: with managed publishing off). "
          "tidewarden does it only because you press the button below.";
    } else {
      message +=
          "This is your decision: it changes what users get on the store right away. tidewarden does it only "
          "because you press the button below.";
    }
    return message;
  }
  message += network ? "This changes your store records (not public until you submit or release it)."
                     : "This changes local files only.";
  if (destructive) message += "\nIt replaces what is there now.";
  return message;
}

std::pair<std::string, std::string> confirm_labels(MethodKind kind, std::string_view title) {
  if (kind == MethodKind::owner) return {str_cat("Owner action: ", title), str_cat("Yes: ", title)};
  return {str_cat("Apply: ", title), "Apply"};
}

DialogTexts console_form_message(std::string_view project_name, const json& data) {
  // A missing or non-string title falls back to "Console form".
  const bool titled = data.is_object() && data.contains("title") && data["title"].is_string();
  const std::string form_title = titled ? data["title"].get<std::string>() : "Console form";
  const std::string head = str_cat(
      form_title, " \u00b7 ", project_name,
      "\n\nA browser window opens on the console page. It uses tidewarden's own browser profile: the first time, "
      "sign in there yourself (tidewarden never types passwords); the sign-in is kept for the next runs. Your own "
      "Chrome's cookies are never copied (Google ties them to your device and could sign you out). tidewarden "
      "opens the form, fills the fields below and marks the ones you answer.\n\n",
      "Console pages change. This is AI-assisted: review every field in the browser and press the final button "
      "(Publish, Submit, Save or Create) yourself. tidewarden moves through the pages for you and never submits "
      "or publishes; App Privacy answers stay a draft until you press Publish.",
      "\n");

  std::vector<std::string> lines;
  const json* answers = nullptr;
  if (data.is_object()) {
    auto it = data.find("answers");
    // An empty answers array is treated like a missing one and gives the single "every field is
    // yours" line.
    if (it != data.end() && it->is_array() && !it->empty()) answers = &*it;
  }
  if (answers) {
    for (const json& answer : *answers) {
      const std::string label = text_member(answer, "label");
      // An answer is certain only when "certain" is exactly true. Any other value leaves the field
      // to the user.
      const bool certain = answer.is_object() && answer.contains("certain") && answer["certain"] == json(true);
      lines.push_back(certain ? str_cat("- ", label, ": ", text_member(answer, "value"))
                              : str_cat("- ", label, ": you answer this"));
    }
  } else {
    lines.push_back("- (no answers from the config: every field is yours)");
  }
  std::string block;
  std::size_t block_chars = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t chars = scalar_count(lines[i]);
    // Each kept line counts its characters plus one for its line feed. With three lines of 1000
    // characters, the first two total 2002; the third would reach 3002, over 2400, so "(1 more in
    // the app)" is written instead. If the first line alone is over the cap, no lines are listed
    // at all.
    if (block_chars + chars > kMaxDialogChars) {
      block += str_cat("(", lines.size() - i, " more in the app)\n");
      break;
    }
    block += lines[i] + "\n";
    block_chars += chars + 1;
  }
  std::uint64_t uncertain = 0;
  if (data.is_object()) {
    auto it = data.find("uncertain");
    // Both unsigned and non-negative signed JSON integers are accepted. Anything else leaves the
    // count at 0.
    if (it != data.end() && it->is_number_unsigned()) uncertain = it->get<std::uint64_t>();
    else if (it != data.end() && it->is_number_integer() && it->get<std::int64_t>() >= 0)
      uncertain = static_cast<std::uint64_t>(it->get<std::int64_t>());
  }
  return {str_cat(head, "\nAnswers (", uncertain, " for you):\n", block), str_cat("Fill in console: ", form_title),
          "Open the browser"};
}

// Drops blank lines, keeps the last 28, and then cuts to the last 2400 characters behind "...".
// For example, 30 non-blank lines drop 2 and gain the prefix "(2 earlier lines in the app log)".
// Empty output gives an empty string.
std::string trim_dry_run_output(std::string_view output) {
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = output.find('\n', start);
    // When there is no further line feed, the rest of the output is the last line.
    const std::string_view line = output.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!is_blank(line)) kept.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const std::size_t dropped = kept.size() > kMaxOutputLines ? kept.size() - kMaxOutputLines : 0;
  std::string joined;
  for (std::size_t i = dropped; i < kept.size(); ++i) {
    if (i > dropped) joined += '\n';
    joined += kept[i];
  }
  if (scalar_count(joined) > kMaxDialogChars) joined = "..." + std::string(last_scalars(joined, kMaxDialogChars));
  if (dropped > 0) joined = str_cat("(", dropped, " earlier lines in the app log)\n", joined);
  return joined;
}

std::string tilde_home(std::string text, const std::optional<std::filesystem::path>& home) {
  if (!home) return text;
  const std::string folder = trim_separators(home->string());
  // A home of "/" trims to an empty string and is skipped here, so that not every path separator
  // gets replaced.
  if (folder.size() <= 1) return text;
  for (auto at = text.find(folder); at != std::string::npos; at = text.find(folder, at + 1)) {
    // Searching again from at+1 starts right after the one-character "~", so text that has just
    // been replaced is not scanned again.
    text.replace(at, folder.size(), "~");
  }
  return text;
}

std::expected<ordered_json, CommandError> write_with_confirm(AppState& state, const WriteRequest& request,
                                                             const AskConfirmFn& ask) {
  const std::string& method = request.method;
  // The job id is checked before any sidecar is started.
  if (request.job) {
    if (auto valid = check_job_id(*request.job); !valid) return std::unexpected(valid.error());
  }
  auto started = ensure_sidecar(state.sidecar);
  if (!started) return std::unexpected(started.error());
  // One sidecar for the dry run, the token and the real request.
  std::shared_ptr<Sidecar> sidecar = *started;

  const auto kind = method_kind(sidecar->methods(), method);
  const bool write_kind = kind && (*kind == MethodKind::write || *kind == MethodKind::owner);
  // project.init and import.fastlane are refused even though they are write methods.
  if (!write_kind || method == "project.init" || method == "import.fastlane")
    return fail(str_cat(method, " is not a write method of an app folder"));
  const MethodInfo info = *find_method(sidecar->methods(), method);

  json args = json::object();
  // A missing or null args value stays an empty object, and any other non-object value is refused.
  if (request.args && !request.args->is_null()) {
    if (!request.args->is_object()) return fail("args must be an object");
    args = *request.args;
  }

  json signed_object = json::object();
  json credentials = json::object();
  std::string project_name;
  const bool store_only = is_store_target_id(request.project_id);
  if (store_only) {
    // For store-only targets, only listing.set is allowed.
    if (*kind != MethodKind::write || method != "listing.set")
      return fail("store-only apps are read-only for this: link a folder to change it");
    auto target = parse_store_target(request.project_id);
    if (!target) return fail(target.error());
    auto resolved = resolve_store_app(state, *target);
    if (!resolved) return std::unexpected(resolved.error());
    credentials = std::move(*resolved);
    json virtual_project = virtual_project_json(*target);
    project_name = virtual_project["name"].is_string() ? virtual_project["name"].get<std::string>() : "store app";
    signed_object["virtual"] = std::move(virtual_project);
  } else {
    auto resolved = resolve_project(state, request.project_id);
    if (!resolved) return std::unexpected(resolved.error());
    credentials = std::move(resolved->credentials);
    project_name = resolved->project.name;
    signed_object["project"] = resolved->project.path;
  }
  // The signed object holds "virtual" or "project" plus "args". dryRun, the token and the
  // credentials are added outside it, so the mac does not cover them.
  signed_object["args"] = args;
  // This destructor wipes the resolved credentials on every return path, including errors.
  struct Wipe {
    json& value;
    ~Wipe() { cleanse_credentials(value); }
  } wipe{credentials};

  // Each parameter set gets its own copy of the credentials, which is why each copy is wiped right
  // after its request.
  const auto params_for = [&](bool dry_run, const std::string* token) {
    json params = signed_object;
    params["dryRun"] = dry_run;
    if (token) params["confirmToken"] = *token;
    if (!credentials.empty()) params["credentials"] = credentials;
    return params;
  };

  json dry_params = params_for(true, nullptr);
  auto dry_run = sidecar_request(*sidecar, method, dry_params, request.job);
  cleanse_credentials(dry_params);
  if (!dry_run) return std::unexpected(dry_run.error());
  const json& dry = *dry_run;
  // A dry run that is not exactly ok: true ends here with stage "dry-run", and no dialog is shown.
  if (!(dry.is_object() && dry.contains("ok") && dry["ok"] == json(true))) return outcome(false, "dry-run", dry);

  std::string message, title, ok_label;
  if (method == "console.fill" && !store_only) {
    // A missing data member is passed on as null, which gives the default title and the "no
    // answers" line.
    const json data = dry.contains("data") ? dry["data"] : json(nullptr);
    DialogTexts texts = console_form_message(project_name, data);
    message = std::move(texts.message);
    title = std::move(texts.title);
    ok_label = std::move(texts.ok_label);
  } else {
    message = str_cat(
        confirm_message(method, *kind, info.title, project_name, info.description, info.network, info.destructive),
        "\n\nDry run (", text_member(dry, "command"), "):\n", trim_dry_run_output(text_member(dry, "output")));
    std::tie(title, ok_label) = confirm_labels(*kind, info.title);
  }
  // The home folder is shortened across the whole message, including the dry-run output.
  message = tilde_home(std::move(message), state.home);

  auto confirmed = ask(message, title, ok_label);
  // A dialog failure becomes an error, while a plain refusal is a normal outcome with stage
  // "dialog".
  if (!confirmed) return fail(confirmed.error());
  if (!*confirmed) return outcome(false, "dialog", dry);

  // The token is signed over the same signed object whose members are sent in real_params, so the
  // sidecar can check it against what it receives.
  auto token = make_confirm_token(sidecar->secret(), method, signed_object);
  if (!token) return fail(token.error());
  json real_params = params_for(false, &*token);
  auto result = sidecar_request(*sidecar, method, real_params, request.job);
  cleanse_credentials(real_params);
  if (!result) return std::unexpected(result.error());
  ordered_json out = outcome(true, "done", dry);
  // result is added after the three outcome members, keeping the documented order.
  out["result"] = ordered_json(*result);
  return out;
}

}  // namespace tw
