#pragma once
// Every setting type, one per stored key.

#include "kavelon_settings/app_settings.hpp"
#include "kavelon_settings/appearance.hpp"
#include "kavelon_settings/compare_ui.hpp"
#include "kavelon_settings/deletion_setting.hpp"
#include "kavelon_settings/export_layout.hpp"
#include "kavelon_settings/gallery_ui.hpp"
#include "kavelon_settings/gallery_view.hpp"
#include "kavelon_settings/golden_setting.hpp"
#include "kavelon_settings/keybindings_setting.hpp"
#include "kavelon_settings/overlay_setting.hpp"
#include "kavelon_settings/recent_sources.hpp"
#include "kavelon_settings/routing_folders.hpp"
#include "kavelon_settings/similarity.hpp"
#include "kavelon_settings/single_values.hpp"
#include "kavelon_settings/usage_counters.hpp"
