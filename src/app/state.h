// The one record of the host that every command works on. Built once by the set-up
// step; the paths never change after start, every changeable member has its own lock.
#pragma once

#include "accounts/keychain.h"
#include "core/guarded.h"
#include "sidecar/reads_cache.h"
#include "sidecar/client.h"
#include "tools/install.h"
#include "workspace/records.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace tw {


struct AppState {
  AppState(std::filesystem::path data_dir, std::filesystem::path credentials_dir,
           std::optional<std::filesystem::path> home, std::filesystem::path registry_path,
           SidecarOptions sidecar_options, Workspace workspace, std::unique_ptr<ReadsCache> cache)
      : data_dir(std::move(data_dir)),
        credentials_dir(std::move(credentials_dir)),
        home(std::move(home)),
        registry_path(std::move(registry_path)),
        sidecar(std::move(sidecar_options)),
        workspace(std::move(workspace)),
        cache(std::move(cache)) {}

  const std::filesystem::path data_dir;
  const std::filesystem::path credentials_dir;
  const std::optional<std::filesystem::path> home;
  const std::filesystem::path registry_path;
  SecretStore secrets;
  SidecarSlot sidecar;
  Guarded<Workspace> workspace;
  std::unique_ptr<ReadsCache> cache;
  Guarded<DownloadJobs> downloads;
};

}  // namespace tw
