/*
 * Runs a confirmed update. update_install_body asks the channel's feed again and requires the
 * offered release to be the version the user was shown. It then asks for confirmation and, under a
 * process-wide mutex, stops the sidecar, installs through fetch_verify_install and restarts.
 * fetch_verify_install downloads, verifies and installs, and returns raw error text; the body
 * turns that text into a friendly message that names the update host.
 */
#include "updates/install.h"

#include "updates/version.h"

namespace tw {

std::mutex& update_install_lock() {
  // A function-local static, so every caller gets the same mutex, created on first use.
  static std::mutex lock;
  return lock;
}

std::expected<void, std::string> fetch_verify_install(const shell::FoundRelease& release, const UpdateSource& source,
                                                      const std::filesystem::path& folder,
                                                      const UpdateProgressFn& progress) {
  // The user agent carries the running version, e.g. "tidewarden-desktop/1.4.0" when
  // source.version is "1.4.0".
  auto package = shell::download_update_package(release.url, "tidewarden-desktop/" + source.version, progress);
  if (!package) return std::unexpected(package.error());
  // Verified whole before anything is unpacked or written.
  if (auto verified = shell::verify_minisign(*package, release.signature, source.pubkey); !verified)
    return std::unexpected(verified.error());
  auto programs = shell::read_update_package(*package);
  if (!programs) return std::unexpected(programs.error());
  return shell::install_update_package(*programs, folder);
}

std::expected<bool, CommandError> update_install_body(const UpdateInstallDeps& deps, std::string_view version) {
  auto channel = deps.channel();
  if (!channel) return std::unexpected(channel.error());
  auto found = check_for_update(deps.source, *channel);
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::unexpected(error_from_message("no update available"));
  const shell::FoundRelease& release = **found;
  // The feed may have moved on since the user saw the offer; installing a different version
  // unasked is refused, and the user must check again.
  if (release.version != version)
    return std::unexpected(error_from_message(deps.source.host + " now offers " + release.version + " instead of " +
                                              std::string(version) + ": check again"));
  shell::ConfirmDialog dialog;
  dialog.title = "Install the update?";
  dialog.ok_label = "Install and restart";
  dialog.message = "tidewarden " + release.version + " is ready (this is " + deps.source.version +
                   ").\n\nThe update comes from " + deps.source.host +
                   "; its signature is checked against this app's key before anything is replaced. Then "
                   "tidewarden restarts.";
  auto answer = deps.confirm(dialog);
  if (!answer) return std::unexpected(error_from_message(answer.error()));
  // Declining is not an error: false tells the caller that nothing was changed.
  if (!*answer) return false;

  // Held until return, including after a failed install, so a second install waits rather than
  // interleaving.
  std::lock_guard one_at_a_time(update_install_lock());
  auto folder = deps.program_folder();
  // Optional: skipped when no stopper was given.
  if (deps.stop_sidecar) deps.stop_sidecar();
  if (!folder) return std::unexpected(error_from_message(friendly_update_error(folder.error(), deps.source.host)));
  auto installed = fetch_verify_install(release, deps.source, *folder, deps.progress);
  if (!installed) return std::unexpected(error_from_message(friendly_update_error(installed.error(), deps.source.host)));
  deps.restart(*folder / "tidewarden-desktop");
  // restart does not return when it works, so reaching this line means the new programs were
  // installed but the restart failed.
  return std::unexpected(error_from_message("the program could not restart"));
}

}  // namespace tw
