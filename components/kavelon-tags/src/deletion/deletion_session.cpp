// The trash worker: one target at a time, the counter after each, one
// message at the end.

#include <exception>

#include "kavelon_base/log.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_tags/deletion_panel.hpp"

namespace kavelon_tags {

namespace {

TrashOutcome first_outcome(std::vector<TrashOutcome> outcomes) {
    if (outcomes.empty()) {
        return TrashOutcome::failed(
            TrashFailure::io(std::string(i18n::tr(i18n::keys::no_response_from_the_service))));
    }
    return std::move(outcomes.front());
}

void run(const DeletionSession::Job& job, kavelon_base::Sender<TrashReport>& tx,
         const std::shared_ptr<std::atomic<std::size_t>>& progress, i18n::Lang lang) {
    i18n::set_current_lang(lang);
    TrashReport report;
    try {
        for (const RejectTarget& target : job.targets) {
            // Afterwards the file is gone and its key can no longer be made.
            report.keys_before_move.push_back(job.key_before_move ? job.key_before_move(target) : std::nullopt);
            report.outcomes.push_back(
                first_outcome(job.backend->move_to_trash(job.source, std::span<const RejectTarget>(&target, 1))));
            progress->fetch_add(1, std::memory_order_release);
            if (job.repaint) job.repaint();
        }
    } catch (const std::exception& e) {
        // What was moved so far is still reported; the rest stays queued.
        LOG_ERROR("kavelon_tags::deletion", "перемещение в корзину прервано: {}", e.what());
    }
    (void)tx.send(std::move(report));
    if (job.repaint) job.repaint();
}

}  // namespace

DeletionSession DeletionSession::spawn(Job job, const Spawn& spawn) {
    auto [tx, rx] = kavelon_base::bounded_channel<TrashReport>(1);
    auto progress = std::make_shared<std::atomic<std::size_t>>(0);
    DeletionSession session{std::move(rx), progress, job.targets.size()};
    auto work = [job = std::move(job), tx = std::move(tx), progress, lang = i18n::current_lang()]() mutable {
        run(job, tx, progress, lang);
    };
    start_job(spawn, std::move(work));
    return session;
}

}  // namespace kavelon_tags
