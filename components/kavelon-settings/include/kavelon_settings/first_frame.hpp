#pragma once
// The first frame's read of every stored choice, in its fixed order. The
// caller passes the values its construction gave. Each read replaces its
// field, an absent key with the setting's default (the language and the
// theme stay as they are); a failed read keeps the field and leaves a
// message. Nothing here touches the window: what to open and show comes
// back in the outcome.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelon_domain/deletion.hpp"
#include "kavelon_domain/golden.hpp"
#include "kavelon_domain/overlay.hpp"
#include "kavelon_domain/sort.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_i18n/message.hpp"
#include "kavelon_settings/app_settings.hpp"
#include "kavelon_settings/appearance.hpp"
#include "kavelon_settings/compare_ui.hpp"
#include "kavelon_settings/export_layout.hpp"
#include "kavelon_settings/gallery_ui.hpp"
#include "kavelon_settings/gallery_view.hpp"
#include "kavelon_settings/keybindings_setting.hpp"
#include "kavelon_settings/recent_sources.hpp"
#include "kavelon_settings/routing_folders.hpp"
#include "kavelon_settings/settings_engine.hpp"
#include "kavelon_settings/similarity.hpp"
#include "kavelon_settings/usage_counters.hpp"

namespace kavelon_settings {

// The application's stored choices, with the values construction gives.
struct FirstFrameState {
    kavelon_domain::OverlaySettings overlay;
    GalleryUiState gallery_ui;
    kavelon_domain::SortSpec sort_spec;
    GalleryViewMode view_mode = GalleryViewMode::Tiles;
    std::optional<std::uint32_t> similarity_threshold = SIMILARITY_DEFAULT_DISTANCE;
    kavelon_domain::GoldenMode golden_mode = kavelon_domain::GoldenMode::Complete;
    kavelon_domain::GoldenOrder golden_order = kavelon_domain::GoldenOrder::HottestFirst;
    AppSettings app_settings;
    std::uint64_t cache_budget = 0;  // bytes, for the viewer's preview loader
    bool show_welcome = false;
    i18n::Lang lang = i18n::Lang::Ru;  // the caller's choice from the locale
    Theme theme = Theme::System;
    KeyBindingsSetting::Value key_bindings;
    kavelon_domain::DeletionQueue deletion_queue;
    RoutingFolders routing;
    ExportLayoutSetting export_layout;
    std::vector<RecentFolder> recent_folders;
    std::vector<RecentShare> recent_share_links;
    std::string installation_id;
    UsageCounters pending_stats;
    CameraCounts pending_cameras;
    std::optional<SealedReport> pending_report;
};

// What to reopen of the last session's local folder.
struct LastFolderPlan {
    enum class Kind : std::uint8_t {
        Nothing,
        // `folder` with a new directory tree around it.
        OpenFolder,
        // The tree rooted at `tree_root` with `selected` current, then
        // `folder` (as stored) opened in it.
        RestoreTree,
        // The folder lies outside the root or is gone: `notice` is shown
        // and `tree_root` opened.
        OpenRoot,
    };
    Kind kind = Kind::Nothing;
    std::filesystem::path folder;
    std::filesystem::path tree_root;  // canonical
    std::filesystem::path selected;   // canonical
    i18n::Message notice;

    friend bool operator==(const LastFolderPlan&, const LastFolderPlan&) = default;
};

struct FirstFrameOutcome {
    // The last read failure's text for the status line; nothing when every
    // read went well.
    std::optional<i18n::Message> status;
    LastFolderPlan last_folder;
    bool open_changelog = false;  // What's new opens this frame
};

struct FirstFrameOptions {
    std::function<std::string()> new_installation_id;  // random_hex_id when empty
    std::string_view program_version = "1.507.0";
};

// Runs on the UI thread, once per process: at most 23 reads and two writes
// (a new installation id, the seen version). Status texts are said when
// they are read.
FirstFrameOutcome load_first_frame(const SettingsEngine& engine, FirstFrameState& state,
                                   const FirstFrameOptions& options = {});

// The comparison state at the start of a comparison or the single-frame
// editor: the defaults when absent, and also after a read failure, whose
// text then goes to the status line.
struct CompareUiLoad {
    CompareUiState state;
    std::optional<i18n::Message> status;
};
CompareUiLoad load_compare_ui(const SettingsEngine& engine);

}  // namespace kavelon_settings
