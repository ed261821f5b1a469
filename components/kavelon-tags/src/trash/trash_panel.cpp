// The Disk trash workers and the applying of their answers.

#include "kavelon_i18n/keys.hpp"
#include "kavelon_tags/trash_panel.hpp"

namespace kavelon_tags {

namespace {

std::string no_response() { return std::string(i18n::tr(i18n::keys::no_response_from_the_service)); }

}  // namespace

void TrashPanel::begin_load(std::shared_ptr<kavelon_domain::DiskSourceBackend> backend, Repaint repaint) {
    auto [tx, rx] = kavelon_base::bounded_channel<TrashEvent>(1);
    // A new load does not wait for an earlier job: its receiver is replaced, so that job's answer
    // is no longer read. items keeps the old list until the new one arrives.
    worker_.emplace(std::move(rx));
    loading = true;
    error.reset();
    start_job(spawn, [backend = std::move(backend), tx = std::move(tx), repaint = std::move(repaint)]() mutable {
        (void)tx.send(TrashListed{list_whole_trash(*backend)});
        if (repaint) repaint();
    });
}

void TrashPanel::begin_restore(std::shared_ptr<kavelon_domain::DiskSourceBackend> backend,
                               const TrashedResource& item, Repaint repaint) {
    // While an answer is still awaited, from a load or another restore, the request is dropped
    // without a message.
    if (worker_) return;
    auto [tx, rx] = kavelon_base::bounded_channel<TrashEvent>(1);
    worker_.emplace(std::move(rx));
    restoring = item.path;
    // The item is copied into the job because the caller's reference may point into items, which
    // can change before the job ends.
    start_job(spawn, [backend = std::move(backend), item, tx = std::move(tx), repaint = std::move(repaint)]() mutable {
        auto result = backend->restore_from_trash(item.path);
        (void)tx.send(TrashRestored{item.path, item.name, item.origin_path, std::move(result)});
        if (repaint) repaint();
    });
}

std::optional<TrashEvent> TrashPanel::poll() {
    if (!worker_) return std::nullopt;
    auto got = worker_->try_recv();
    if (!got && got.error() == kavelon_base::RecvError::Empty) return std::nullopt;
    // A job that ended without sending is reported as a failed listing, so the waiting state below
    // is cleared and error gets a text.
    TrashEvent event = got ? std::move(*got) : TrashEvent(TrashListed{std::unexpected(no_response())});
    worker_.reset();
    loading = false;
    restoring.reset();
    if (auto* listed = std::get_if<TrashListed>(&event)) {
        if (listed->result) {
            // Copied, not moved, because the event goes on to the caller with its list intact.
            items = listed->result->items;
            more = listed->result->more;
            error.reset();
        } else {
            // items and more keep their last good values when a listing fails.
            error = listed->result.error();
        }
    } else if (const auto& restored = std::get<TrashRestored>(event); restored.result) {
        // The restored item leaves the list by its path without a new listing. A failed restore
        // changes neither items nor error, so the caller has to read it from the returned event.
        std::erase_if(items, [&](const TrashedResource& item) { return item.path == restored.path; });
    }
    return event;
}

}  // namespace kavelon_tags
