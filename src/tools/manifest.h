// The tools manifest: what the program may download for the sidecar, compiled in. Every
// user parses it afresh and drops the result when done.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The build target this program looks itself up by in the manifest.
inline constexpr std::string_view kBuildTarget = "x86_64-unknown-linux-gnu";

struct FileMap {
  std::string from;
  std::string to;
};

struct Archive {
  std::string url;
  std::string sha256;
  std::uint64_t size = 0;
  std::string kind;
  std::vector<FileMap> files;
};

struct Ffmpeg {
  std::string version;
  std::string license;
  std::string license_url;
  std::map<std::string, std::string> sources;
  std::map<std::string, std::vector<Archive>> targets;
};

struct Chrome {
  std::string endpoint;
  std::string channel;
  std::map<std::string, std::string> platforms;
  std::string mac_team_id;
  std::string windows_signer;
  std::string license;
  std::string license_url;
};

struct Manifest {
  std::string generated;
  Ffmpeg ffmpeg;
  Chrome chrome;
};

// The compiled-in document, as text.
std::string_view tools_manifest_text();

// A strict reader: every listed member required, none twice in one object, others ignored.
// Errors read "tools manifest: {reason}".
std::expected<Manifest, std::string> parse_tools_manifest(std::string_view text);

std::expected<Manifest, std::string> load_tools_manifest();

}  // namespace tw
