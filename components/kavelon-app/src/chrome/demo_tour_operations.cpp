/*
 * Connects the demo tour's steps to the real application by forwarding each operation to the
 * gallery, selection, comparison or catalogue. Questions are answered with copies, and an absent
 * gallery or comparison becomes an empty optional, so the steps can test for it without reaching
 * into the application.
 */
#include "kavelon_app/app.hpp"
#include "kavelon_app/chrome/demo_tour.hpp"

namespace kavelon_app::demo_tour {

using kavelon_domain::PhotoId;

// A missing gallery and an empty one look the same here; the member function below tells them
// apart.
std::vector<PhotoId> frame_ids(const KavelonApp& app) {
    std::vector<PhotoId> ids;
    if (!app.gallery.gallery) return ids;
    ids.reserve(app.gallery.gallery->items.size());
    for (const auto& item : app.gallery.gallery->items) ids.push_back(item.id);
    return ids;
}

std::optional<std::vector<PhotoId>> AppOperations::frame_ids() const {
    // No value means there is no gallery yet, an empty list means it has no items. The tour's
    // first step waits on the former and stops on the latter.
    if (!app_.gallery.gallery) return std::nullopt;
    return demo_tour::frame_ids(app_);
}

void AppOperations::toggle_selection(const PhotoId& id) { app_.toggle_selection(id); }

std::vector<PhotoId> AppOperations::comparison_set() const {
    const auto ids = app_.selection.comparison.ids();
    return {ids.begin(), ids.end()};
}

void AppOperations::start_comparison(kavelon_ui::UiContext& ctx) { (void)app_.start_comparison(ctx); }

std::optional<kavelon_domain::EditRecipe> AppOperations::first_compare_recipe() const {
    if (!app_.compare.open) return std::nullopt;
    const auto recipes = app_.compare.open->recipes();
    // An open comparison without recipes counts as having none, which keeps front() off an empty
    // list.
    if (recipes.empty()) return std::nullopt;
    return recipes.front().recipe;
}

void AppOperations::set_compare_recipe(const kavelon_domain::EditRecipe& recipe) {
    if (app_.compare.open) app_.compare.open->set_recipe(0, recipe);
}

void AppOperations::set_compare_crop(const kavelon_domain::NormalizedCrop& crop) {
    if (app_.compare.open) app_.compare.open->set_crop(0, crop);
}

void AppOperations::toggle_reject(const PhotoId& id) { app_.catalogue.marks.toggle_reject(id); }

bool AppOperations::any_marked_for_deletion() const { return !app_.catalogue.marks.panel().queue.empty(); }

void AppOperations::request_deletion_review() { app_.request_deletion_review(); }

bool AppOperations::has_tags() const { return app_.catalogue.tags.catalog().size() > 0; }

std::expected<void, std::string> AppOperations::create_tag(std::string_view name, kavelon_domain::TagColor color) {
    auto created = app_.catalogue.tags.create_tag(name, color);
    // The tour handles reasons as plain text, so the error is reduced to its display form.
    if (!created) return std::unexpected(created.error().display());
    return {};
}

void AppOperations::export_plain(const std::filesystem::path& folder, const std::vector<PhotoId>& ids) {
    // The export call takes no ids, so the frames must be checked in the selection before it runs.
    app_.selection.check_only(ids);
    app_.export_selection_to_tree_folder(folder, TreeExportRequest::Plain);
}

}  // namespace kavelon_app::demo_tour
