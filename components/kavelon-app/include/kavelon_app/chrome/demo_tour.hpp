#pragma once
// The demo tour: the program walks a folder of the user's own photos
// through its main features, one step at a time, by the same operations a
// person would use. Every edit is a stored recipe and the export writes
// copies, so the originals never change. UI thread only.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kavelon_domain/edits/recipe.hpp"
#include "kavelon_domain/ids.hpp"
#include "kavelon_domain/tag.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_app {

// Steps 0..10; 11 is finished and is also the "of" number shown.
inline constexpr std::uint64_t DEMO_TOUR_STEPS = 11;
// Seconds of unpaused frame time per automatic step.
inline constexpr float DEMO_TOUR_INTERVAL = 1.2f;
// The strip asks for a frame this often, so the tour moves without input.
inline constexpr double DEMO_TOUR_REPAINT_SECONDS = 0.1;

inline constexpr std::string_view DEMO_TOUR_TAG_NAME = "Демо";
inline constexpr kavelon_domain::TagColor DEMO_TOUR_TAG_COLOR{229, 57, 53};
inline constexpr kavelon_domain::NormalizedCrop DEMO_TOUR_CROP{0.1f, 0.1f, 0.8f, 0.8f};
inline constexpr float DEMO_TOUR_BRIGHTNESS = 0.2f;
inline constexpr float DEMO_TOUR_CONTRAST = 0.1f;

// What the tour's steps do to the application: its own operations, nothing
// of their own.
class DemoTourApp {
public:
    virtual ~DemoTourApp() = default;

    // The frames of the installed gallery in gallery order; none while no
    // gallery is installed (it is still loading).
    [[nodiscard]] virtual std::optional<std::vector<kavelon_domain::PhotoId>> frame_ids() const = 0;
    virtual void toggle_selection(const kavelon_domain::PhotoId& id) = 0;
    // The comparison set in its order.
    [[nodiscard]] virtual std::vector<kavelon_domain::PhotoId> comparison_set() const = 0;
    virtual void start_comparison(kavelon_ui::UiContext& ctx) = 0;
    // The open comparison's first frame's recipe; none without a comparison.
    [[nodiscard]] virtual std::optional<kavelon_domain::EditRecipe> first_compare_recipe() const = 0;
    // On frame 0 of the open comparison, which spreads it while synchronised.
    virtual void set_compare_recipe(const kavelon_domain::EditRecipe& recipe) = 0;
    virtual void set_compare_crop(const kavelon_domain::NormalizedCrop& crop) = 0;
    virtual void toggle_reject(const kavelon_domain::PhotoId& id) = 0;
    [[nodiscard]] virtual bool any_marked_for_deletion() const = 0;
    virtual void request_deletion_review() = 0;
    [[nodiscard]] virtual bool has_tags() const = 0;
    // The failure's text when the tag could not be created.
    virtual std::expected<void, std::string> create_tag(std::string_view name, kavelon_domain::TagColor color) = 0;
    // The frames become the ordered multi-selection and are copied into
    // `folder` in the plain layout by the routing copy.
    virtual void export_plain(const std::filesystem::path& folder, const std::vector<kavelon_domain::PhotoId>& ids) = 0;
};

struct DemoTour {
    std::filesystem::path print_dir;         // the chosen folder's "print"
    std::optional<std::string> stop_reason;  // only its presence is read
    std::uint64_t step = 0;                  // the next step; 11 finished
    float timer = 0.0f;                      // seconds towards the next automatic step
    bool paused = false;

    [[nodiscard]] bool finished() const { return step >= DEMO_TOUR_STEPS; }
    [[nodiscard]] bool stopped() const { return stop_reason.has_value(); }
};

class KavelonApp;

namespace demo_tour {

// Performs the tour's current step on the application and moves it on. The
// error is why a step failed; the tour's stop reason is what the user sees.
std::expected<void, std::string> step(DemoTour& tour, DemoTourApp& app, kavelon_ui::UiContext& ctx);

// The ids of all frames of the current gallery in gallery order; empty
// without a gallery.
[[nodiscard]] std::vector<kavelon_domain::PhotoId> frame_ids(const KavelonApp& app);

// The tour's operations on the application object itself.
class AppOperations final : public DemoTourApp {
public:
    explicit AppOperations(KavelonApp& app) : app_(app) {}

    std::optional<std::vector<kavelon_domain::PhotoId>> frame_ids() const override;
    void toggle_selection(const kavelon_domain::PhotoId& id) override;
    std::vector<kavelon_domain::PhotoId> comparison_set() const override;
    void start_comparison(kavelon_ui::UiContext& ctx) override;
    std::optional<kavelon_domain::EditRecipe> first_compare_recipe() const override;
    void set_compare_recipe(const kavelon_domain::EditRecipe& recipe) override;
    void set_compare_crop(const kavelon_domain::NormalizedCrop& crop) override;
    void toggle_reject(const kavelon_domain::PhotoId& id) override;
    bool any_marked_for_deletion() const override;
    void request_deletion_review() override;
    bool has_tags() const override;
    std::expected<void, std::string> create_tag(std::string_view name, kavelon_domain::TagColor color) override;
    void export_plain(const std::filesystem::path& folder, const std::vector<kavelon_domain::PhotoId>& ids) override;

private:
    KavelonApp& app_;
};

// The caption of the step the next advance performs (0..10).
[[nodiscard]] i18n::Key caption(std::uint64_t step);

// What the strip's buttons answered in a frame.
struct StripAnswers {
    bool close = false;
    bool next = false;
    bool pause = false;  // "Pause" or "Continue"
};

// Adds the frame's time step (negative counts as 0) while the tour runs
// unpaused; true when an automatic step fell due, which resets the timer.
bool tick(DemoTour& tour, float delta_seconds);

// Applies the strip's answers after drawing: false when the tour is to be
// dropped (Close). `paused_shown` is the state the strip showed; `step`
// performs one step.
bool apply(DemoTour& tour, const StripAnswers& answers, bool paused_shown, bool due,
           const std::function<void(DemoTour&)>& step);

// Draws the strip's content: the title, the step or the closing line, the
// buttons and the print folder below.
StripAnswers draw_strip(const DemoTour& tour);

}  // namespace demo_tour

}  // namespace kavelon_app
