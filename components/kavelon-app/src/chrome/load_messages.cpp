// The load session's messages, handled in the frame in which they arrive.

#include <chrono>
#include <variant>

#include "chrome/load_messages.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_ui/log_buffer.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;
using kavelon_preview::LoadMessage;
using kavelon_ui::log_buffer::Level;

constexpr std::string_view TARGET = "load";

std::uint64_t unix_seconds_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock set before 1970 gives 0 instead of wrapping to a huge unsigned number.
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

i18n::Arg count_arg(std::size_t n) { return i18n::Arg::integer(static_cast<std::int64_t>(n)); }

// The public-link window shows the reason without the prefix that the
// status line keeps.
i18n::Message without_read_prefix(const i18n::Message& text) {
    if (auto reason = text.placed(keys::failed_to_read_the_folder_error, "error")) return std::move(*reason);
    return text;
}

}  // namespace

void report_load_failure(KavelonApp& app, const std::optional<kavelon_domain::PhotoSource>& source,
                         const i18n::Message& text) {
    kavelon_ui::log_buffer::record(Level::Error, TARGET, text.str());
    // Without a source, or with one that is not a public link, only the log and the status line
    // are told.
    const auto* share = source ? std::get_if<kavelon_domain::ShareLinkSource>(&*source) : nullptr;
    if (share) app.sources.share.show(share->link.link, without_read_prefix(text));
    app.chrome.status = text;
}

// What one message does; the drain decides how many are taken.
struct LoadMessageHandler {
    KavelonApp& app;
    kavelon_ui::UiContext& ctx;
    const kavelon_preview::GalleryLoadSession& session;
    // Set by any thumbnail that lands in a gallery; the caller reads it after the visit to
    // recompute similarity once for the whole batch.
    bool thumbnail_arrived = false;

    // Zero while no gallery is installed.
    std::size_t frames() const { return app.gallery.gallery ? app.gallery.gallery->items.size() : 0; }
    const kavelon_domain::ShareLinkSource* share() const {
        return app.gallery.source ? std::get_if<kavelon_domain::ShareLinkSource>(&*app.gallery.source)
                                  : nullptr;
    }

    void operator()(LoadMessage::Gallery& m) {
        // The payload is moved out, which is why the message comes by non-const reference.
        if (m.gallery) app.install_gallery(std::move(*m.gallery));
    }

    void operator()(LoadMessage::Thumbnail& m) {
        const auto& image = m.image;
        const auto texture =
            ctx.textures().create(static_cast<int>(image.width), static_cast<int>(image.height), image.pixels,
                                  kavelon_ui::TextureFilter::Linear);
        auto& area = app.gallery;
        if (area.gallery) {
            // The hash is set even if the texture could not be created, since similarity depends
            // only on the hashes.
            if (const auto at = area.item_index.find(*area.gallery, m.id)) {
                area.gallery->items[*at].hash = kavelon_domain::PerceptualHash{m.perceptual_hash};
            }
            thumbnail_arrived = true;
        }
        if (m.cache_key) area.thumbnail_keys[m.id] = *m.cache_key;
        if (texture) {
            // try_emplace keeps an existing texture, so a repeated thumbnail must destroy the old
            // one before its handle is overwritten, or the texture would leak.
            const auto [slot, fresh] = area.thumbnails.try_emplace(m.id, *texture);
            if (!fresh) {
                ctx.textures().destroy(slot->second);
                slot->second = *texture;
            }
        }
        // A thumbnail that arrives clears an earlier failure of the same photo.
        area.thumbnail_errors.erase(m.id);
    }

    void operator()(LoadMessage::ThumbnailFailed& m) {
        kavelon_ui::log_buffer::record(
            Level::Warn, TARGET,
            "кадр " + kavelon_domain::photo_key::path_token(m.id.view()) + " не декодируется: " + m.error);
        app.gallery.thumbnail_errors.insert_or_assign(m.id, std::move(m.error));
    }

    void operator()(LoadMessage::Error& m) {
        report_load_failure(app, app.gallery.source, m.text);
        app.gallery.loading = false;
        app.gallery.load_progress = {};
        // Remembers whose final message was seen; poll_load compares this with its session when
        // the channel closes.
        app.gallery.load_ended = session.cancel();
    }

