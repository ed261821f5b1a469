/*
 * Runs a load session on its own thread, for a local folder or a remote listing. Both paths report
 * progress, build a gallery, publish it and then stay in serve_thumbnails until its workers end.
 * Everything for the UI goes through the message channel in SessionEnds, and the shared cancel
 * flag is checked between the steps so that an abandoned session stops without reporting an error
 * or a gallery.
 */
#include "session_thread.hpp"

#include <algorithm>
#include <utility>

#include "kavelon_base/log.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_local/scan.hpp"

namespace kavelon_preview::loader {

namespace {

namespace keys = i18n::keys;

// The message goes in before the repaint is asked for, so that the repaint finds it. A failed send
// is ignored here: it is the cancel flag that stops a session.
void send(SessionEnds& ends, const SharedRepainter& repainter, LoadMessage message) {
    (void)ends.messages.send(std::move(message));
    if (repainter) repainter->request_repaint();
}

bool cancelled(const SessionEnds& ends) { return ends.cancel->load(); }

// A cold folder waits on the disk for every file's head: a few readers
// keep several reads in flight.
std::size_t metadata_reader_count(std::optional<std::size_t> processors) {
    // An unknown processor count is taken as 2; a single processor still gets 2 readers, and 32
    // get 8.
    return std::clamp<std::size_t>(processors.value_or(2), 2, 8);
}

// True means the count is not reported: 1, 64 and 128 get through, while 2 to 63 do not. Zero gets
// through as well.
bool throttled_out(std::size_t n) { return n != 1 && n % 64 != 0; }

i18n::Message failure_text(i18n::Key key, const std::string& error) {
    return i18n::Message(key, {{"error", i18n::Arg::text(error)}});
}

// Sends the gallery first and Done after it, so the receiver has the gallery by the time it learns
// that loading ended. One repaint covers both messages.
void publish(SessionEnds& ends, const SharedRepainter& repainter, kavelon_gallery::Gallery gallery,
             std::optional<i18n::Message> notice) {
    (void)ends.messages.send({LoadMessage::Gallery{std::make_unique<kavelon_gallery::Gallery>(std::move(gallery))}});
    (void)ends.messages.send({LoadMessage::Done{std::move(notice)}});
    if (repainter) repainter->request_repaint();
}

// Starts the workers and the store thread behind them, and waits for
// them. A worker the system refuses is left out: the session runs with the
// workers it has; without the store thread each worker writes its own.
void serve_thumbnails(SessionEnds& ends, const SharedRepainter& repainter, const ThumbnailSettings& settings) {
    auto [stores, stores_in] = kavelon_base::bounded_channel<ThumbnailStore>(THUMBNAIL_STORE_CAPACITY);
    const std::size_t wanted = thumbnail_worker_count(kavelon_base::worker::available_parallelism());
    std::vector<kavelon_base::Worker> workers;
    for (std::size_t i = 0; i < wanted; ++i) {
        // Each worker holds its own copy of the stores sender, and these copies are what keep the
        // store channel open while workers run.
        ThumbnailWorker worker{ends.cancel,    ends.requests,           ends.messages,           repainter,
                               settings.cache, settings.thumbnail_size, settings.hash_algorithm, stores};
        kavelon_base::Worker thread =
            kavelon_base::worker::spawn([worker = std::move(worker)]() mutable { run_thumbnail_worker(std::move(worker)); });
        if (thread.running()) workers.push_back(std::move(thread));
    }
    kavelon_base::Worker store_thread;
    if (settings.cache) {
        // Held through a pointer: a thread's work must be copyable.
        auto receiver = std::make_shared<kavelon_base::Receiver<ThumbnailStore>>(std::move(stores_in));
        store_thread = kavelon_base::worker::spawn([cancel = ends.cancel, receiver, cache = settings.cache] {
            run_thumbnail_store(cancel, std::move(*receiver), cache);
        });
    }
    // The store thread ends once the last worker's sender is gone.
    { auto released = std::move(stores); }
    if (workers.size() < wanted) {
        LOG_WARN("load", "миниатюры делают {} потоков из {}", workers.size(), wanted);
    }
    // The workers are joined first, because the store thread runs on until their senders are gone.
    // Joining it last also lets it take what they queued.
    for (kavelon_base::Worker& worker : workers) worker.join();
    store_thread.join();
}

}  // namespace

void run_local_session(SessionEnds& ends, const std::filesystem::path& folder, const std::filesystem::path& root,
                       kavelon_domain::SortSpec sort, const SharedRepainter& repainter,
                       const ThumbnailSettings& settings) {
    const auto stop = [&] { return cancelled(ends); };
    auto scanned = kavelon_local::scan::scan_directory_progress(
        folder, kavelon_local::ScanOptions::defaults(), stop, [&](std::size_t found) {
            if (!throttled_out(found)) send(ends, repainter, {LoadMessage::Scanned{found}});
        });
    if (!scanned) {
        // A scan that failed after a cancel is not reported, since nobody waits for this session
        // any more.
        if (!cancelled(ends)) send(ends, repainter, {LoadMessage::Error{failure_text(keys::failed_to_read_the_folder_error, scanned.error().message())}});
        return;
    }
    // No error but no list either: the scan stopped early, and there is nothing to build.
    if (!*scanned) return;
    std::vector<kavelon_local::LocalPhoto> photos = std::move(**scanned);
    // The exact total, which the throttled counts may have missed: for 100 photos the last one let
    // through is 64.
    send(ends, repainter, {LoadMessage::Scanned{photos.size()}});

    auto gallery = kavelon_gallery::build_local_gallery_progress(
        root, std::move(photos), sort, stop,
        [&](std::size_t done, std::size_t total) {
            // The last step is told whatever its number, so progress reaches its end: of the
            // values 1 to 100, those let through are 1, 64 and 100.
            if (!throttled_out(done) || done == total) send(ends, repainter, {LoadMessage::Building{done, total}});
        },
        kavelon_gallery::ExifMetadata::read_from_local, metadata_reader_count(kavelon_base::worker::available_parallelism()));
    // Checked once more after the build, as a cancel may have come too late to stop it.
    if (!gallery || cancelled(ends)) return;
    publish(ends, repainter, std::move(*gallery), std::nullopt);
    serve_thumbnails(ends, repainter, settings);
}

void run_remote_session(SessionEnds& ends, RemoteListing listing, const kavelon_domain::PhotoSource& source,
                        kavelon_domain::SortSpec sort, const SharedRepainter& repainter,
                        const ThumbnailSettings& settings) {
    // The first page is always told: the UI takes the source in once it
    // has answered.
    bool first_page = true;
    auto collected = kavelon_domain::disk::collect_pages(
        *listing.backend, listing.read_page, listing.photos_only, listing.page_limit,
        [&](std::size_t kept) {
            // The exchange stands first so that the flag is cleared by the first page whatever its
            // count. With pages of 50, the count 50 is told as the first page, 100 is held back,
            // and a later 128 would be told.
            if (std::exchange(first_page, false) || kept == 0 || !throttled_out(kept)) {
                send(ends, repainter, {LoadMessage::Scanned{kept}});
            }
        },
        [&] { return cancelled(ends); });
    // The source and the folder are not needed past the listing.
    listing.backend.reset();
    // Drops whatever the reader captured as well; otherwise it would live as long as the thumbnail
    // workers below.
    listing.read_page = nullptr;
    if (!collected) {
        const i18n::Key key = listing.is_stream ? keys::failed_to_list_the_photos_on_disk : keys::failed_to_read_the_folder_error;
        if (!cancelled(ends)) send(ends, repainter, {LoadMessage::Error{failure_text(key, collected.error())}});
        return;
    }
    if (!*collected) return;
    const auto& entries = (*collected)->entries;
    // Entries may include things other than photos, so their number alone would overstate the
    // count shown to the user.
    const auto photos = static_cast<std::uint64_t>(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.is_photo(); }));
    send(ends, repainter, {LoadMessage::Scanned{photos}});
    if (cancelled(ends)) return;

    std::optional<i18n::Message> notice;
    if ((*collected)->truncated) {
        LOG_WARN("load", "список Диска обрезан после {} страниц: {} фото", listing.page_limit, photos);
        // Travels with Done, so a listing cut at the page limit still shows its gallery, with a
        // note of how many photos were taken in.
        notice = i18n::Message(keys::only_the_first_count_photos_are_shown,
                                 {{"count", i18n::Arg::integer(static_cast<std::int64_t>(photos))},
                                  {"pages", i18n::Arg::integer(static_cast<std::int64_t>(listing.page_limit))}});
    }
    // entries refers into collected, which therefore has to live until the gallery is built.
    publish(ends, repainter, kavelon_gallery::build_remote_gallery(entries, source, sort), std::move(notice));
    serve_thumbnails(ends, repainter, settings);
}

}  // namespace kavelon_preview::loader
