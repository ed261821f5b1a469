/*
 * Renders one frame with the operation its job asks for: the recipe alone, the publication
 * preview, or the difference from a reference frame. std::visit picks the matching overload of
 * JobRunner.
 */
#include "kavelon_edit/render/engine.hpp"
#include "kavelon_image/difference.hpp"
#include "kavelon_image/publication.hpp"

namespace kavelon_edit::render {
namespace {

using kavelon_image::Rgba8Image;
using Frames = std::map<kavelon_domain::PhotoId, Rgba8Image>;

// Holds references only, so it must not outlive the render_one call that builds it.
struct JobRunner {
    const kavelon_domain::EditRecipe& recipe;
    const Rgba8Image& frame;
    const Frames& frames;

    std::optional<RenderResult> operator()(const RenderJob::Plain&) const {
        return with_histograms(Rgba8Image::apply(frame, recipe));
    }
    std::optional<RenderResult> operator()(const RenderJob::Publication& job) const {
        return with_histograms(kavelon_image::publication::render_publication(frame, recipe, job.settings));
    }
    std::optional<RenderResult> operator()(const RenderJob::Difference& job) const {
        const auto reference = frames.find(job.reference);
        // The reference may not be decoded yet; the engine then sends nothing for this frame.
        if (reference == frames.end()) return std::nullopt;
        const Rgba8Image rendered_reference = Rgba8Image::apply(reference->second, job.reference_recipe);
        const Rgba8Image rendered = Rgba8Image::apply(frame, recipe);
        // Both sides have their recipes applied before they are compared. The null histograms make
        // the view drop its old ones.
        return RenderResult{kavelon_image::difference::difference(rendered_reference, rendered, job.settings),
                            true, nullptr};
    }

    static RenderResult with_histograms(Rgba8Image image) {
        // Computed before the image is moved into the result.
        auto histograms = std::make_unique<Histograms>(kavelon_image::histogram::compute(image));
        return RenderResult{std::move(image), false, std::move(histograms)};
    }
};

}  // namespace

std::optional<RenderResult> render_one(const kavelon_domain::EditRecipe& recipe, const RenderJob& job,
                                       const Rgba8Image& frame, const Frames& frames) {
    return std::visit(JobRunner{recipe, frame, frames}, job.kind);
}

}  // namespace kavelon_edit::render
