/*
 * Turns the state of the view into render commands for a worker and brings the worker's answers
 * back into the entries. request_render picks the job and the recipe for one frame and sends them
 * without waiting. poll empties the message channel without blocking and passes each message to
 * apply_message, which finds the entry by photo id, since indexes can shift while a render is
 * under way.
 */
#include <algorithm>
#include <ranges>

#include "kavelon_base/log.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_edit/compare/comparison.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_edit {
namespace {

using kavelon_domain::EditRecipe;
using kavelon_domain::PublicationProfile;
using render::Message;
using render::RenderJob;

// The two profiles that keep the frame's size show no publication preview.
bool publication_preview(const kavelon_domain::PublicationSettings& settings) {
    return settings.profile != PublicationProfile::Original &&
           settings.profile != PublicationProfile::TelegramFile;
}

// The frame being cropped shows its whole straightened image.
EditRecipe uncropped_under_tool(EditRecipe recipe, bool under_tool) {
    // Only the crop is reset, so the other edits still show under the tool.
    if (under_tool) recipe.crop = kavelon_domain::NormalizedCrop{};
    return recipe;
}

}  // namespace

void Comparison::request_render(std::size_t index) {
    if (index >= entries.size()) return;
    const bool originals = before_after || held_original;
    const bool against_reference =
        difference.enabled && reference && *reference < entries.size() && *reference != index;
    RenderJob job;
    // The reference itself fails this test and, with the difference view on, skips the publication
    // branch too, so it keeps the default job.
    if (against_reference) {
        const std::size_t ref = *reference;
        const bool plain_reference = difference.originals || originals;
        job.kind = RenderJob::Difference{
            entries[ref].id, difference,
            plain_reference ? EditRecipe{}
                            : uncropped_under_tool(entries[ref].recipe, crop_tool && active == ref)};
    } else if (!difference.enabled && publication_preview(publication)) {
        job.kind = RenderJob::Publication{publication};
    }
    // difference.originals strips the edits only from a frame set against the reference. With that
    // flag alone, the reference's own picture keeps its edits.
    const bool plain_frame = originals || (against_reference && difference.originals);
    const EditRecipe recipe = plain_frame
                                  ? EditRecipe{}
                                  : uncropped_under_tool(entries[index].recipe, crop_tool && active == index);
    // A worker that is gone drops the request; poll reports the frames.
    (void)commands.send(render::Command{render::Command::Render{entries[index].id, recipe, std::move(job)}});
}

void Comparison::request_render_all() {
    for (std::size_t i = 0; i < entries.size(); ++i) request_render(i);
}

void Comparison::poll() {
    for (;;) {
        auto message = messages.try_recv();
        if (message) {
            apply_message(std::move(*message));
            continue;
        }
        if (message.error() == kavelon_base::RecvError::Disconnected) {
            for (Entry& e : entries) {
                // Without this, a frame still being prepared would wait for a message that cannot
                // come.
                if (e.preparing()) e.error = i18n::Message(i18n::keys::the_frame_cannot_be_prepared);
            }
        }
        return;
    }
}

void Comparison::apply_message(Message message) {
    const auto entry = std::ranges::find(entries, message.photo(), &Entry::id);
    // An answer for a frame removed in the meantime is dropped.
    if (entry == entries.end()) return;
    if (auto* rendered = std::get_if<Message::Rendered>(&message.value)) {
        const std::string name = "kavelon_compare_" + rendered->photo.text();
        const auto texture = textures_ ? textures_->upload(name, rendered->image) : std::nullopt;
        if (!texture) {
            LOG_WARN("compare", "texture of {} refused",
                     kavelon_domain::photo_key::path_token(rendered->photo.view()));
            // Leaves before the fields below change, so the old texture stays paired with the
            // recipe it was rendered from.
            return;
        }
        entry->texture = FrameTexture::owned(*texture, textures_);
        entry->rendered_recipe = rendered->recipe;
        entry->is_difference = rendered->difference;
        // A difference render brings no histograms, so those of the earlier picture must go.
        if (rendered->histograms)
            entry->histograms = std::move(*rendered->histograms);
        else
            entry->histograms.reset();
        // A successful render clears an earlier failure.
        entry->error.reset();
    } else if (auto* proposal = std::get_if<Message::AutoEnhance>(&message.value)) {
        entry->auto_recipe = proposal->recipe;
    } else if (auto* exif = std::get_if<Message::Exif>(&message.value)) {
        entry->exif = std::move(exif->summary);
    } else if (const auto* source = std::get_if<Message::SourceSize>(&message.value)) {
        entry->source_size = source->size;
    } else if (auto* failed = std::get_if<Message::Failed>(&message.value)) {
        entry->error = i18n::Message::verbatim(std::move(failed->text));
    }
}

}  // namespace kavelon_edit
