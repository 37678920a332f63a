// Which app a request is about: an app folder (params.project, its config read from disk)
// or a store-only app (params.virtual), with the store keys that came along with it.
#pragma once

#include <optional>
#include <string>

#include "call.h"
#include "demo_world.h"

namespace standin {

struct AppTarget {
  std::string project;  // the folder path, or the store-only app's name
  std::string name;
  bool folder = false;
  bool folder_missing = false;  // a folder path that names no directory
  std::string config_file;      // file name of the folder's config; empty when it has none
  std::string profile;          // app, game or subscription-app, from the config
  std::string bundle_id;        // App Store identity, when the app is on it
  std::string apple_id;
  std::string package;              // Google Play identity
  std::optional<std::size_t> game;  // the demo world's game with that identity
  bool apple_key = false;           // credentials for App Store Connect came along
  bool play_key = false;            // credentials for Google Play came along
  bool apple_key_not_text = false;  // ASC_P8 came, but not as private-key text (a path?)
  bool play_key_not_text = false;   // PLAY_SERVICE_ACCOUNT came, but not as JSON text

  bool on_apple() const { return !bundle_id.empty() || !apple_id.empty(); }
  bool on_play() const { return !package.empty(); }
};

// The target named by the request's params, or an invalid-params error.
std::expected<AppTarget, RpcError> resolve_target(const Call& call);

// The app a folder path holds (its config, else the folder name), with no store keys.
AppTarget folder_target(const std::string& path, const DemoWorld& world);

// The store-only app a virtual project object names, with no store keys.
AppTarget virtual_target(const json& virt, const DemoWorld& world);

// The credentials object's kinds: which stores it holds usable keys for. The keys must be
// the key texts themselves: a path in their place counts as no key.
void read_key_kinds(const json& credentials, bool& apple, bool& play);
// Whether a key came that is not key text: ASC_P8 without a PEM private key, or
// PLAY_SERVICE_ACCOUNT that is not a JSON object.
void read_key_misfits(const json& credentials, bool& apple, bool& play);

// Why a store cannot be read for this target, or nothing when it can ("apple" or "play").
std::optional<std::string> store_problem(const AppTarget& target, const std::string& store);

// The error text Google answers when the Android Publisher API is turned off.
std::string play_api_off_error();

}  // namespace standin