    void operator()(LoadMessage::Scanned& m) { app.gallery.load_progress.found = m.count; }

    void operator()(LoadMessage::Building& m) {
        // A total above zero switches LoadProgress::label to the processing text; until then it
        // shows the found count.
        app.gallery.load_progress.done = m.done;
        app.gallery.load_progress.total = m.total;
    }

    // The order matters: saving the link may put an error into the status, and the comparison with
    // the loading text below then leaves that error alone. A stream overwrites the status
    // regardless, and a notice overrides whatever was set before it.
    void operator()(LoadMessage::Done& m) {
        kavelon_ui::log_buffer::record(Level::Info, TARGET,
                                       "загрузка завершена: кадров " + std::to_string(frames()));
        app.gallery.loading = false;
        app.gallery.load_ended = session.cancel();
        if (const auto* link = share()) remember_share_link(link->link);
        auto& status = app.chrome.status;
        if (session.is_stream()) {
            status = frames() > 0 ? i18n::Message(keys::frames_count, {{"count", count_arg(frames())}})
                                  : i18n::Message(keys::there_are_no_photos_on_disk_yet);
        } else if (status == i18n::Message(keys::loading_the_gallery_dots)) {
            status = i18n::Message(keys::frames_count, {{"count", count_arg(frames())}});
        }
        // A listing cut off at its page limit says so last.
        if (m.notice) status = std::move(*m.notice);
    }

    void remember_share_link(const kavelon_domain::ShareLink& link) {
        auto& recent = app.sources.recent_shares;
        kavelon_settings::RecentShareLinksSetting::record(recent, link.api_key(), unix_seconds_now());
        const auto& settings = app.backends.settings;
        // Without a backend the link is remembered only in memory.
        if (!settings.has_backend()) return;
        if (auto stored = settings.store<kavelon_settings::RecentShareLinksSetting>(recent); !stored) {
            app.chrome.status = i18n::Message(keys::failed_to_save_the_settings_error,
                                                {{"error", i18n::Arg::text(stored.error())}});
        }
    }
};

// Takes a single message outside the poll, so it recomputes similarity itself.
void apply_load_message(KavelonApp& app, kavelon_ui::UiContext& ctx, const kavelon_preview::GalleryLoadSession& session,
                        LoadMessage& message) {
    LoadMessageHandler handle{app, ctx, session};
    std::visit(handle, message.value);
    if (handle.thumbnail_arrived && app.gallery.gallery) app.gallery.gallery->recompute_similarity();
}

// Drains every waiting message of the current session, then either puts the session back or ends
// the load.
void KavelonApp::poll_load(kavelon_ui::UiContext& ctx) {
    if (!gallery.load_session) return;
    // Held locally during the drain because a message may install a new session; the handler's
    // reference would otherwise refer to the object being replaced.
    kavelon_preview::GalleryLoadSession session = std::move(*gallery.load_session);
    gallery.load_session.reset();
    LoadMessageHandler handle{*this, ctx, session};
    bool connected = true;
    while (true) {
        auto message = session.receiver().try_recv();
        if (!message) {
            // Empty means that the loader may still send; any other error means that the channel
            // is closed and nothing more will come.
            connected = message.error() == kavelon_base::RecvError::Empty;
            break;
        }
        std::visit(handle, message->value);
    }
    // Once per frame, not per thumbnail: the series depend only on the
    // hashes, so the result is the same.
    if (handle.thumbnail_arrived && gallery.gallery) gallery.gallery->recompute_similarity();
    if (connected) {
        // A message may have opened another source meanwhile.
        if (!gallery.load_session) gallery.load_session.emplace(std::move(session));
        return;
    }
    // Neither Done nor Error was the last word of this session, so the loader stopped without a
    // result.
    if (gallery.load_ended != session.cancel()) {
        kavelon_ui::log_buffer::record(Level::Warn, TARGET, "загрузчик завершился без итогового сообщения");
    }
    // If a message opened another source, the loading flag now belongs to that one.
    if (!gallery.load_session) gallery.loading = false;
}

}  // namespace kavelon_app
