// The review of the marks and its confirmation.

#include <unordered_set>
#include <variant>

#include "deletion/trash_run.hpp"
#include "kavelon_preview/media_source.hpp"
#include "kavelon_preview/thumbnails.hpp"

namespace kavelon_app {

namespace deletion {

// Holds a plain pointer to the gallery, so it is built anew for each call and not kept. The
// pointer is null when no gallery is open.
kavelon_tags::ReviewContext review_context(const KavelonApp& app) {
    const auto& source = app.gallery.source;
    return {app.gallery.gallery ? &*app.gallery.gallery : nullptr, app.catalogue.marks.panel().running(),
            source && std::holds_alternative<kavelon_domain::ShareLinkSource>(*source),
            app.backends.deletion != nullptr};
}

// The returned function owns the wanted ids and the salt and does not touch app, so it can run on
// another thread while the application changes.
kavelon_tags::KeyBeforeMove thumbnail_keys_before_move(const KavelonApp& app,
                                                       const std::vector<kavelon_tags::RejectTarget>& targets) {
    if (!app.backends.preview_store) return {};
    std::unordered_set<PhotoId> wanted;
    for (const auto& target : targets) {
        // A target without a path has no file to hash, and one whose key is recorded needs no
        // second reading.
        if (target.path && !app.gallery.thumbnail_keys.contains(target.id)) wanted.insert(target.id);
    }
    if (wanted.empty()) return {};
    return [wanted = std::move(wanted),
            salt = kavelon_preview::cache_salt(app.chrome.general.hash)](
               const kavelon_tags::RejectTarget& target) -> std::optional<std::uint64_t> {
        if (!target.path || !wanted.contains(target.id)) return std::nullopt;
        // Reads the file's content, so it must run while the file is still at its path. No hash
        // means no key.
        const auto hash = kavelon_preview::media_source::preview_content_hash(*target.path);
        if (!hash) return std::nullopt;
        // The salt from the settings is mixed in by XOR: 12 with a salt of 10 gives 6. The same
        // content thus has another key under another salt.
        return *hash ^ salt;
    };
}

void start_run(KavelonApp& app, std::vector<kavelon_tags::RejectTarget> targets) {
    // Must come before begin, which takes the targets over by move.
    auto key_before_move = thumbnail_keys_before_move(app, targets);
    auto& panel = app.catalogue.marks.panel();
    // The callback holds its own copy of the relay and not a reference to app.
    panel.begin(app.gallery.source, app.backends.deletion, std::move(targets),
                [relay = app.repaint_relay] { relay->request_repaint(); }, std::move(key_before_move));
    app.chrome.status = panel.status;
}

}  // namespace deletion

void KavelonApp::request_deletion_review() {
    catalogue.marks.request_deletion_review(deletion::review_context(*this));
}

void KavelonApp::confirm_deletions() {
    // None while captures are still being taken: the frame's poll hands
    // them over when they are done.
    if (auto targets = catalogue.marks.confirm_deletions(deletion::review_context(*this))) {
        deletion::start_run(*this, std::move(*targets));
    }
}

}  // namespace kavelon_app
