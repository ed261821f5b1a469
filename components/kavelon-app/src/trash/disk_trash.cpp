// The Disk trash: opening its window, and what the frame makes of the
// answers of its listing and restore workers.

#include <variant>

#include "kavelon_i18n/keys.hpp"
#include "kavelon_ui/log_buffer.hpp"
#include "kavelon_app/app.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;
using kavelon_ui::log_buffer::Level;

i18n::Message listed_text(const kavelon_tags::TrashListing& listing) {
    const auto count = i18n::Arg::integer(static_cast<std::int64_t>(listing.items.size()));
    // A listing cut at its page limit must not read as the whole trash.
    return i18n::Message(listing.more ? keys::in_the_disk_trash_arg0_shown_there_are_more : keys::in_the_disk_trash_arg0,
                           {{"arg0", count}});
}

}  // namespace

// Opens the window on a Disk source that supports a trash, otherwise only explains why not. The
// listing is loaded afresh on each opening unless a worker is already at it.
void KavelonApp::open_disk_trash() {
    if (!backends.disk_source || !backends.disk_source->supports_trash()) {
        chrome.status = i18n::Message(keys::the_disk_trash_is_available_in_the);
        return;
    }
    auto& trash = catalogue.disk_trash;
    trash.open = true;
    // With a listing or a restore under way the window still opens, but no second load is started
    // beside it.
    if (!trash.loading && !trash.busy()) {
        trash.begin_load(backends.disk_source, [relay = repaint_relay] { relay->request_repaint(); });
    }
}

// Handles at most one worker answer per call: a finished listing or a finished restore.
void KavelonApp::poll_disk_trash(kavelon_ui::UiContext& ctx) {
    auto event = catalogue.disk_trash.poll();
    if (!event) return;
    if (const auto* listed = std::get_if<kavelon_tags::TrashListed>(&*event)) {
        chrome.status = listed->result
                            ? listed_text(*listed->result)
                            : i18n::Message(keys::could_not_read_the_disk_trash_error,
                                              {{"error", i18n::Arg::text(listed->result.error())}});
        return;
    }
    // Throws if the event is neither kind, so a new kind of event needs its own branch above this
    // line.
    const auto& restored = std::get<kavelon_tags::TrashRestored>(*event);
    if (!restored.result) {
        chrome.status = i18n::Message(keys::could_not_restore_arg0_error, {{"arg0", i18n::Arg::text(restored.name)},
                                                                              {"error", i18n::Arg::text(restored.result.error())}});
        return;
    }
    chrome.status = i18n::Message(keys::restored_arg0, {{"arg0", i18n::Arg::text(restored.name)}});
    kavelon_ui::log_buffer::record(Level::Info, "disk", "вернул кадр из корзины: " + restored.name);
    const bool on_disk = gallery.source && std::holds_alternative<kavelon_domain::YandexDiskSource>(*gallery.source);
    // The folder the frame came back to, or nothing when its origin is unknown.
    const auto folder = restored.origin ? restored.origin->parent() : std::nullopt;
    // Only the folder on screen is read again: a frame restored to /a refreshes an open /a, while
    // with /b open the status line is all that changes. The test for a missing folder is needed
    // because two empty optionals compare equal, and the empty one would then be dereferenced
    // below.
    if (!on_disk || !folder || folder != gallery.disk_folder) return;
    kavelon_ui::log_buffer::record(Level::Info, "disk",
                                   "кадр «" + restored.name + "» вернулся в открытую папку, перечитываю её");
    open_cloud_folder(*folder, ctx);
}

}  // namespace kavelon_app
