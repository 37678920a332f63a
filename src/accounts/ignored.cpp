#include "accounts/ignored.h"

#include "accounts/registry.h"

#include <algorithm>

namespace tw {

namespace {

using nlohmann::json;

const std::string* text_member(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

// Sets the element's member to `wanted` unless its normalised flags already say so.
bool apply_wanted(json& element, const std::vector<std::string>& wanted) {
  if (ignored_stores_of_entry(element) == wanted) return false;
  if (wanted.empty()) element.erase("ignored");
  else element["ignored"] = wanted;
  return true;
}

}  // namespace

std::vector<std::string> ignored_stores_of_entry(const json& entry) {
  std::vector<std::string> stores;
  if (!entry.is_object()) return stores;
  auto ignored = entry.find("ignored");
  if (ignored == entry.end() || !ignored->is_array()) return stores;
  for (const char* store : {"apple", "play"}) {
    bool named = std::any_of(ignored->begin(), ignored->end(),
                             [&](const json& v) { return v.is_string() && v.get_ref<const std::string&>() == store; });
    if (named) stores.emplace_back(store);
  }
  return stores;
}

const Account* store_app_entry_account(const std::vector<Account>& accounts, std::string_view store,
                                       const std::optional<std::string>& profile) {
  const AccountKind kind = store == "apple" ? AccountKind::apple : AccountKind::play;
  const Account* only = nullptr;
  int candidates = 0;
  for (const Account& account : accounts) {
    if (account.kind != kind) continue;
    if (profile) {
      if (account.profile == *profile) return &account;
      continue;
    }
    ++candidates;
    only = &account;
  }
  if (profile) return nullptr;
  return candidates == 1 ? only : nullptr;
}

bool is_store_app_ignore_key(std::string_view key, std::string_view store, std::string_view app_id) {
  if (!key.starts_with("app:")) return false;
  std::string_view rest = key.substr(4);
  std::string_view kind = rest.substr(0, rest.find(':'));
  if (kind != (store == "apple" ? "ios" : "android")) return false;
  auto last = rest.rfind(':');
  std::string_view tail = last == std::string_view::npos ? rest : rest.substr(last + 1);
  return tail == app_id;
}

void drop_folder_ignore_keys(std::vector<std::string>& ignored, std::string_view project_id) {
  const std::string whole = "project:" + std::string(project_id);
  const std::string prefix = whole + ":";
  std::erase_if(ignored, [&](const std::string& key) { return key == whole || key.starts_with(prefix); });
}

std::vector<std::string> folder_ignore_keys(std::string_view project_id, const std::vector<std::string>& stores) {
  const std::string whole = "project:" + std::string(project_id);
  const bool apple = std::find(stores.begin(), stores.end(), "apple") != stores.end();
  const bool play = std::find(stores.begin(), stores.end(), "play") != stores.end();
  if (apple && play) return {whole};
  std::vector<std::string> keys;
  if (apple) keys.push_back(whole + ":ios");
  if (play) keys.push_back(whole + ":android");
  return keys;
}

std::expected<bool, std::string> write_ignored_to_registry(const Workspace& workspace,
                                                           const std::filesystem::path& registry) {
  RegistryDocument doc = read_registry_document(registry);
  if (doc.state != RegistryDocument::State::readable) return false;
  json& root = doc.root;
  const std::vector<std::string>& ignored = workspace.overrides.ignored;
  bool changed = false;

  if (auto projects = root.find("projects"); projects != root.end() && projects->is_array()) {
    for (json& element : *projects) {
      if (!element.is_object()) continue;
      const std::string* path = text_member(element, "path");
      if (!path) continue;
      auto project = std::find_if(workspace.projects.begin(), workspace.projects.end(),
                                  [&](const Project& p) { return p.path == *path; });
      if (project == workspace.projects.end()) continue;
      const std::string whole = "project:" + project->id;
      bool apple = false, play = false;
      for (const std::string& key : ignored) {
        if (key == whole) apple = play = true;
        else if (key == whole + ":ios") apple = true;
        else if (key == whole + ":android") play = true;
      }
      std::vector<std::string> wanted;
      if (apple) wanted.emplace_back("apple");
      if (play) wanted.emplace_back("play");
      changed |= apply_wanted(element, wanted);
    }
  }

  if (auto store_apps = root.find("storeApps"); store_apps != root.end() && store_apps->is_array()) {
    for (json& element : *store_apps) {
      if (!element.is_object()) continue;
      const std::string* store = text_member(element, "store");
      const std::string* app_id = text_member(element, "appId");
      if (!store || !app_id) continue;
      std::optional<std::string> profile;
      if (const std::string* account = text_member(element, "account")) profile = *account;
      if (!store_app_entry_account(workspace.accounts, *store, profile)) continue;
      bool marked = std::any_of(ignored.begin(), ignored.end(),
                                [&](const std::string& key) { return is_store_app_ignore_key(key, *store, *app_id); });
      std::vector<std::string> wanted;
      if (marked) wanted.push_back(*store);
      changed |= apply_wanted(element, wanted);
    }
  }

  if (!changed) return false;
  if (auto written = replace_registry_file(registry, registry_layout_text(root)); !written)
    return std::unexpected(written.error());
  return true;
}

}  // namespace tw
