// JSON views of the demo world shared by several methods: release entries and the
// portfolio entry of one app.
#pragma once

#include <string>

#include "app_target.h"
#include "call.h"
#include "demo_world.h"

namespace standin {

// Google Play's numeric app id of a game (what its console addresses use).
std::string play_app_id(const Game& game);

json release_entry(const Release& release, const Game& game);

// The portfolio entry of one app. `live` reads the stores (needs the keys); otherwise only
// what the folder's config tells. `project` is what the entry is keyed by.
json portfolio_entry(const AppTarget& target, const std::string& project, bool live, const DemoWorld& world);

}  // namespace standin
