// Confirmed writes: a dry run first, its outcome shown in the host's own confirmation dialog
// (which the page can neither answer nor skip), and only after OK the same method again with
// a confirm token signed by the same sidecar's session secret.
#pragma once

#include "commands/error.h"
#include "sidecar/client.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tw {

struct AppState;
enum class MethodKind;

// Shows the confirmation dialog and waits: true for OK, false otherwise, or the dialog's
// failure text. Arguments: message, title, OK label.
using AskConfirmFn =
    std::function<std::expected<bool, std::string>(const std::string&, const std::string&, const std::string&)>;

std::string confirm_message(std::string_view method, MethodKind kind, std::string_view title,
                            std::string_view project_name, std::string_view description, bool network,
                            bool destructive);
// (dialog title, OK label)
std::pair<std::string, std::string> confirm_labels(MethodKind kind, std::string_view title);
struct DialogTexts {
  std::string message;
  std::string title;
  std::string ok_label;
};
DialogTexts console_form_message(std::string_view project_name, const nlohmann::json& data);
std::string trim_dry_run_output(std::string_view output);
std::string tilde_home(std::string text, const std::optional<std::filesystem::path>& home);

struct WriteRequest {
  std::string method;
  std::string project_id;
  std::optional<nlohmann::json> args;  // none or null: an empty object
  std::optional<std::string> job;
};

// Everything after the caller guard. Answers the WriteOutcome object
// {confirmed, stage, dryRun, result?} in that member order.
std::expected<nlohmann::ordered_json, CommandError> write_with_confirm(AppState& state, const WriteRequest& request,
                                                                       const AskConfirmFn& ask);

}  // namespace tw
