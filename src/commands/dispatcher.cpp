/*
 * Keeps a table of host commands, sorted at compile time by name length and then by bytes, and
 * finds an incoming command name in it by binary search. A found command runs either on the
 * calling thread or inside a shell::spawn_blocking task, depending on its Runs value. Both paths
 * go through run_call, which is the single place that turns a body's result or thrown exception
 * into exactly one answer on the shared reply. Until host.state exists, run_call lets only three
 * commands through. The sort order and the comparator in find_command must stay identical, or
 * lookups will miss entries.
 */
#include "commands/dispatcher.h"

#include "commands/ai_fix.h"
#include "commands/account_edits.h"
#include "commands/app_folders.h"
#include "commands/app_reset.h"
#include "commands/accounts.h"
#include "commands/cache.h"
#include "commands/files.h"
#include "commands/card.h"
#include "commands/menu.h"
#include "commands/tray.h"
#include "commands/general.h"
#include "commands/sidecar.h"
#include "commands/store.h"
#include "commands/studio.h"
#include "commands/tools.h"
#include "commands/updates.h"
#include "commands/workspace.h"
#include "shell/runtime.h"

#include <algorithm>
#include <array>

namespace tw {

namespace {

// The host commands of this build. The table grows as command groups are built; a
// name that is not here is answered "Command {} not found" by the shell.
constexpr auto kCommands = [] {
  // Rows may be listed in any order because the sort below puts them into lookup order. std::array
  // deduces its element count from the rows, so adding a command needs no size edit.
  std::array table = {
      CommandSpec{"ai_fix_info", Runs::task, cmd_ai_fix_info},
      CommandSpec{"ai_fix_run", Runs::task, cmd_ai_fix_run},
      CommandSpec{"ai_fix_undo", Runs::task, cmd_ai_fix_undo},
      CommandSpec{"account_add_apple", Runs::task, cmd_account_add_apple},
      CommandSpec{"account_add_play", Runs::task, cmd_account_add_play},
      CommandSpec{"accounts_list", Runs::task, cmd_accounts_list},
      CommandSpec{"account_check", Runs::task, cmd_account_check},
      CommandSpec{"account_remove", Runs::task, cmd_account_remove},
      CommandSpec{"account_set_play_developer", Runs::main, cmd_account_set_play_developer},
      CommandSpec{"account_update", Runs::main, cmd_account_update},
      CommandSpec{"app_info", Runs::main, cmd_app_info},
      CommandSpec{"app_reset", Runs::task, cmd_app_reset},
      CommandSpec{"cache_clear", Runs::main, cmd_cache_clear},
      CommandSpec{"cache_get", Runs::main, cmd_cache_get},
      CommandSpec{"cache_info", Runs::main, cmd_cache_info},
      CommandSpec{"data_reveal", Runs::main, cmd_data_reveal},
      CommandSpec{"export_save", Runs::task, cmd_export_save},
      CommandSpec{"image_pick", Runs::task, cmd_image_pick},
      CommandSpec{"job_cancel", Runs::task, cmd_job_cancel},
      CommandSpec{"log_webview", Runs::main, cmd_log_webview},
      CommandSpec{"open_external", Runs::main, cmd_open_external},
      CommandSpec{"overrides_set", Runs::main, cmd_overrides_set},
      CommandSpec{"project_add", Runs::task, cmd_project_add},
      CommandSpec{"project_import_fastlane", Runs::task, cmd_project_import_fastlane},
      CommandSpec{"project_init", Runs::task, cmd_project_init},
      CommandSpec{"project_locate", Runs::task, cmd_project_locate},
      CommandSpec{"project_remove", Runs::main, cmd_project_remove},
      CommandSpec{"project_reveal", Runs::main, cmd_project_reveal},
      CommandSpec{"project_set_accounts", Runs::main, cmd_project_set_accounts},
      CommandSpec{"projects_list", Runs::task, cmd_projects_list},
      CommandSpec{"portfolio_status", Runs::task, cmd_portfolio_status},
      CommandSpec{"price_sheet_pick", Runs::task, cmd_price_sheet_pick},
      CommandSpec{"settings_set", Runs::main, cmd_settings_set},
      CommandSpec{"sidecar_call", Runs::task, cmd_sidecar_call},
      CommandSpec{"sidecar_status", Runs::task, cmd_sidecar_status},
      CommandSpec{"state_reset", Runs::task, cmd_state_reset},
      CommandSpec{"store_apps_cached", Runs::main, cmd_store_apps_cached},
      CommandSpec{"store_apps_refresh", Runs::task, cmd_store_apps_refresh},
      CommandSpec{"studio_logo", Runs::task, cmd_studio_logo},
      CommandSpec{"studio_remove", Runs::main, cmd_studio_remove},
      CommandSpec{"studio_save", Runs::main, cmd_studio_save},
      CommandSpec{"workspace_get", Runs::main, cmd_workspace_get},
      CommandSpec{"write_with_confirm", Runs::task, cmd_write_with_confirm},
      CommandSpec{"tools_info", Runs::main, cmd_tools_info},
      CommandSpec{"tools_install", Runs::task, cmd_tools_install},
      CommandSpec{"tools_uninstall", Runs::task, cmd_tools_uninstall},
      CommandSpec{"update_check", Runs::task, cmd_update_check},
      CommandSpec{"update_install", Runs::task, cmd_update_install},
      CommandSpec{"tray_update", Runs::main, cmd_tray_update},
      CommandSpec{"notify", Runs::task, cmd_notify},
      CommandSpec{"card_snapshot", Runs::main, cmd_card_snapshot},
      CommandSpec{"card_get", Runs::main, cmd_card_get},
      CommandSpec{"card_action", Runs::main, cmd_card_action},
      CommandSpec{"menu_state", Runs::main, cmd_menu_state},
      CommandSpec{"menu_ready", Runs::main, cmd_menu_ready},
      CommandSpec{"menu_open_sub", Runs::main, cmd_menu_open_sub},
      CommandSpec{"menu_pin_sub", Runs::main, cmd_menu_pin_sub},
      CommandSpec{"menu_close_subs", Runs::main, cmd_menu_close_subs},
      CommandSpec{"menu_close", Runs::main, cmd_menu_close},
      CommandSpec{"menu_dismiss", Runs::main, cmd_menu_dismiss},
      CommandSpec{"menu_pin", Runs::main, cmd_menu_pin},
      CommandSpec{"menu_select", Runs::main, cmd_menu_select},
  };
  // Sorts by length first, so "notify" (6 bytes) comes before "app_info" (8 bytes) even though 'a'
  // < 'n'. Names of equal length then compare bytewise. If a name appears twice, lower_bound
  // always lands on the first copy, so the second copy is never run.
  std::sort(table.begin(), table.end(), [](const CommandSpec& a, const CommandSpec& b) {
    return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
  });
  // The lambda runs during constant evaluation, so kCommands is already sorted before any call
  // arrives.
  return table;
}();

// Every path through this function calls exactly one of resolve, reject_value or reject_text on
// the reply. That holds even when a body throws something that is not a std::exception. The reply
// is a shared_ptr, so a spawned task keeps it alive after the invocation is gone.
void run_call(Host& host, const CommandSpec& spec, const std::string& window, const nlohmann::json& args,
              const std::shared_ptr<shell::Reply>& reply) {
  try {
    // These three bodies read only host.context, the bridge and the arguments. Every other body
    // dereferences host.state, so the others are refused here rather than crashing.
    if (!host.state && spec.name != "app_info" && spec.name != "open_external" && spec.name != "log_webview") {
      // Only possible in the moment between the windows' creation and the set-up step.
      reply->reject_value(serialize_command_error(error_from_message("the program is still starting")));
      return;
    }
    // Any ArgumentError thrown while arguments are read, either here or inside the body, is
    // answered as plain text below and not as an error record.
    CommandCall call{host, std::string(spec.name), Args(args, spec.name), window};
    CommandResult result = spec.body(call);
    // Success hands the body's ordered JSON to the page. A returned CommandError goes out as the
    // {"code","message"[,"data"]} object.
    if (result) reply->resolve(std::move(*result));
    else reply->reject_value(serialize_command_error(result.error()));
  } catch (const ArgumentError& e) {
    // Argument errors are the only failure answered as bare text, so pages see a different shape
    // for them.
    reply->reject_text(e.what());
  } catch (const std::exception& e) {
    // Any other exception becomes a host error with code -1, carrying the exception text as its
    // message.
    reply->reject_value(serialize_command_error(error_from_message(e.what())));
  } catch (...) {
    reply->reject_value(serialize_command_error(error_from_message("the command failed")));
  }
}

}  // namespace

// A view of the static table, valid for the whole run of the program.
std::span<const CommandSpec> command_table() {
  return kCommands;
}

const CommandSpec* find_command(std::string_view name) {
  // Length first, then bytes: most names are refused by their length alone.
  auto it = std::lower_bound(kCommands.begin(), kCommands.end(), name, [](const CommandSpec& s, std::string_view n) {
    return s.name.size() != n.size() ? s.name.size() < n.size() : s.name < n;
  });
  // lower_bound returns the first entry that is not ordered before the name. It counts as a hit
  // only if that entry's name is equal; an unknown name of a known length lands on a different
  // entry or on end(), and the result is nullptr.
  return it != kCommands.end() && it->name == name ? &*it : nullptr;
}

bool dispatch_command(Host& host, shell::Invocation& call) {
  const CommandSpec* spec = find_command(call.command);
  if (!spec) return false;
  // Main commands run synchronously on whichever thread called dispatch_command, and they answer
  // before it returns.
  if (spec->runs == Runs::main) {
    run_call(host, *spec, call.window, call.args, call.reply);
  } else {
    // Task commands mostly wait (for the sidecar, a dialog, a transfer), so they run on
    // the blocking pool and never starve the workers.
    shell::spawn_blocking([&host, spec, window = call.window, args = std::move(call.args), reply = call.reply] {
      // spec points into the static table, so it outlives the task. host is captured by reference,
      // so the Host must outlive every queued task. call.args has been moved into the lambda, so
      // the caller must not read it after dispatch returns.
      run_call(host, *spec, window, args, reply);
    });
  }
  // true means this code now owns the answer, even though a task command may not have run yet.
  return true;
}

}  // namespace tw
