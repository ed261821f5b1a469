#pragma once
// The routing folders window and the confirmation of a copy into several
// folders.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelon_app/windows/floating_window.hpp"
#include "kavelon_export/plan.hpp"
#include "kavelon_settings/export_layout.hpp"

namespace kavelon_app {

// What the routing window's controls asked for this frame.
struct RoutingAnswer {
    std::optional<std::size_t> activate;
    std::optional<std::size_t> remove;
    bool create = false;
    bool browse = false;  // "Add folder…"
    bool layout_changed = false;
};

[[nodiscard]] std::string capacity_label(kavelon_settings::CapacityProfile profile);
// A chosen format is dropped wherever it stands; another is appended, so
// the list keeps the order of choice.
void toggle_print_format(std::vector<std::string>& formats, std::string_view token);
// No links for edited copies or disc images.
[[nodiscard]] bool links_control_shown(const kavelon_settings::ExportLayoutSetting& layout);

enum class PreviewLook : std::uint8_t { Plain, Faint, Error };
struct PreviewLine {
    PreviewLook look = PreviewLook::Plain;
    std::string text;
    friend bool operator==(const PreviewLine&, const PreviewLine&) = default;
};
// The export preview's lines below its heading.
[[nodiscard]] std::vector<PreviewLine> preview_lines(const kavelon_export::ExportSummary& preview,
                                                     bool volumes);

void render_routing_window(KavelonApp& app, RoutingAnswer& answer);
void apply_routing_answer(KavelonApp& app, const RoutingAnswer& answer);

// "Routing folders": placed, 460 points wide at first.
class RoutingWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_routing_window"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    WindowLook look() const override;
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;

private:
    RoutingAnswer answer_;
};

struct ConfirmAnswer {
    bool copy = false;
    bool cancel = false;
};

// "Copying into several folders": anchored, no close button.
class ExportConfirmWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_export_confirm"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    WindowLook look() const override;
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;

private:
    ConfirmAnswer answer_;
};

}  // namespace kavelon_app
