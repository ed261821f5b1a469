/*
 * Takes file snapshots of a batch on a job and hands the targets back through a channel of one
 * slot, which poll() reads without waiting. start() also keeps a copy of the batch as it was
 * given, so a job that ends without sending still leads to an answer, just without that job's
 * snapshots. cancel() drops the receiver and the copy, so a late result is not read.
 */
#include "kavelon_tags/reject_capture.hpp"

#include <exception>

#include "kavelon_base/log.hpp"

namespace kavelon_tags {

RejectCapture::RejectCapture(Spawn spawn, Repaint repaint)
    : spawn_(std::move(spawn)), repaint_(std::move(repaint)) {}

void RejectCapture::start(std::vector<RejectTarget> targets) {
    auto [tx, rx] = kavelon_base::bounded_channel<std::vector<RejectTarget>>(1);
    receiver_.emplace(std::move(rx));
    uncaptured_ = targets;
    start_job(spawn_, [tx = std::move(tx), targets = std::move(targets), repaint = repaint_]() mutable {
        try {
            for (RejectTarget& target : targets) capture_snapshot(target);
        } catch (const std::exception& e) {
            LOG_ERROR("kavelon_tags::deletion", "проверка файлов прервана: {}", e.what());
            // Leaving without a send makes poll() see an error other than Empty, and it then
            // returns uncaptured_.
            return;
        }
        if (tx.send(std::move(targets)) && repaint) repaint();
    });
}

std::optional<std::vector<RejectTarget>> RejectCapture::poll() {
    if (!receiver_) return std::nullopt;
    auto got = receiver_->try_recv();
    if (!got && got.error() == kavelon_base::RecvError::Empty) return std::nullopt;
    receiver_.reset();
    if (got) {
        uncaptured_.clear();
        return std::move(*got);
    }
    return std::move(uncaptured_);
}

void RejectCapture::cancel() {
    receiver_.reset();
    uncaptured_.clear();
}

}  // namespace kavelon_tags
