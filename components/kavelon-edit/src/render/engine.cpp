/*
 * Runs one batch of commands on the worker: decodes the loads, proposes an automatic recipe for
 * photos that have none yet, then renders. Decoded frames and proposals stay in the engine between
 * batches, so a later render needs no new decode. Decoding and rendering run in parallel, but
 * messages are sent from the calling thread once the parallel part is over. A false return means
 * that a message could not be sent, and the remaining steps are skipped.
 */
#include "kavelon_edit/render/engine.hpp"

#include <exception>

#include "kavelon_base/log.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_image/enhance.hpp"
#include "kavelon_preview/media_source.hpp"
#include "render/parallel.hpp"

namespace kavelon_edit::render {
namespace {

using kavelon_domain::PhotoId;
using kavelon_image::Rgba8Image;
using Loads = std::map<PhotoId, Command::Load>;
using Renders = std::map<PhotoId, Command::Render>;

struct Decoded {
    PhotoId photo;
    std::filesystem::path path;
    std::expected<Rgba8Image, std::string> image;
};

struct Finished {
    PhotoId photo;
    kavelon_domain::EditRecipe recipe;
    // No value when the render threw or had no reference frame; no message is sent then.
    std::optional<RenderResult> result;
};

// Newest request per photo; a load also asks for a plain render of its recipe.
void coalesce(std::vector<Command>& batch, Loads& loads, Renders& renders) {
    // Later commands replace earlier ones: Render r1, Load r0, Render r2 for one photo leave one
    // load and a render with r2.
    for (Command& command : batch) {
        if (auto* load = std::get_if<Command::Load>(&command.value)) {
            // Copies the recipe first; the next line moves the load away.
            renders.insert_or_assign(load->photo, Command::Render{load->photo, load->recipe, RenderJob{}});
            loads.insert_or_assign(load->photo, std::move(*load));
        } else {
            auto& render = std::get<Command::Render>(command.value);
            renders.insert_or_assign(render.photo, std::move(render));
        }
    }
}

bool deliver(kavelon_base::Sender<Message>& messages, Message message) {
    return messages.send(std::move(message)).has_value();
}

}  // namespace

bool RenderEngine::process(std::vector<Command> batch, kavelon_base::Sender<Message>& messages) {
    Loads loads;
    Renders renders;
    coalesce(batch, loads, renders);
    // The order matters: proposals and renders read the frames that decode_loads stores.
    return decode_loads(loads, renders, messages) && propose_enhancements(renders, messages) &&
           render_all(renders, messages);
}

bool RenderEngine::decode_loads(const Loads& loads, Renders& renders,
                                kavelon_base::Sender<Message>& messages) {
    std::vector<const Command::Load*> jobs;
    // The pointers refer into the map, which stays unchanged while the jobs run.
    for (const auto& [photo, load] : loads) jobs.push_back(&load);
    auto decoded = run_parallel(jobs, [this](const Command::Load* load) {
        // The failure text speaks the language of the view that asked.
        i18n::set_current_lang(load->lang);
        // run_parallel allows no exception out of a job, so it becomes a failure of this photo
        // alone.
        try {
            return Decoded{load->photo, load->path, decode_(load->path)};
        } catch (const std::exception& e) {
            auto text = i18n::tr_format(i18n::keys::failed_to_open_the_frame_error,
                                        {{"error", i18n::Arg::text(e.what())}});
            return Decoded{load->photo, load->path, std::unexpected(std::move(text))};
        }
    });
    for (Decoded& d : decoded) {
        if (!d.image) {
            // Without this, a frame decoded earlier could be rendered in this batch and its
            // message would clear the failure in the view.
            renders.erase(d.photo);
            if (!deliver(messages, Message{Message::Failed{d.photo, std::move(d.image.error())}}))
                return false;
            continue;
        }
        // Size and EXIF are extras: if one cannot be read, the photo is still kept and rendered.
        if (const auto size = kavelon_preview::media_source::image_dimensions(d.path)) {
            const kavelon_image::ImageSize upright{size->first, size->second};
            if (!deliver(messages, Message{Message::SourceSize{d.photo, upright}})) return false;
        }
        if (auto summary = kavelon_preview::media_source::try_exif_summary(d.path)) {
            if (!deliver(messages, Message{Message::Exif{d.photo, std::move(*summary)}})) return false;
        }
        frames_.insert_or_assign(d.photo, std::move(*d.image));
    }
    return true;
}

bool RenderEngine::propose_enhancements(const Renders& renders, kavelon_base::Sender<Message>& messages) {
    for (const auto& [photo, render] : renders) {
        const auto frame = frames_.find(photo);
        // The proposal is made once per photo, so later renders do not repeat it.
        if (frame == frames_.end() || auto_enhance_.contains(photo)) continue;
        const auto recipe = kavelon_image::enhance::auto_enhance(frame->second);
        auto_enhance_.emplace(photo, recipe);
        if (!deliver(messages, Message{Message::AutoEnhance{photo, recipe}})) return false;
    }
    return true;
}

bool RenderEngine::render_all(const Renders& renders, kavelon_base::Sender<Message>& messages) const {
    std::vector<std::pair<const Command::Render*, const Rgba8Image*>> jobs;
    for (const auto& [photo, render] : renders) {
        // A photo with no decoded frame is passed over without a message.
        if (const auto frame = frames_.find(photo); frame != frames_.end())
            jobs.emplace_back(&render, &frame->second);
    }
    // The threads share frames_ read-only; a difference job also looks up its reference there.
    auto finished = run_parallel(jobs, [this](const auto& job) {
        const auto& [render, frame] = job;
        try {
            return Finished{render->photo, render->recipe,
                            render_one(render->recipe, render->job, *frame, frames_)};
        } catch (const std::exception& e) {
            LOG_WARN("compare", "render of {} failed: {}",
                     kavelon_domain::photo_key::path_token(render->photo.view()), e.what());
            return Finished{render->photo, render->recipe, std::nullopt};
        }
    });
    for (Finished& f : finished) {
        if (!f.result) continue;
        // The recipe goes back with the image, so the view can tell which edits it shows.
        Message message{Message::Rendered{f.photo, f.recipe, std::move(f.result->image), f.result->difference,
                                          std::move(f.result->histograms)}};
        if (!deliver(messages, std::move(message))) return false;
    }
    return true;
}

}  // namespace kavelon_edit::render
