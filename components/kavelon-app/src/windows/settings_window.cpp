/*
 * Draws the settings window from top to bottom: language and theme, the grid of settings, the
 * cache rows if there is a store, then privacy. Language and theme go to the application as soon
 * as they are chosen. The other settings are written into the window's copies, filled by
 * before_drawing, and are applied by after_drawing. For the fields of edited_ the controls gather
 * their results in changed_; golden mode and order are recognised later by comparison.
 */
#include "windows/settings_window.hpp"

#include "kavelon_app/app.hpp"
#include "kavelon_ui/wheel.hpp"
#include "widgets/widgets.hpp"
#include "windows/settings_widgets.hpp"

namespace kavelon_app {

namespace {

namespace keys {
constexpr i18n::Key TITLE{198};
constexpr i18n::Key INTRO{662};
constexpr i18n::Key INTERFACE{130};
constexpr i18n::Key LANGUAGE{623};
constexpr i18n::Key THEME{624};
constexpr i18n::Key SYSTEM{625};
constexpr i18n::Key DARK{626};
constexpr i18n::Key LIGHT{627};
constexpr i18n::Key DETAIL{96};
constexpr i18n::Key ECONOMY{615};
constexpr i18n::Key STANDARD{559};
constexpr i18n::Key MAXIMUM{171};
constexpr i18n::Key ENCODING{97};
constexpr i18n::Key WEBP{98};
constexpr i18n::Key JPEG_HIGH{99};
constexpr i18n::Key JPEG_COMPACT{100};
constexpr i18n::Key ENCODING_HINT{101};
constexpr i18n::Key THUMB{465};
constexpr i18n::Key SMALL{172};
constexpr i18n::Key REGULAR{269};
constexpr i18n::Key LARGE{169};
constexpr i18n::Key MODE{871};
constexpr i18n::Key COMPLETE{872};
constexpr i18n::Key STRICT{873};
constexpr i18n::Key MODE_HINT{874};
constexpr i18n::Key ORDER{875};
constexpr i18n::Key HOTTEST{876};
constexpr i18n::Key COLDEST{877};
constexpr i18n::Key ORDER_HINT{878};
constexpr i18n::Key HASH{867};
constexpr i18n::Key AREA{868};
constexpr i18n::Key POINT{869};
constexpr i18n::Key HASH_HINT{870};
constexpr i18n::Key TTL{546};
constexpr i18n::Key TTL_HINT{236};
constexpr i18n::Key BUDGET{547};
constexpr i18n::Key BUDGET_HINT{548};
constexpr i18n::Key QUALITY{549};
constexpr i18n::Key QUALITY_HINT{550};
constexpr i18n::Key MARKED{351};
constexpr i18n::Key HIDE{519};
constexpr i18n::Key HIDE_HINT{540};
constexpr i18n::Key TIMING_CAPTION{188};
constexpr i18n::Key TIMING{189};
constexpr i18n::Key TIMING_HINT{190};
constexpr i18n::Key RELAY_CAPTION{191};
constexpr i18n::Key RELAY{192};
constexpr i18n::Key RELAY_HINT{193};
constexpr i18n::Key CACHE_DIR{142};
}  // namespace keys

using widgets::text;
using namespace settings_widgets;

}  // namespace

std::string SettingsWindow::title() const { return text(keys::TITLE); }
// Returns the application's own flag by reference, so whoever draws the window can close it by
// writing to it.
bool& SettingsWindow::open_flag(KavelonApp& app) const { return app.windows.settings; }

void SettingsWindow::contents(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    widgets::wrapped(text(keys::INTRO));
    ImGui::Separator();
    widgets::strong(text(keys::INTERFACE));
    interface_grid(app);
    ImGui::Separator();
    settings_grid(ctx);
    // The usage line and the clear button make sense only with a store behind them; the separator
    // goes with them.
    if (app.backends.preview_store) {
        ImGui::Separator();
        cache_rows(app);
    }
    privacy(app);
}

void SettingsWindow::interface_grid(KavelonApp& app) {
    if (!begin_grid("kavelon_lang_grid")) return;
    caption(keys::LANGUAGE);
    // A local copy, so that the change reaches the application through set_language and not by a
    // direct write.
    i18n::Lang lang = app.chrome.language;
    // Each language's own name, whatever the interface shows.
    if (choice<i18n::Lang>("##settings_language", lang, {{i18n::Lang::Ru, "Русский"}, {i18n::Lang::En, "English"}})) {
        app.set_language(lang);
    }
    caption(keys::THEME);
    using kavelon_settings::Theme;
    // Handled like the language: the setter gets the choice at once, and neither edited_ nor
    // changed_ is involved.
    Theme theme = app.chrome.theme;
    if (choice<Theme>("##settings_theme", theme,
                      {{Theme::System, text(keys::SYSTEM)}, {Theme::Dark, text(keys::DARK)}, {Theme::Light, text(keys::LIGHT)}})) {
        app.set_theme(theme);
    }
    ImGui::EndTable();
}

void SettingsWindow::settings_grid(kavelon_ui::UiContext& ctx) {
    using namespace kavelon_settings;
    using kavelon_domain::GoldenMode;
    using kavelon_domain::GoldenOrder;
    using kavelon_domain::HashAlgorithm;
    // When the table is not open, the rows are skipped and the copies stay as before_drawing left
    // them, so nothing is stored from them.
    if (!begin_grid("kavelon_settings_grid")) return;
    caption(keys::DETAIL);
    // The |= evaluates its right side whatever changed_ already holds. A short-circuiting || would
    // stop drawing the controls that follow a changed one. The text after ## is an ID and is not
    // shown.
    changed_ |= choice<PreviewDetail>("##settings_preview_detail", edited_.detail,
                                      {{PreviewDetail::Economy, with_pixels(keys::ECONOMY, 2560)},
                                       {PreviewDetail::Standard, with_pixels(keys::STANDARD, 4096)},
                                       {PreviewDetail::Maximum, with_pixels(keys::MAXIMUM, 6144)}});
    caption(keys::ENCODING);
    changed_ |= choice<PreviewCacheEncoding>("##settings_preview_cache_encoding", edited_.cache_encoding,
                                             {{PreviewCacheEncoding::LosslessWebp, text(keys::WEBP)},
                                              {PreviewCacheEncoding::JpegHigh, text(keys::JPEG_HIGH)},
                                              {PreviewCacheEncoding::JpegCompact, text(keys::JPEG_COMPACT)}});
    widgets::hover(keys::ENCODING_HINT);
    caption(keys::THUMB);
    changed_ |= choice<ThumbnailSize>("##settings_thumbnail_size", edited_.thumb,
                                      {{ThumbnailSize::Small, with_pixels(keys::SMALL, 256)},
                                       {ThumbnailSize::Regular, with_pixels(keys::REGULAR, 320)},
                                       {ThumbnailSize::Large, with_pixels(keys::LARGE, 512)}});
    caption(keys::MODE);
    // The result is dropped on purpose: after_drawing compares mode_ with the live mode. Setting
    // changed_ here would store the whole settings struct for a value that is not in it.
    choice<GoldenMode>("##settings_golden_mode", mode_,
                       {{GoldenMode::Complete, text(keys::COMPLETE)}, {GoldenMode::Strict, text(keys::STRICT)}});
    widgets::hover(keys::MODE_HINT);
    caption(keys::ORDER);
    // Compared in after_drawing like the mode, which also sorts the existing sets again.
    choice<GoldenOrder>("##settings_golden_order", order_,
                        {{GoldenOrder::HottestFirst, text(keys::HOTTEST)}, {GoldenOrder::ColdestFirst, text(keys::COLDEST)}});
    widgets::hover(keys::ORDER_HINT);
    caption(keys::HASH);
    // A different algorithm has a heavy effect: apply_settings_change drops the preview keys and
    // asks for the stored previews to be cleared.
    changed_ |= choice<HashAlgorithm>("##settings_hash_algorithm", edited_.hash,
                                      {{HashAlgorithm::AreaAverage, text(keys::AREA)},
                                       {HashAlgorithm::PointSample, text(keys::POINT)}});
    widgets::hover(keys::HASH_HINT);
    caption(keys::TTL);
    // Stays within 1 to 365 and moves by about one for each pixel dragged.
    changed_ |= number_field(ctx, "##settings_ttl", edited_.ttl, 1, 365, 1.0f);
    widgets::hover(keys::TTL_HINT);
    caption(keys::BUDGET);
    // The speed of 16 makes the wide range reachable by dragging: 10 pixels to the right take 1024
    // to about 1184. The ends, 64 and 32768, hold for typed values as well.
    changed_ |= number_field(ctx, "##settings_budget", edited_.budget, 64, 32768, 16.0f);
    widgets::hover(keys::BUDGET_HINT);
    caption(keys::QUALITY);
    // Scopes the slider's short ID, so that "##quality" cannot clash with the same ID elsewhere in
    // the window. The matching PopID must stay after the slider.
    ImGui::PushID("kavelon_export_quality");
    ImGui::SetNextItemWidth(-FLT_MIN);
    // ImGui reads the limits through untyped pointers, so they must have the type named in the
    // call, an unsigned byte like the quality itself. An int here would be read wrongly.
    const std::uint8_t low = 1;
    const std::uint8_t high = 100;
    // In the format %% prints one percent sign, so 90 shows as "90 %". The clamp flag also covers
    // values typed into the slider.
    changed_ |= ImGui::SliderScalar("##quality", ImGuiDataType_U8, &edited_.quality, &low, &high, "%u %%",
                                    ImGuiSliderFlags_AlwaysClamp);
    // Must follow the slider directly, since it acts on the last item; the same limits keep the
    // wheel within 1 to 100.
    changed_ |= kavelon_ui::wheel::wheel_step(ctx, kavelon_ui::wheel::WheelItem::last(), edited_.quality, low, high);
    ImGui::PopID();
    widgets::hover(keys::QUALITY_HINT);
    caption(keys::MARKED);
    // Clicking the label flips the value too, and this is reported as a change like a click on the
    // box.
    changed_ |= wrapped_checkbox(text(keys::HIDE), edited_.hide_rejected);
    widgets::hover(keys::HIDE_HINT);
    caption(keys::TIMING_CAPTION);
    changed_ |= wrapped_checkbox(text(keys::TIMING), edited_.frame_timing);
    widgets::hover(keys::TIMING_HINT);
    caption(keys::RELAY_CAPTION);
    changed_ |= wrapped_checkbox(text(keys::RELAY), edited_.relay);
    widgets::hover(keys::RELAY_HINT);
    // Filled by before_drawing only when there is a store. The row shows the path as text and
    // offers no way to edit it.
    if (locations_) {
        caption(keys::CACHE_DIR);
        widgets::wrapped(kavelon_domain::source::display_path(locations_->previews));
    }
    // Reached only after begin_grid returned true, as ImGui requires for EndTable.
    ImGui::EndTable();
}

}  // namespace kavelon_app
