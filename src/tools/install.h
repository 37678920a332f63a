// The tool install job: registry entry and cancel flag, staging folder, the ffmpeg and
// Chrome for Testing procedures, `tool-download` events, and the clean-up on every path.
#pragma once

#include "core/guarded.h"
#include "tools/manifest.h"

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tw {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;
using DownloadJobs = std::unordered_map<std::string, CancelFlag>;

using ToolEventFn = std::function<void(const nlohmann::ordered_json& payload)>;

struct InstallContext {
  std::string job;
  std::string tool;
  CancelFlag cancel;
  std::filesystem::path tools_dir;
  std::filesystem::path staging_dir;
  Manifest manifest;
  ToolEventFn emit;
};

// {job, tool, stage, received, total, message?}.
nlohmann::ordered_json tool_progress(std::string_view job, std::string_view tool, std::string_view stage,
                                     std::uint64_t received, std::optional<std::uint64_t> total,
                                     std::optional<std::string> message);

void emit_tool_progress(const InstallContext& context, std::string_view stage, std::uint64_t received,
                        std::optional<std::uint64_t> total, std::optional<std::string> message = std::nullopt);

std::expected<CancelFlag, std::string> register_download_job(Guarded<DownloadJobs>& jobs, std::string_view job);

// Sets the job's cancel flag; false when no such job runs.
bool cancel_download_job(Guarded<DownloadJobs>& jobs, std::string_view job);

std::expected<std::string, std::string> install_tool(InstallContext& context);

// The staging folder of the job with that id, inside the tools folder.
std::filesystem::path staging_folder(const std::filesystem::path& tools_dir, std::string_view job);

// What the program's end does to installs still running, so none leaves its staging folder
// behind: sets every cancel flag, waits up to `wait` for the jobs to clean up after
// themselves, then removes the staging folders of those still registered.
void abandon_download_jobs(Guarded<DownloadJobs>& jobs, const std::filesystem::path& tools_dir,
                           std::chrono::milliseconds wait = std::chrono::seconds(5));

// What the command needs of the program.
struct ToolsInstallDeps {
  Guarded<DownloadJobs>& jobs;
  std::filesystem::path data_dir;
  ToolEventFn emit;
  std::function<void()> stop_sidecar;
  std::function<std::expected<Manifest, std::string>()> manifest = load_tools_manifest;
};

// The command after its caller guard: the success text or the error text.
std::expected<std::string, std::string> tools_install_body(const ToolsInstallDeps& deps, std::string_view tool,
                                                           std::string_view job);

}  // namespace tw
