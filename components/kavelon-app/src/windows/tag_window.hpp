#pragma once
// The "Tags" window: create, search, rename, recolour, order, flag and
// delete tags, drag them onto frames and choose the gallery's tag filter.
// The rows only ask; their requests are carried out after the list.

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kavelon_app/windows/floating_window.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_tags/tag_tree.hpp"
#include "kavelon_tags/tag_window_state.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app {

class TagWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_tag_window"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    // Never narrower than its widest row and as tall as its contents, so
    // that every row's buttons are read whole whatever the tag's name and
    // the assignment button say.
    WindowLook look() const override {
        WindowLook look{WindowKind::Placed, true, ImVec2(340.0f, 0.0f), {}};
        look.min_size.x = rows_width_;
        look.fits_height = true;
        return look;
    }
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;

private:
    // The listed rows, made again only when the catalogue or the view moved.
    struct Listing {
        std::uint64_t revision = 0;
        std::string filter;
        bool export_order = false;
        bool tree = false;
        std::set<std::string> collapsed;
        std::vector<kavelon_tags::TagTreeRow> rows;
    };
    const std::vector<kavelon_tags::TagTreeRow>& listed_rows(const KavelonApp& app);
    std::optional<Listing> listing_;
    float rows_width_ = 0.0f;  // as the last frame measured its rows
};

namespace tag_window {

using kavelon_domain::Tag;
using kavelon_domain::TagColor;
using kavelon_domain::TagId;

// What the rows of one frame asked for.
struct RowRequests {
    std::optional<std::pair<TagId, TagColor>> recolor;
    std::optional<std::pair<TagId, std::int64_t>> step;
    std::optional<std::pair<TagId, std::size_t>> move_to;  // a dropped tag and the row it fell on
    std::optional<std::pair<TagId, bool>> exported;
    std::optional<TagId> remove;
    std::optional<TagId> toggle_on_targets;
    std::optional<std::pair<TagId, std::string>> rename;
};

// What a tag row needs to know besides the row.
struct RowContext {
    kavelon_tags::TagWindowState& state;
    std::optional<TagId>& pending_delete;
    std::span<const kavelon_domain::PhotoId> targets;
    // Every target carries the tag.
    std::function<bool(const TagId&)> on_all_targets;
};

void folder_row(const kavelon_tags::TagTreeRow& row, kavelon_tags::TagWindowState& state);
void rename_row(const kavelon_tags::TagTreeRow& row, kavelon_tags::TagWindowState& state,
                RowRequests& requests);
void tag_row(const kavelon_tags::TagTreeRow& row, std::size_t index, const RowContext& context,
             RowRequests& requests);

// Shared by the window's parts.
using kavelon_ui::error_text;
inline constexpr float INDENT = 16.0f;
inline constexpr float LIST_MAX_HEIGHT = 260.0f;
inline constexpr const char* LIST_ID = "kavelon_tag_list";
[[nodiscard]] std::string text(i18n::Key key);
// Hover text of the last item, also while it is disabled.
void hover(i18n::Key key);
[[nodiscard]] ImU32 selection_colour();

}  // namespace tag_window

}  // namespace kavelon_app
