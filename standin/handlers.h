// Every method this stand-in answers, grouped by the file that holds it.
#pragma once

#include <cstdint>
#include <string>

#include "call.h"

namespace standin::handlers {

// methods_system.cpp
Outcome session_hello(Call& call);
Outcome system_tools(Call& call);
Outcome system_methods(Call& call);

// methods_portfolio.cpp
Outcome portfolio_status(Call& call);

// methods_accounts.cpp
Outcome account_check(Call& call);
Outcome apps_list(Call& call);

// methods_project.cpp
Outcome project_inspect(Call& call);
Outcome project_init(Call& call);

// methods_renders.cpp
Outcome project_renders(Call& call);
Outcome project_render(Call& call);
Outcome art_replace(Call& call);
// A small RGB picture as PNG bytes (its colour from `seed`), and PNG bytes as a data URL.
std::string demo_png(std::uint32_t w, std::uint32_t h, std::uint32_t seed);
std::string png_data_url(const std::string& bytes);
// methods_import.cpp
Outcome import_fastlane(Call& call);

// methods_reads.cpp
Outcome apple_status(Call& call);
Outcome play_status(Call& call);
Outcome apple_testflight_status(Call& call);
Outcome reviews_list(Call& call);
Outcome health(Call& call);
Outcome health_issue(Call& call);
Outcome validate(Call& call);
Outcome apple_ppo_status(Call& call);
Outcome catalog_diff(Call& call);
Outcome prices_current(Call& call);
Outcome listing_live(Call& call);
Outcome project_listing_text(Call& call);

// methods_prices.cpp
Outcome prices_diff(Call& call);
Outcome owner_prices_import(Call& call);
Outcome prices_export(Call& call);

// methods_scan.cpp
Outcome scan(Call& call);

// methods_folder.cpp
Outcome project_editable(Call& call);
Outcome project_icon(Call& call);
Outcome console_plan(Call& call);
Outcome console_verify(Call& call);
Outcome console_fill(Call& call);
Outcome project_edit(Call& call);
// methods_folder_tools.cpp
Outcome check(Call& call);
Outcome shots_gallery(Call& call);


// methods_writes.cpp
Outcome owner_play_rollout(Call& call);
Outcome owner_ios_phased(Call& call);
Outcome owner_apple_submit(Call& call);
Outcome owner_play_production(Call& call);
Outcome owner_apple_iap_submit(Call& call);
Outcome listing_set(Call& call);

// methods_testflight.cpp
Outcome apple_testflight_what_to_test(Call& call);
Outcome apple_testflight_distribute(Call& call);
Outcome apple_testflight_groups(Call& call);
Outcome apple_testflight_info(Call& call);
Outcome owner_testflight_testers(Call& call);

// methods_replies.cpp
Outcome reviews_drafts(Call& call);
Outcome reviews_draft(Call& call);
Outcome reviews_reply(Call& call);
Outcome reviews_approve(Call& call);
Outcome owner_reply_send(Call& call);
Outcome report(Call& call);
Outcome analytics_snapshot(Call& call);
// Snapshot files in the folder's .tidewarden/analytics.
std::size_t analytics_snapshots(const std::string& folder);

// methods_growth.cpp
Outcome analytics_compare(Call& call);
Outcome games_status(Call& call);
// apple.game_center and play.games
Outcome games_sync(Call& call);

// methods_store_page.cpp
Outcome project_listings(Call& call);
Outcome aso_audit(Call& call);
Outcome art_live(Call& call);
Outcome art_thumb(Call& call);
Outcome project_declarations(Call& call);

// methods_generic.cpp: the catalogue methods without a handler of their own, by kind.
Outcome generic_read(Call& call);
Outcome generic_change(Call& call);
Outcome generic_other(Call& call);

}  // namespace standin::handlers
